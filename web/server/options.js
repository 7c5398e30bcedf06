// The command line of kavorin-web: the server's options, and the user
// subcommands that keep DIR/users. One table of the options (name, kind of
// value, default, help) makes both the parser and --help; the server's
// settings come out of it as one object. Parsing only; nothing here starts
// or writes anything.

import { readFileSync } from "node:fs";
import { parseProxyList } from "./trusted_proxy.js";
import { UsageError } from "./usage_error.js";

export { UsageError };

/**
 * The server's settings, as the options give them.
 * @typedef {object} Settings
 * @property {string} data the data folder
 * @property {{host: string, port: number}} listen
 * @property {string | undefined} tlsCert
 * @property {string | undefined} tlsKey
 * @property {boolean} insecureHttp
 * @property {boolean} proxy
 * @property {string} kavorin the program, as given
 * @property {boolean} noSandbox
 * @property {number} sessionsPerOfficer
 * @property {number} maxSessions
 * @property {number} idleTimeoutMs
 * @property {number} graceMs
 * @property {number} pingMs
 * @property {number} keepPrintsDays printed reports older than this are cleared at the start
 * @property {number} keepRemovedMs how long removed worksheets are kept
 * @property {SignInMethodName[]} auth the login form's sign-in methods, in the order they are asked
 * @property {string | undefined} ldapUrl
 * @property {boolean} ldapStartTls
 * @property {string | undefined} ldapCa
 * @property {string | undefined} ldapBindDn
 * @property {string | undefined} ldapSearchBase
 * @property {string | undefined} ldapSearchFilter
 * @property {string | undefined} ldapServiceDn
 * @property {string | undefined} ldapServicePasswordFile
 * @property {string | undefined} ldapGroup
 * @property {string | undefined} ldapManagerGroup
 * @property {"member" | "memberOf"} ldapMembership
 * @property {number} ldapTimeoutMs
 * @property {string | undefined} authHeader
 * @property {string | undefined} authProxy
 * @property {string | undefined} authLogoutUrl
 * @typedef {"local" | "ldap"} SignInMethodName
 */

/**
 * @typedef {"text" | "count" | "time" | "listen" | "flag" | "choice" | "list"} Kind
 *   text: taken as it is; count: a whole number of 1 or more; time: a TIME,
 *   in ms; listen: ADDR:PORT; flag: no value; choice: one of the row's
 *   choices; list: some of them, separated by commas, each once
 * @typedef {object} OptionRow
 * @property {string} name
 * @property {Kind} kind
 * @property {keyof Settings | "passwordStdin" | "manager" | "officer" | "help" | "version"} key where its value goes
 * @property {"serve" | "user" | "all"} goesWith the server, the user subcommands, or any command
 * @property {UserAction[]} [actions] the user subcommands it goes with
 * @property {string} [value] its value's word in the help (DIR, TIME, N, ...)
 * @property {string} [default] as it would be written on the command line
 * @property {boolean} [positive] a TIME of 0 is refused
 * @property {string[]} [choices] of a choice or a list
 * @property {string} help
 */

