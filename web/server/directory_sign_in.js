// The office directory as a sign-in method of the login form, and what the
// logins of the directory and of the sign-on proxy's header are tied to.
// A users-file login is tied to the officer's line of DIR/users; the
// directory cannot tell the server when an account is disabled or leaves a
// group, so a directory login is tied to the officer's entry under the
// directory settings the server was started with (another --ldap-url, bind
// name, search, group or manager group ends it at the next start), and a
// header login to the header, the proxy's addresses and the name the proxy
// gave. Both last as long as any login (logins.js), or until the server is
// started without their method.

import { createHash } from "node:crypto";
import { refusals } from "./sign_in.js";

/**
 * @typedef {import("./directory.js").Directory} Directory
 * @typedef {import("./sign_in.js").Refusal} Refusal
 * @typedef {import("./logins.js").Officer} Officer
 */

/** @param {string} text */
const digest = (text) => createHash("sha256").update(text).digest("hex");

/**
 * The accounts of one kind of login: "ldap-KEY-ID" or "header-KEY-ID",
 * where KEY names the settings they were made under. A users file account
 * is hex alone, never with a "-".
 */
export class Accounts {
  /** @param {"ldap" | "header"} kind @param {unknown} settings what the logins are tied to */
  constructor(kind, settings) {
    this.prefix = `${kind}-${digest(JSON.stringify(settings)).slice(0, 12)}-`;
  }

  /** The account of ID (a DN, a header's name). @param {string} id */
  of(id) {
    return this.prefix + digest(id).slice(0, 20);
  }

  /** Whether a login of ACCOUNT holds under these settings. @param {string} account */
  holds(account) {
    return account.startsWith(this.prefix);
  }
}

/**
 * The kind of login an account is of.
 * @param {string} account @returns {"local" | "ldap" | "header"}
 */
export function accountKind(account) {
  return account.startsWith("ldap-") ? "ldap" : account.startsWith("header-") ? "header" : "local";
}

/** What a directory's settings tie its logins to. @param {import("./options.js").Settings} s */
export function directoryTies(s) {
  const { ldapUrl, ldapBindDn, ldapSearchBase, ldapSearchFilter, ldapGroup, ldapManagerGroup } = s;
  return [
    ldapUrl,
    ldapBindDn,
    ldapSearchBase,
    ldapSearchFilter,
    ldapGroup,
    ldapManagerGroup,
    s.ldapMembership,
  ];
}

/**
 * The directory's answer as a sign-in method's. A wrong password passes
 * on to the next method (a direct bind cannot tell an unknown name from a
 * wrong password), and so does a directory that does not answer, so that
 * the users file's officers still log in; an account outside the group, or
 * one whose name cannot be a folder's, is refused.
 * @param {import("./directory.js").Answer} r @param {string} account the login's, when it is one
 * @returns {Officer | Refusal}
 */
export function answerOf(r, account) {
  if (r.ok) return { officer: r.officer, account, role: r.manager ? "manager" : "officer" };
  switch (r.answer) {
    case "wrong":
      return { ...refusals.wrong, detail: r.why, passes: true };
    case "outside":
      return {
        status: 403,
        message: r.message,
        counts: true,
        why: "not in the officers' group",
        detail: r.why,
      };
    case "bad-name":
      return {
        status: 403,
        message: r.message,
        counts: true,
        why: "not a valid officer name",
        detail: r.why,
      };
    case "unavailable":
      return {
        status: 503,
        message: r.message,
        counts: false,
        why: "the office directory does not answer",
        detail: r.why,
        passes: true,
      };
  }
}

/**
 * The directory as a method of the login form.
 * @param {Directory} directory @param {Accounts} accounts
 * @returns {import("./sign_in.js").SignInMethod}
 */
export function directorySignIn(directory, accounts) {
  return {
    name: "ldap",
    async check(name, password) {
      const r = await directory.authenticate(name, password);
      return answerOf(r, r.ok ? accounts.of(`${r.officer}\n${r.dn ?? ""}`) : "");
    },
  };
}
