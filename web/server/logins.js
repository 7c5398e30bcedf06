// Logged-in browsers: a cookie of 32 random bytes names each login; the
// server keeps which officer it belongs to, in memory and in DIR/logins
// (mode 0600; only a SHA-256 of each cookie, never the cookie), so that a
// restart of the server logs nobody out.

import { randomBytes, createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { replaceFile } from "./safe_write.js";

export const cookieName = "kavorin_session";
const lifetimeMs = 12 * 3_600_000;

/** @param {string} token */
const digest = (token) => createHash("sha256").update(token).digest("hex");

export class Logins {
  /**
   * @param {string} [file] where the logins are kept across restarts
   * @param {(officer: string) => boolean} [exists] whether the officer is still a user
   */
  constructor(file, exists = () => true) {
    this.file = file;
    this.exists = exists;
    /** @type {Map<string, {officer: string, expires: number}>} by the cookie's digest */
    this.byDigest = new Map();
    /** @type {Promise<void>} */
    this.saving = Promise.resolve();
    if (file) {
      let text = "";
      try {
        text = readFileSync(file, "utf8");
      } catch {
        // none yet
      }
      for (const line of text.split("\n")) {
        const [hash, officer, expires] = line.split(" ");
        if (hash && officer && Number(expires) > Date.now())
          this.byDigest.set(hash, { officer, expires: Number(expires) });
      }
    }
  }

  #save() {
    const file = this.file;
    if (!file) return;
    let text = "";
    for (const [hash, l] of this.byDigest) text += `${hash} ${l.officer} ${l.expires}\n`;
    this.saving = this.saving.then(() => replaceFile(file, text, 0o600)).catch(() => {});
  }

  /** @param {string} officer @returns {string} the cookie's value */
  add(officer) {
    const token = randomBytes(32).toString("base64url");
    this.byDigest.set(digest(token), { officer, expires: Date.now() + lifetimeMs });
    this.#save();
    return token;
  }

  /** @param {string | undefined} token @returns {string | undefined} the officer */
  officerOf(token) {
    if (!token) return undefined;
    const key = digest(token);
    const login = this.byDigest.get(key);
    if (!login) return undefined;
    // A removed officer's logins end with the officer.
    if (login.expires < Date.now() || !this.exists(login.officer)) {
      this.byDigest.delete(key);
      this.#save();
      return undefined;
    }
    return login.officer;
  }

  /** @param {string | undefined} token */
  remove(token) {
    if (token && this.byDigest.delete(digest(token))) this.#save();
  }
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