/** @type {OptionRow[]} */
export const optionTable = [
  {
    name: "--data",
    kind: "text",
    key: "data",
    goesWith: "all",
    value: "DIR",
    help: "the data folder: users, kavorin.ini, home/ (needed)",
  },
  {
    name: "--listen",
    kind: "listen",
    key: "listen",
    goesWith: "serve",
    value: "ADDR:PORT",
    default: "127.0.0.1:8080",
    help: "where to listen",
  },
  {
    name: "--tls-cert",
    kind: "text",
    key: "tlsCert",
    goesWith: "serve",
    value: "FILE",
    help: "the certificate (PEM) for HTTPS, with --tls-key",
  },
  {
    name: "--tls-key",
    kind: "text",
    key: "tlsKey",
    goesWith: "serve",
    value: "FILE",
    help: "its private key (PEM)",
  },
  {
    name: "--insecure-http",
    kind: "flag",
    key: "insecureHttp",
    goesWith: "serve",
    help: "allow plain HTTP on an address other than loopback",
  },
  {
    name: "--proxy",
    kind: "flag",
    key: "proxy",
    goesWith: "serve",
    help:
      "behind a reverse proxy on this machine: the client's address is the last of " +
      "X-Forwarded-For, and X-Forwarded-Proto: https makes the cookie Secure",
  },
  {
    name: "--kavorin",
    kind: "text",
    key: "kavorin",
    goesWith: "serve",
    value: "PATH",
    default: "kavorin",
    help: "the program to run, looked for on PATH when it is a bare name",
  },
  {
    name: "--no-sandbox",
    kind: "flag",
    key: "noSandbox",
    goesWith: "serve",
    help: "run the program without bubblewrap (every officer's program can then reach every officer's folder)",
  },
  {
    name: "--sessions-per-officer",
    kind: "count",
    key: "sessionsPerOfficer",
    goesWith: "serve",
    value: "N",
    default: "3",
    help: "at most N sessions of one officer",
  },
  {
    name: "--max-sessions",
    kind: "count",
    key: "maxSessions",
    goesWith: "serve",
    value: "N",
    default: "200",
    help: "at most N sessions in all",
  },
  {
    name: "--idle-timeout",
    kind: "time",
    key: "idleTimeoutMs",
    goesWith: "serve",
    value: "TIME",
    default: "30m",
    positive: true,
    help: "hang up a session after TIME without a key",
  },
  {
    name: "--grace",
    kind: "time",
    key: "graceMs",
    goesWith: "serve",
    value: "TIME",
    default: "10m",
    help: "keep a session whose page went away for TIME, for the page to come back; 0 hangs up at once",
  },
  {
    name: "--ping",
    kind: "time",
    key: "pingMs",
    goesWith: "serve",
    value: "TIME",
    default: "30s",
    positive: true,
    help: "ping each page every TIME; two missed answers count as a dropped connection",
  },
  {
    name: "--keep-prints",
    kind: "count",
    key: "keepPrintsDays",
    goesWith: "serve",
    value: "DAYS",
    default: "90",
    help: "at the start, clear the printed reports older than DAYS days, and those removed longer ago",
  },
  {
    name: "--keep-removed",
    kind: "time",
    key: "keepRemovedMs",
    goesWith: "serve",
    value: "TIME",
    default: "30d",
    positive: true,
    help: "keep removed worksheets for TIME, for the officer to restore them; then they are deleted",
  },
  {
    name: "--auth",
    kind: "list",
    key: "auth",
    goesWith: "serve",
    value: "METHODS",
    default: "local",
    choices: ["local", "ldap"],
    help:
      "the login form's sign-in methods, asked in this order: local (the users file), " +
      "ldap (the office directory), or both, as local,ldap",
  },
  {
    name: "--ldap-url",
    kind: "text",
    key: "ldapUrl",
    goesWith: "serve",
    value: "URL",
    help: "the office directory: ldap://HOST[:PORT] or ldaps://HOST[:PORT]",
  },
  {
    name: "--ldap-starttls",
    kind: "flag",
    key: "ldapStartTls",
    goesWith: "serve",
    help: "StartTLS on the ldap:// connection, the directory's certificate checked",
  },
  {
    name: "--ldap-ca",
    kind: "text",
    key: "ldapCa",
    goesWith: "serve",
    value: "FILE",
    help: "the CA certificates (PEM) the directory's certificate is checked against, instead of the system's",
  },
  {
    name: "--ldap-bind-dn",
    kind: "text",
    key: "ldapBindDn",
    goesWith: "serve",
    value: "TEMPLATE",
    help:
      "a direct bind as this name, {user} the name typed: uid={user},ou=people,dc=example,dc=org " +
      "or, for Active Directory, {user}@office.example",
  },
  {
    name: "--ldap-search-base",
    kind: "text",
    key: "ldapSearchBase",
    goesWith: "serve",
    value: "DN",
    help: "search-then-bind: the officer's entry is searched for below DN, then bound to",
  },
  {
    name: "--ldap-search-filter",
    kind: "text",
    key: "ldapSearchFilter",
    goesWith: "serve",
    value: "FILTER",
    help: "the search's filter, {user} the name typed; (uid={user}) when not given",
  },
  {
    name: "--ldap-service-dn",
    kind: "text",
    key: "ldapServiceDn",
    goesWith: "serve",
    value: "DN",
    help: "the account the search binds as (without it the search is anonymous)",
  },
  {
    name: "--ldap-service-password-file",
    kind: "text",
    key: "ldapServicePasswordFile",
    goesWith: "serve",
    value: "FILE",
    help: "its password: the first line of FILE, which others may not read (mode 0600 or 0640)",
  },
  {
    name: "--ldap-group",
    kind: "text",
    key: "ldapGroup",
    goesWith: "serve",
    value: "DN",
    help: "only the members of this group (and of the managers' group) log in",
  },
  {
    name: "--ldap-manager-group",
    kind: "text",
    key: "ldapManagerGroup",
    goesWith: "serve",
    value: "DN",
    help: "the members of this group log in as managers",
  },
  {
    name: "--ldap-membership",
    kind: "choice",
    key: "ldapMembership",
    goesWith: "serve",
    value: "member|memberOf",
    default: "member",
    choices: ["member", "memberOf"],
    help: "how membership is read: the group's member values, or the officer's memberOf (Active Directory)",
  },
  {
    name: "--ldap-timeout",
    kind: "time",
    key: "ldapTimeoutMs",
    goesWith: "serve",
    value: "TIME",
    default: "5s",
    positive: true,
    help: "a directory that has not answered a login within TIME is taken as not answering",
  },
  {
    name: "--auth-header",
    kind: "text",
    key: "authHeader",
    goesWith: "serve",
    value: "NAME",
    help: "the officer a sign-on proxy has signed in, in this header (e.g. Remote-User), from --auth-proxy only",
  },
  {
    name: "--auth-proxy",
    kind: "text",
    key: "authProxy",
    goesWith: "serve",
    value: "ADDR[/BITS],...",
    help: "the sign-on proxy's addresses: --auth-header is believed from these only (needed with it)",
  },
  {
    name: "--auth-logout-url",
    kind: "text",
    key: "authLogoutUrl",
    goesWith: "serve",
    value: "URL",
    help: "where Log out sends the page (the sign-on proxy's logout)",
  },
  {
    name: "--password-stdin",
    kind: "flag",
    key: "passwordStdin",
    goesWith: "user",
    actions: ["add", "passwd"],
    help: "read the password as one line of standard input",
  },
  {
    name: "--manager",
    kind: "flag",
    key: "manager",
    goesWith: "user",
    actions: ["add", "set"],
    help: "an office manager: also reads every officer's worksheets",
  },
  {
    name: "--officer",
    kind: "flag",
    key: "officer",
    goesWith: "user",
    actions: ["add", "set"],
    help: "an officer, who sees only the worksheets of the officer's own folder (the default)",
  },
  { name: "--help", kind: "flag", key: "help", goesWith: "all", help: "show this help and exit" },
  { name: "--version", kind: "flag", key: "version", goesWith: "all", help: "show the version and exit" },
];

