// The command line of kavorin-web: the server's options, and the user
// subcommands that keep DIR/users. Parsing only; nothing here starts or
// writes anything.

import { readFileSync } from "node:fs";

export const usage = `Usage: kavorin-web --data DIR [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]
                   [--kavorin PATH] [--insecure-http] [--no-sandbox] [OPTION...]
       kavorin-web user add|passwd NAME --data DIR [--password-stdin]
       kavorin-web user remove NAME --data DIR
       kavorin-web user list --data DIR
       kavorin-web --help | --version

An office server that gives each loan officer the kavorin program in a web
page: after a login, each officer's session runs kavorin in a pseudo-terminal
of 80x25, confined to the officer's own worksheet folder DIR/home/NAME.

  --data DIR               the data folder: users, kavorin.ini, home/ (needed)
  --listen ADDR:PORT       where to listen (default 127.0.0.1:8080)
  --tls-cert FILE          the certificate (PEM) for HTTPS, with --tls-key
  --tls-key FILE           its private key (PEM)
  --insecure-http          allow plain HTTP on an address other than loopback
  --proxy                  behind a reverse proxy on this machine: the client's
                           address is the last of X-Forwarded-For, and
                           X-Forwarded-Proto: https makes the cookie Secure
  --kavorin PATH           the program to run (default: kavorin on PATH)
  --no-sandbox             run the program without bubblewrap (every officer's
                           program can then reach every officer's folder)
  --sessions-per-officer N at most N sessions of one officer (default 3)
  --max-sessions N         at most N sessions in all (default 200)
  --idle-timeout TIME      hang up a session after TIME without a key
                           (default 30m)
  --grace TIME             keep a session whose page went away for TIME, for
                           the page to come back (default 10m; 0 hangs up at once)
  --ping TIME              ping each page every TIME; two missed answers count
                           as a dropped connection (default 30s)
  --password-stdin         read the password as one line of standard input
  --help                   show this help and exit
  --version                show the version and exit

TIME is a number with s, m or h (seconds, minutes, hours; a bare number is
seconds). User names are 1 to 32 characters of a-z, 0-9, '.', '_' and '-'.
Exit status: 0 done, 1 failed, 2 wrong usage. See kavorin-web(1).
`;

export class UsageError extends Error {}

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
 * @typedef {object} ServerOptions
 * @property {string} data
 * @property {string} host
 * @property {number} port
 * @property {string | undefined} tlsCert
 * @property {string | undefined} tlsKey
 * @property {boolean} insecureHttp
 * @property {boolean} proxy
 * @property {string} kavorin
 * @property {boolean} noSandbox
 * @property {number} sessionsPerOfficer
 * @property {number} maxSessions
 * @property {number} idleTimeoutMs
 * @property {number} graceMs
 * @property {number} pingMs
 */

/**
 * @typedef {{command: "help"} | {command: "version"} |
 *   {command: "serve", options: ServerOptions} |
 *   {command: "user", action: "add" | "passwd" | "remove" | "list", name: string | undefined,
 *    data: string, passwordStdin: boolean}} Command
 */

