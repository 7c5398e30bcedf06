// Logged-in browsers: a cookie of 32 random bytes names each login; the
// server keeps which officer it belongs to. Logins live in memory only.

import { randomBytes } from "node:crypto";

export const cookieName = "kavorin_session";
const lifetimeMs = 12 * 3_600_000;

export class Logins {
  constructor() {
    /** @type {Map<string, {officer: string, expires: number}>} */
    this.byToken = new Map();
  }

  /** @param {string} officer @returns {string} the cookie's value */
  add(officer) {
    const token = randomBytes(32).toString("base64url");
    this.byToken.set(token, { officer, expires: Date.now() + lifetimeMs });
    return token;
  }

  /** @param {string | undefined} token @returns {string | undefined} the officer */
  officerOf(token) {
    if (!token) return undefined;
    const login = this.byToken.get(token);
    if (!login) return undefined;
    if (login.expires < Date.now()) {
      this.byToken.delete(token);
      return undefined;
    }
    return login.officer;
  }

  /** @param {string | undefined} token */
  remove(token) {
    if (token) this.byToken.delete(token);
  }

  /** Every login of an officer (a removed user). @param {string} officer */
  removeOfficer(officer) {
    for (const [token, login] of this.byToken) if (login.officer === officer) this.byToken.delete(token);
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