/** Where a help text starts, and how wide the lines are. */
const helpColumn = 27;
const helpWidth = 79;

/** The option's lines of --help: its name and value, then its help (and default) wrapped. @param {OptionRow} row */
function helpLines(row) {
  const head = `  ${row.name}${row.value ? ` ${row.value}` : ""}`;
  // The default is one word, never cut.
  const words = [...row.help.split(" "), ...(row.default === undefined ? [] : [`(default ${row.default})`])];
  const lines = [];
  let line = head.length < helpColumn ? head.padEnd(helpColumn) : undefined;
  if (line === undefined) lines.push(head);
  line ??= " ".repeat(helpColumn);
  let empty = true;
  for (const word of words) {
    if (!empty && line.length + 1 + word.length > helpWidth) {
      lines.push(line);
      line = " ".repeat(helpColumn);
      empty = true;
    }
    line += empty ? word : ` ${word}`;
    empty = false;
  }
  lines.push(line);
  return lines.join("\n");
}

export const usage = `Usage: kavorin-web --data DIR [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]
                   [--kavorin PATH] [--insecure-http] [--no-sandbox] [OPTION...]
       kavorin-web user add NAME --data DIR [--password-stdin] [--manager]
       kavorin-web user passwd NAME --data DIR [--password-stdin]
       kavorin-web user set NAME --manager|--officer --data DIR
       kavorin-web user remove NAME --data DIR
       kavorin-web user list --data DIR
       kavorin-web --help | --version

An office server that gives each loan officer the kavorin program in a web
page: after a login, each officer's session runs kavorin in a pseudo-terminal
of 80x25, confined to the officer's own worksheet folder DIR/home/NAME.

${optionTable.map(helpLines).join("\n")}

TIME is a number with s, m, h or d (seconds, minutes, hours, days; a bare
number is seconds). User names are 1 to 32 characters of a-z, 0-9, '.', '_' and '-'.
Exit status: 0 done, 1 failed, 2 wrong usage. See kavorin-web(1).
`;

