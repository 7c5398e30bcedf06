// One line on standard error for each event the office wants to see: who,
// from where, what. Never a password or a cookie: callers pass only the
// fields below.

/**
 * @param {string} event e.g. "login", "login failed", "session end"
 * @param {Record<string, string | number | boolean | undefined>} [fields]
 */
export function logEvent(event, fields = {}) {
  const parts = [event];
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined) continue;
    const text = String(value);
    parts.push(`${key}=${/^[\w.:/@+-]+$/.test(text) ? text : JSON.stringify(text)}`);
  }
  process.stderr.write(`kavorin-web: ${parts.join(" ")}\n`);
}
