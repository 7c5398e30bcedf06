// Logins made by the office's sign-on proxy: a request from one of the
// --auth-proxy addresses that names the signed-in user in --auth-header
// logs that officer in with the server's own cookie, as the login form
// does (the Origin checked, the groups asked of the directory when the
// office restricts them). From any other address the header is anyone's
// to send: it is ignored, and logged. Behind the proxy the header decides
// who the browser is: a cookie of another login (the form's, or a user
// signed in before at the same browser) is not taken while the proxy names
// someone else.

import { isTrustedProxy, parseProxyList } from "./trusted_proxy.js";
import { sameOrigin } from "./request.js";
import { validUserName } from "./options.js";
import { messages } from "./directory.js";
import { answerOf } from "./directory_sign_in.js";
import { logEvent } from "./log.js";

/**
 * @typedef {import("node:http").IncomingMessage} Request
 * @typedef {import("./sign_in.js").Refusal} Refusal
 * @typedef {import("./logins.js").Officer} Officer
 * @typedef {import("./logins.js").Login} Login
 */

/** What the login page says when the proxy's user is none of the directory's. */
export const unknownText = "The office directory has no officer of the name the sign-on proxy gave: ask IT.";

export class HeaderSignIn {
  /**
   * @param {object} o
   * @param {string} o.header its name, e.g. Remote-User
   * @param {string} o.proxies the --auth-proxy list
   * @param {import("./request.js").ProxyTrust} o.proxy whose forwarding headers are believed (for the Origin's scheme)
   * @param {import("./directory_sign_in.js").Accounts} o.accounts
   * @param {Pick<import("./logins.js").Logins, "add">} o.logins
   * @param {Pick<import("./directory.js").Directory, "lookup">} [o.directory] asked for
   *   the groups and the role
   */
  constructor(o) {
    this.header = o.header;
    this.key = o.header.toLowerCase();
    this.proxies = parseProxyList(o.proxies);
    this.proxy = o.proxy;
    this.accounts = o.accounts;
    this.logins = o.logins;
    this.directory = o.directory;
  }

  /**
   * The user the proxy names on this request; undefined without the header,
   * or when it comes from an address that is not the proxy's (then logged).
   * @param {Request} req
   */
  claim(req) {
    const value = req.headers[this.key];
    if (value === undefined) return undefined;
    const name = (Array.isArray(value) ? value.join(", ") : value).trim();
    const peer = req.socket.remoteAddress;
    if (!isTrustedProxy(this.proxies, peer)) {
      logEvent("refused", {
        why: `${this.header} from an address not of --auth-proxy, ignored`,
        officer: name.slice(0, 64),
        address: peer,
      });
      return undefined;
    }
    return name === "" ? undefined : name;
  }

  /**
   * Whether the cookie's LOGIN is this request's: always, unless the proxy
   * names a user the login was not made for.
   * @param {Request} req @param {Login} login
   */
  agrees(req, login) {
    const name = this.claim(req);
    return name === undefined || login.account === this.#account(name);
  }

  /** @param {string} name as the proxy gave it */
  #account(name) {
    return this.accounts.of(name.toLowerCase());
  }

  /**
   * A login for the user the proxy names on REQ: undefined when there is no
   * such header from the proxy, else the new login's cookie or why there is
   * none.
   * @param {Request} req @param {string} address the client's
   * @returns {Promise<{token: string, officer: Officer} | Refusal | undefined>}
   */
  async attempt(req, address) {
    const name = this.claim(req);
    if (name === undefined) return undefined;
    if (sameOrigin(req, this.proxy) === false)
      return this.#refused(
        { status: 403, message: "Forbidden", counts: false, why: "header login from another origin" },
        name,
        address,
      );
    const account = this.#account(name);
    /** @type {Officer | Refusal} */
    let answer;
    if (this.directory) {
      answer = answerOf(await this.directory.lookup(name), account);
      // No password was given: "wrong" is a name the directory does not have.
      if ("status" in answer && answer.status === 401)
        answer = { ...answer, status: 403, message: unknownText, why: "not in the office directory" };
    } else {
      const officer = name.toLowerCase();
      answer = validUserName(officer)
        ? { officer, account, role: "officer" }
        : {
            status: 403,
            message: messages.badName(officer),
            counts: false,
            why: "not a valid officer name",
          };
    }
    if ("status" in answer) return this.#refused(answer, name, address);
    logEvent("login", { officer: answer.officer, address, via: "header", role: answer.role });
    return { token: this.logins.add(answer), officer: answer };
  }

  /** @param {Refusal} r @param {string} name @param {string} address */
  #refused(r, name, address) {
    logEvent("refused", { why: r.why, officer: name.slice(0, 64), address, via: "header", detail: r.detail });
    return r;
  }
}