/** The version of package.json, which follows the program's own version. */
export function version() {
  const url = new URL("../package.json", import.meta.url);
  return /** @type {{version: string}} */ (JSON.parse(readFileSync(url, "utf8"))).version;
}

const userNamePattern = /^[a-z0-9._-]{1,32}$/;

/** @param {string} name */
export function validUserName(name) {
  return userNamePattern.test(name) && name !== "." && name !== "..";
}

/**
 * @typedef {"add" | "passwd" | "set" | "remove" | "list"} UserAction
 * @typedef {{command: "help"} | {command: "version"} |
 *   {command: "serve", settings: Settings} |
 *   {command: "user", action: UserAction, name: string | undefined,
 *    data: string, passwordStdin: boolean, role: import("./logins.js").Role | undefined}} Command
 *   role: the one --manager or --officer gave
 */

/** @type {UserAction[]} */
const userActions = ["add", "passwd", "set", "remove", "list"];

/** @param {string} text @param {string} option */
export function parseDuration(text, option) {
  const m = /^(\d+(?:\.\d+)?)(s|m|h|d|ms)?$/.exec(text);
  if (!m) throw new UsageError(`${option}: '${text}' is no time (for example 90s, 30m, 1h, 30d)`);
  const unit = { ms: 1, s: 1000, m: 60_000, h: 3_600_000, d: 86_400_000 }[m[2] ?? "s"] ?? 1000;
  return Math.round(Number(m[1]) * unit);
}

/** @param {string} text @param {string} option */
function parseCount(text, option) {
  if (!/^\d+$/.test(text) || Number(text) < 1)
    throw new UsageError(`${option}: '${text}' is no whole number of 1 or more`);
  return Number(text);
}

/** @param {string} text */
export function parseListen(text) {
  const m = /^(?:\[([0-9a-fA-F:.]+)\]|([^:\s]+)):(\d{1,5})$/.exec(text);
  const port = m ? Number(m[3]) : -1;
  if (!m || port > 65535)
    throw new UsageError(`--listen: '${text}' is not ADDR:PORT (for example 127.0.0.1:8080)`);
  return { host: /** @type {string} */ (m[1] ?? m[2]), port };
}

/**
 * An option's value as the settings hold it.
 * @param {OptionRow} row @param {string | true | undefined} given
 */
