// A login's steps, in one place: the limits on failed attempts (counted
// before anything is checked), then the sign-in methods in their order,
// then the login made, and one line in the log. Each method answers for
// the names it knows: an officer (with the account the login is tied to
// and a role), a refusal, or nothing ("not answering": the name is none of
// its own), and the next method is asked. The methods: the users file
// (users.js) and the office directory (directory_sign_in.js), in the order
// --auth gives.

import { AttemptLimit } from "./rate_limit.js";
import { logEvent } from "./log.js";

/**
 * @typedef {import("./logins.js").Officer} Officer
 * @typedef {object} Refusal why there is no login, and what the login page says
 * @property {number} status the login page's
 * @property {string} message for the officer
 * @property {boolean} counts whether it uses up one of the attempts a minute
 * @property {string} [why] for the log, as "refused why=..."; without it the
 *   log says "login failed"
 * @property {string} [detail] for the log: what the method saw (the directory's answer)
 * @property {boolean} [passes] the next method is asked all the same (the
 *   directory cannot tell a name it does not hold from a wrong password);
 *   this is the answer when none of them answers
 * @typedef {Officer | Refusal | undefined} Answer a method's: undefined, not answering
 * @typedef {object} SignInMethod
 * @property {string} name for the log of a login it made
 * @property {(name: string, password: string, address: string) => Promise<Answer>} check
 */

/** The refusals every method may give. */
export const refusals = {
  /** @type {Refusal} */
  wrong: { status: 401, message: "Wrong name or password.", counts: true },
  /** @type {Refusal} */
  limited: {
    status: 429,
    message: "Too many failed logins: wait a minute and try again.",
    counts: false,
    why: "too many failed logins",
  },
  /** @type {Refusal} */
  busy: {
    status: 503,
    message: "The server is busy with other logins: try again in a moment.",
    counts: false,
    why: "too many logins at once",
  },
};

/** @param {Answer} answer @returns {answer is Officer} */
export function isOfficer(answer) {
  return answer !== undefined && "officer" in answer;
}

export class SignIn {
  /**
   * @param {{methods: SignInMethod[], logins: Pick<import("./logins.js").Logins, "add">}} o
   */
  constructor(o) {
    this.methods = o.methods;
    this.logins = o.logins;
    // A name can be tried 5 times a minute from each address, never locked
    // against an officer at another; an address 5 times whatever the names.
    this.byNameAddress = new AttemptLimit();
    this.byAddress = new AttemptLimit();
  }

  /**
   * A login for NAME with PASSWORD from ADDRESS, or why there is none.
   * @param {string} name @param {string} password @param {string} address
   * @returns {Promise<{token: string, officer: Officer} | Refusal>} token: the cookie's value
   */
  async attempt(name, password, address) {
    // Counted before the check: attempts that arrive at once count at once.
    const byAddress = await this.byAddress.take(address);
    const byPair = byAddress && (await this.byNameAddress.take(`${name}\n${address}`));
    if (!byAddress || !byPair) {
      byAddress?.done(false);
      return this.#refused(refusals.limited, name, address);
    }
    /** @type {Answer} */
    let answer;
    /** @type {string | undefined} */
    let via;
    try {
      ({ answer, via } = await this.#ask(name, password, address));
    } catch (e) {
      byAddress.done(false);
      byPair.done(false);
      throw e;
    }
    const counts = !isOfficer(answer) && (answer ?? refusals.wrong).counts;
    byAddress.done(counts);
    byPair.done(counts);
    if (!isOfficer(answer)) return this.#refused(answer ?? refusals.wrong, name, address);
    logEvent("login", { officer: answer.officer, address, via, role: answer.role });
    return { token: this.logins.add(answer), officer: answer };
  }

  /**
   * The first method that answers for NAME; a refusal that passes stands
   * when none does.
   * @param {string} name @param {string} password @param {string} address
   * @returns {Promise<{answer: Answer, via?: string}>}
   */
  async #ask(name, password, address) {
    /** @type {Refusal | undefined} */
    let passed;
    for (const method of this.methods) {
      const answer = await method.check(name, password, address);
      if (answer === undefined) continue;
      if (isOfficer(answer) || !answer.passes) return { answer, via: method.name };
      // A directory that does not answer says more than a wrong password.
      if (!passed || (passed.status === 401 && answer.status !== 401)) passed = answer;
    }
    return { answer: passed };
  }

  /** @param {Refusal} r @param {string} name @param {string} address */
  #refused(r, name, address) {
    if (r.why) logEvent("refused", { why: r.why, officer: name, address, detail: r.detail });
    else logEvent("login failed", { officer: name, address, detail: r.detail });
    return r;
  }
}