/** @param {string} text @param {string} option */
export function parseDuration(text, option) {
  const m = /^(\d+(?:\.\d+)?)(s|m|h|ms)?$/.exec(text);
  if (!m) throw new UsageError(`${option}: '${text}' is no time (for example 90s, 30m, 1h)`);
  const unit = { ms: 1, s: 1000, m: 60_000, h: 3_600_000 }[m[2] ?? "s"] ?? 1000;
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

const valueOptions = new Set([
  "--data",
  "--listen",
  "--tls-cert",
  "--tls-key",
  "--kavorin",
  "--sessions-per-officer",
  "--max-sessions",
  "--idle-timeout",
  "--grace",
  "--ping",
]);
const flagOptions = new Set([
  "--insecure-http",
  "--proxy",
  "--no-sandbox",
  "--password-stdin",
  "--help",
  "--version",
]);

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
    if (valueOptions.has(name)) {
      let value = eq > 0 ? arg.slice(eq + 1) : args[++i];
      if (value === undefined) throw new UsageError(`option '${name}' needs a value`);
      given.set(name, value);
    } else if (flagOptions.has(name)) {
      if (eq > 0) throw new UsageError(`option '${name}' takes no value`);
      given.set(name, true);
    } else {
      throw new UsageError(`unknown option '${name}'`);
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
  const text = (/** @type {string} */ name) => {
    const v = given.get(name);
    return typeof v === "string" ? v : undefined;
  };
  const data = text("--data");

  if (words[0] === "user") {
    const action = words[1];
    if (action !== "add" && action !== "passwd" && action !== "remove" && action !== "list")
      throw new UsageError(`user: '${action ?? ""}' is none of add, passwd, remove, list`);
    const name = words[2];
    if (action === "list" ? words.length !== 2 : words.length !== 3)
      throw new UsageError(action === "list" ? "user list takes no NAME" : `user ${action} needs one NAME`);
    if (name !== undefined && !validUserName(name))
      throw new UsageError(`'${name}' is no user name: 1 to 32 characters of a-z, 0-9, '.', '_', '-'`);
    for (const option of given.keys())
      if (
        option !== "--data" &&
        !(option === "--password-stdin" && (action === "add" || action === "passwd"))
      )
        throw new UsageError(`${option} does not go with user ${action}`);
    if (data === undefined) throw new UsageError("user needs --data DIR");
    return { command: "user", action, name, data, passwordStdin: given.has("--password-stdin") };
  }
  if (words.length > 0) throw new UsageError(`unexpected argument '${words[0]}'`);
  if (data === undefined) throw new UsageError("--data DIR is needed");
  if (given.has("--password-stdin")) throw new UsageError("--password-stdin goes with user add or passwd");

  const tlsCert = text("--tls-cert");
  const tlsKey = text("--tls-key");
  if ((tlsCert === undefined) !== (tlsKey === undefined))
    throw new UsageError("--tls-cert and --tls-key go together");
  const { host, port } = parseListen(text("--listen") ?? "127.0.0.1:8080");
  const count = (/** @type {string} */ name, /** @type {number} */ fallback) => {
    const v = text(name);
    return v === undefined ? fallback : parseCount(v, name);
  };
  const duration = (/** @type {string} */ name, /** @type {string} */ fallback) =>
    parseDuration(text(name) ?? fallback, name);
  const idleTimeoutMs = duration("--idle-timeout", "30m");
  const pingMs = duration("--ping", "30s");
  if (idleTimeoutMs <= 0) throw new UsageError("--idle-timeout must be more than 0");
  if (pingMs <= 0) throw new UsageError("--ping must be more than 0");
  /** @type {ServerOptions} */
  const options = {
    data,
    host,
    port,
    tlsCert,
    tlsKey,
    insecureHttp: given.has("--insecure-http"),
    proxy: given.has("--proxy"),
    kavorin: text("--kavorin") ?? "kavorin",
    noSandbox: given.has("--no-sandbox"),
    sessionsPerOfficer: count("--sessions-per-officer", 3),
    maxSessions: count("--max-sessions", 200),
    idleTimeoutMs,
    graceMs: duration("--grace", "10m"),
    pingMs,
  };
  checkListen(options);
  return { command: "serve", options };
}

/** @param {string} host */
export function isLoopback(host) {
  return /^127\.\d+\.\d+\.\d+$/.test(host) || host === "::1" || host === "localhost";
}

/** Listen rules: plain HTTP only on loopback, unless asked for. @param {ServerOptions} o */
export function checkListen(o) {
  if (!o.tlsCert && !isLoopback(o.host) && !o.insecureHttp)
    throw new UsageError(
      `plain HTTP on ${o.host} would send passwords in clear: give --tls-cert and --tls-key, ` +
        "put a TLS reverse proxy in front and listen on 127.0.0.1, or give --insecure-http",
    );
}