export function optionValue(row, given) {
  if (row.kind === "flag") return given === true;
  const text = typeof given === "string" ? given : row.default;
  if (text === undefined) return undefined;
  switch (row.kind) {
    case "text":
      return text;
    case "count":
      return parseCount(text, row.name);
    case "listen":
      return parseListen(text);
    case "choice": {
      if (!row.choices?.includes(text))
        throw new UsageError(`${row.name}: '${text}' is none of ${row.choices?.join(", ")}`);
      return text;
    }
    case "list": {
      const items = text.split(",").map((item) => item.trim());
      for (const [i, item] of items.entries()) {
        if (!row.choices?.includes(item))
          throw new UsageError(`${row.name}: '${item}' is none of ${row.choices?.join(", ")}`);
        if (items.indexOf(item) !== i) throw new UsageError(`${row.name}: ${item} is named twice`);
      }
      return items;
    }
    case "time": {
      const ms = parseDuration(text, row.name);
      if (row.positive && ms <= 0) throw new UsageError(`${row.name} must be more than 0`);
      return ms;
    }
  }
}

const rowsByName = new Map(optionTable.map((row) => [row.name, row]));

/**
 * Splits the arguments into options (with their values) and the rest.
 * @param {string[]} args
 */
function split(args) {
  /** @type {Map<string, string | true>} */
  const given = new Map();
  /** @type {string[]} */
  const words = [];
  for (let i = 0; i < args.length; ++i) {
    const arg = /** @type {string} */ (args[i]);
    if (arg === "--") {
      words.push(...args.slice(i + 1));
      break;
    }
    if (!arg.startsWith("-") || arg === "-") {
      words.push(arg);
      continue;
    }
    const eq = arg.indexOf("=");
    const name = eq > 0 ? arg.slice(0, eq) : arg;
    const row = rowsByName.get(name);
    if (!row) throw new UsageError(`unknown option '${name}'`);
    if (row.kind === "flag") {
      if (eq > 0) throw new UsageError(`option '${name}' takes no value`);
      given.set(name, true);
    } else {
      const value = eq > 0 ? arg.slice(eq + 1) : args[++i];
      if (value === undefined) throw new UsageError(`option '${name}' needs a value`);
      given.set(name, value);
    }
  }
  return { given, words };
}

/**
 * @param {string[]} args the arguments after the program's name
 * @returns {Command}
 */
export function parseArguments(args) {
  const { given, words } = split(args);
  if (given.has("--help")) return { command: "help" };
  if (given.has("--version")) return { command: "version" };
  const data = given.get("--data");

  if (words[0] === "user") {
    const action = userActions.find((a) => a === words[1]);
    if (!action) throw new UsageError(`user: '${words[1] ?? ""}' is none of ${userActions.join(", ")}`);
    const name = words[2];
    if (action === "list" ? words.length !== 2 : words.length !== 3)
      throw new UsageError(action === "list" ? "user list takes no NAME" : `user ${action} needs one NAME`);
    if (name !== undefined && !validUserName(name))
      throw new UsageError(`'${name}' is no user name: 1 to 32 characters of a-z, 0-9, '.', '_', '-'`);
    for (const option of given.keys()) {
      const row = /** @type {OptionRow} */ (rowsByName.get(option));
      const fits = row.goesWith === "all" || (row.actions ?? []).includes(action);
      if (!fits) throw new UsageError(`${option} does not go with user ${action}`);
    }
    if (given.has("--manager") && given.has("--officer"))
      throw new UsageError("--manager and --officer do not go together");
    /** @type {import("./logins.js").Role | undefined} */
    const role = given.has("--manager") ? "manager" : given.has("--officer") ? "officer" : undefined;
    if (action === "set" && !role) throw new UsageError("user set needs --manager or --officer");
    if (typeof data !== "string") throw new UsageError("user needs --data DIR");
    return { command: "user", action, name, data, passwordStdin: given.has("--password-stdin"), role };
  }
  if (words.length > 0) throw new UsageError(`unexpected argument '${words[0]}'`);
  if (typeof data !== "string") throw new UsageError("--data DIR is needed");
  for (const row of optionTable)
    if (row.goesWith === "user" && given.has(row.name))
      throw new UsageError(`${row.name} goes with user ${(row.actions ?? []).join(" or ")}`);
  if (given.has("--tls-cert") !== given.has("--tls-key"))
    throw new UsageError("--tls-cert and --tls-key go together");

  /** @type {Record<string, unknown>} */
  const values = {};
  for (const row of optionTable)
    if (row.goesWith !== "user" && row.key !== "help" && row.key !== "version")
      values[row.key] = optionValue(row, given.get(row.name));
  const settings = /** @type {Settings} */ (values);
  checkListen(settings);
  checkSignIn(settings, given);
  return { command: "serve", settings };
}

