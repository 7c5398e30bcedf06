// A name typed on the login page goes into an LDAP distinguished name or a
// search filter only through these functions, so that `*`, `)(`, `,` or `=`
// stay part of the name and can never widen a search or name another entry.

/**
 * An attribute value for a DN (RFC 4514, 2.4): the characters that must be
 * escaped, and `=` too, which RFC 4514 allows to be escaped and some servers
 * misread when it is not. Other characters, UTF-8 included, stay as they are.
 * @param {string} value
 */
export function escapeDnValue(value) {
  let out = "";
  for (let i = 0; i < value.length; ++i) {
    const c = /** @type {string} */ (value[i]);
    if (c === "\0") out += "\\00";
    else if ('"+,;<>\\='.includes(c)) out += `\\${c}`;
    else if (i === 0 && (c === " " || c === "#")) out += `\\${c}`;
    else if (i === value.length - 1 && c === " ") out += "\\ ";
    else out += c;
  }
  return out;
}

/**
 * An assertion value for a search filter (RFC 4515, 3): `*`, `(`, `)`, `\`
 * and NUL as `\XX`. Other characters, UTF-8 included, stay as they are: the
 * filter is parsed as text, and a multi-byte character written as `\XX\XX`
 * would be read back as two characters.
 * @param {string} value
 */
export function escapeFilterValue(value) {
  /** @type {Record<string, string>} */
  const codes = { "*": "\\2a", "(": "\\28", ")": "\\29", "\\": "\\5c", "\0": "\\00" };
  return value.replace(/[*()\\\0]/g, (c) => codes[c] ?? c);
}

/**
 * TEMPLATE with every `{user}` replaced by the escaped name (never through a
 * replacement pattern, in which `$&` would mean something).
 * @param {string} template @param {string} user @param {(s: string) => string} escape
 */
export function fillTemplate(template, user, escape) {
  return template.split("{user}").join(escape(user));
}

/**
 * Whether a bind template names a DN ('uid={user},ou=people,dc=example,dc=org')
 * rather than a principal name ('{user}@office.example').
 * @param {string} template
 */
export function isDnTemplate(template) {
  return template.includes("=");
}

/**
 * The bind name for USER, or undefined when USER cannot go into the template:
 * in a DN it is escaped; a principal name has no escaping, so a name that
 * would bring its own domain (`@`, `\`) or a control character is refused.
 * @param {string} template @param {string} user
 */
export function bindNameFor(template, user) {
  if (isDnTemplate(template)) return fillTemplate(template, user, escapeDnValue);
  if (/[@\\\x00-\x1f\x7f]/.test(user)) return undefined;
  return fillTemplate(template, user, (s) => s);
}
