// Logged-in browsers: a cookie of 32 random bytes names each login; the
// server keeps its record (the officer, the account it was made for, the
// officer's role) in memory and in DIR/logins (mode 0600; only a SHA-256 of
// each cookie, never the cookie), so that a restart of the server logs
// nobody out. The account is what the sign-in method that made the login
// ties it to (for the users file, a digest of the officer's password
// record; for the directory and the sign-on proxy, see
// directory_sign_in.js): a changed password or a removed officer ends it,
// and a name added again is another account, which no old cookie opens. A
// changed role does not end it: where the method can say what the account's
// role is now (the users file), a login has that role at each request, so
// that a manager made an officer again reads no other officer's worksheet
// from then on.

import { randomBytes, createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { replaceFile } from "./safe_write.js";
import { logEvent } from "./log.js";

export const cookieName = "kavorin_session";
const lifetimeMs = 12 * 3_600_000;
/** Live logins per officer; a new one beyond them ends the oldest. */
export const loginsPerOfficer = 20;

/** @param {string} token */
export const digestOf = (token) => createHash("sha256").update(token).digest("hex");

/**
 * @typedef {"officer" | "manager"} Role a manager is an officer who may also
 *   read every officer's worksheets
 * @typedef {{officer: string, account: string, role: Role}} Officer who a
 *   login is for: what a sign-in method answers
 * @typedef {Officer & {expires: number}} LoginRecord
 * @typedef {LoginRecord & {digest: string}} Login a login that holds, by its cookie's digest
 */

/** @param {string | undefined} text @returns {Role | undefined} */
function roleOf(text) {
  // Lines written before roles were kept are officers'.
  return text === undefined || text === "officer" ? "officer" : text === "manager" ? "manager" : undefined;
}

/** @param {string} text @returns {Map<string, LoginRecord>} by the cookie's digest */
function parseLogins(text) {
  const logins = new Map();
  for (const line of text.split("\n")) {
    const [hash, officer, expires, account, roleText, ...rest] = line.split(" ");
    const role = roleOf(roleText);
    // A line without its account (or broken) names no login.
    if (hash && officer && account && role && rest.length === 0 && Number(expires) > Date.now())
      logins.set(hash, { officer, account, role, expires: Number(expires) });
  }
  return logins;
}

/** @param {Map<string, LoginRecord>} logins */
function formatLogins(logins) {
  let text = "";
  for (const [hash, l] of logins) text += `${hash} ${l.officer} ${l.expires} ${l.account} ${l.role}\n`;
  return text;
}

export class Logins {
  /**
   * @param {string} [file] where the logins are kept across restarts
   * @param {(officer: string, account: string) => string | undefined} [account] the
   *   officer's account now of the method that made ACCOUNT, undefined when
   *   there is no such officer
   * @param {(officer: string, account: string) => Role | undefined} [role] the
   *   account's role now; undefined: the role it was logged in with
   */
  constructor(file, account = () => "", role = () => undefined) {
    this.file = file;
    this.account = account;
    this.role = role;
    /** @type {Map<string, LoginRecord>} by the cookie's digest */
    this.byDigest = new Map();
    /** @type {Promise<void>} */
    this.saving = Promise.resolve();
    /** Told of each login that ends by itself (the oldest beyond the cap). @type {(digest: string) => void} */
    this.onEnded = () => {};
    if (file) {
      let text = "";
      try {
        text = readFileSync(file, "utf8");
      } catch {
        // none yet
      }
      this.byDigest = parseLogins(text);
    }
  }

  #save() {
    const file = this.file;
    if (!file) return;
    const text = formatLogins(this.byDigest);
    this.saving = this.saving
      .then(() => replaceFile(file, text, 0o600))
      .catch((e) => logEvent("logins not kept", { error: String(e?.message ?? e) }));
  }

  /**
   * A new login of the officer's account.
   * @param {Officer} who @returns {string} the cookie's value
   */
  add(who) {
    const token = randomBytes(32).toString("base64url");
    const mine = [...this.byDigest].filter(([, l]) => l.officer === who.officer);
    mine.sort((a, b) => a[1].expires - b[1].expires);
    /** @type {string[]} */
    const ended = [];
    while (mine.length >= loginsPerOfficer) {
      const [oldest] = /** @type {[string, LoginRecord]} */ (mine.shift());
      this.byDigest.delete(oldest);
      ended.push(oldest);
    }
    const { officer, account, role } = who;
    this.byDigest.set(digestOf(token), { officer, account, role, expires: Date.now() + lifetimeMs });
    this.#save();
    for (const d of ended) this.onEnded(d);
    return token;
  }

  /**
   * The login a cookie names, while it holds.
   * @param {string | undefined} token @returns {Login | undefined}
   */
  loginOf(token) {
    if (!token) return undefined;
    const digest = digestOf(token);
    const login = this.byDigest.get(digest);
    if (!login) return undefined;
    if (!this.#holds(login)) {
      this.byDigest.delete(digest);
      this.#save();
      return undefined;
    }
    return { ...login, role: this.role(login.officer, login.account) ?? login.role, digest };
  }

  /** @param {LoginRecord} login */
  #holds(login) {
    return login.expires >= Date.now() && this.account(login.officer, login.account) === login.account;
  }

  /** Forgets the logins that no longer hold (the account changed or went). */
  prune() {
    let changed = false;
    for (const [digest, login] of this.byDigest)
      if (!this.#holds(login)) changed = this.byDigest.delete(digest) || changed;
    if (changed) this.#save();
  }

  /** @param {string | undefined} token */
  remove(token) {
    if (token && this.byDigest.delete(digestOf(token))) this.#save();
  }
}

/**
 * Ends every login of the officer in a logins file (for the user commands,
 * which may run while no server does).
 * @param {string} file @param {string} officer @returns {Promise<number>} how many ended
 */
export async function endLoginsOf(file, officer) {
  let text;
  try {
    text = await readFile(file, "utf8");
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT") return 0;
    throw e;
  }
  const logins = parseLogins(text);
  let ended = 0;
  for (const [digest, l] of logins) if (l.officer === officer && logins.delete(digest)) ++ended;
  const after = formatLogins(logins);
  if (after !== text) await replaceFile(file, after, 0o600);
  return ended;
}

/** @param {string | undefined} header @returns {string | undefined} */
export function tokenFromCookies(header) {
  if (!header) return undefined;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq > 0 && part.slice(0, eq).trim() === cookieName) return part.slice(eq + 1).trim();
  }
  return undefined;
}

/** @param {string} token @param {boolean} secure */
export function sessionCookie(token, secure) {
  return `${cookieName}=${token}; HttpOnly; SameSite=Strict; Path=/${secure ? "; Secure" : ""}`;
}

/** @param {boolean} secure */
export function clearedCookie(secure) {
  return `${cookieName}=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0${secure ? "; Secure" : ""}`;
}