/** @param {string} host */
export function isLoopback(host) {
  return /^127\.\d+\.\d+\.\d+$/.test(host) || host === "::1" || host === "localhost";
}

/** Listen rules: plain HTTP only on loopback, unless asked for. @param {Settings} s */
export function checkListen(s) {
  if (!s.tlsCert && !isLoopback(s.listen.host) && !s.insecureHttp)
    throw new UsageError(
      `plain HTTP on ${s.listen.host} would send passwords in clear: give --tls-cert and --tls-key, ` +
        "put a TLS reverse proxy in front and listen on 127.0.0.1, or give --insecure-http",
    );
}

/** The header names of HTTP (RFC 9110's token). */
const headerName = /^[A-Za-z0-9!#$%&'*+.^_`|~-]+$/;

/**
 * The sign-in options that go together: the directory's with ldap in
 * --auth or with --auth-header, the header with the proxy's addresses.
 * What only the directory can check (its URL, its files) is checked when
 * the server starts.
 * @param {Settings} s @param {Map<string, string | true>} given
 */
export function checkSignIn(s, given) {
  // Given with a value of their own (a default changes nothing).
  const ldapGiven = [...given].filter(
    ([name, value]) => name.startsWith("--ldap-") && value !== rowsByName.get(name)?.default,
  );
  if (s.auth.includes("ldap") && s.ldapUrl === undefined)
    throw new UsageError("--auth ldap needs --ldap-url: where the office directory is");
  const stray = ldapGiven.map(([name]) => name).find((name) => name !== "--ldap-url");
  if (stray && s.ldapUrl === undefined) throw new UsageError(`${stray} needs --ldap-url`);
  if (s.ldapUrl !== undefined && !s.auth.includes("ldap") && s.authHeader === undefined)
    throw new UsageError(
      "--ldap-url is given but the directory is not used: name it in --auth (--auth local,ldap) or give --auth-header",
    );
  if (s.authHeader !== undefined) {
    if (!headerName.test(s.authHeader))
      throw new UsageError(`--auth-header: '${s.authHeader}' is no header name (for example Remote-User)`);
    if (s.authProxy === undefined)
      throw new UsageError(
        "--auth-header needs --auth-proxy ADDR[/BITS],...: the header is believed only from the sign-on proxy's addresses",
      );
  }
  if (s.authProxy !== undefined) {
    if (s.authHeader === undefined) throw new UsageError("--auth-proxy goes with --auth-header");
    parseProxyList(s.authProxy);
  }
  if (s.authLogoutUrl !== undefined && logoutTarget(s.authLogoutUrl) === undefined)
    throw new UsageError(
      `--auth-logout-url: '${s.authLogoutUrl}' is neither an http:// or https:// address nor a path of this server (/...)`,
    );
}

/**
 * Where Log out sends the page, and the origin a form may then go to
 * (undefined for a path of this server's own); undefined when TEXT is neither.
 * @param {string} text @returns {{url: string, origin: string | undefined} | undefined}
 */
export function logoutTarget(text) {
  if (/^\/(?![/\\])/.test(text) && !/[\s\0-\x1f]/.test(text)) return { url: text, origin: undefined };
  try {
    const url = new URL(text);
    if ((url.protocol === "http:" || url.protocol === "https:") && url.host !== "" && !/\s/.test(text))
      return { url: url.href, origin: url.origin };
  } catch {
    // neither
  }
  return undefined;
}
