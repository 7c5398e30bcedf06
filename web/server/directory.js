// The office directory (an LDAP server or Active Directory) as the source
// of officers: a name and password checked by a bind, either straight to a
// DN made from the name or after a search for the officer's entry; the
// officers' and the managers' groups; the folder name from the directory's
// own spelling of the user name. Every request of one answer shares one
// time-out, so that a directory that does not answer never holds a login up
// for longer, and that case has an answer of its own.

import { readFileSync, statSync } from "node:fs";
import { Client, FilterParser, ResultCodeError } from "ldapts";
import { validUserName } from "./options.js";
import { bindNameFor, escapeFilterValue, fillTemplate, isDnTemplate } from "./ldap_escape.js";

/**
 * @typedef {object} DirectorySettings
 * @property {string} url ldap://HOST[:PORT] or ldaps://HOST[:PORT]
 * @property {boolean} [startTls] StartTLS on an ldap:// connection
 * @property {string} [caFile] the CA certificates (PEM) the directory's
 *   certificate is checked against (by default the system's)
 * @property {string} [bindDn] a direct bind: 'uid={user},ou=people,dc=example,dc=org',
 *   or a principal name '{user}@office.example'
 * @property {string} [searchBase] where the officer's entry is searched for
 *   (search-then-bind; with a principal name, where the entry is found after
 *   the bind)
 * @property {string} [searchFilter] the search's filter, '(uid={user})' by default
 * @property {string} [serviceDn] the account that searches
 * @property {string} [servicePasswordFile] its password, the file's first line
 * @property {string} [group] the officers' group: only its members log in
 * @property {string} [managerGroup] the managers' group (members log in as managers)
 * @property {"member" | "memberOf"} [membership] how membership is read: the
 *   group's member (or uniqueMember) values, or the officer's memberOf (Active
 *   Directory); member by default
 * @property {number} [timeoutMs] for all the requests of one answer, 5000 by default
 */

/**
 * @typedef {{ok: true, officer: string, manager: boolean, dn: string | undefined}} Officer
 * @typedef {{ok: false, answer: "wrong" | "outside" | "bad-name" | "unavailable",
 *   message: string, why: string}} Refusal
 * @typedef {Officer | Refusal} Answer
 */

// What the login page says; `why` (for the log) says more.
export const messages = {
  wrong: "Wrong name or password.",
  outside:
    "This directory account is not one of the office's officers: ask IT to add it to the officers' group.",
  /** @param {string} name */
  badName: (name) =>
    `'${name}' cannot be an officer's name here: 1 to 32 characters of a-z, 0-9, '.', '_', '-'; ask IT`,
  unavailable: "The office directory does not answer; try again or ask IT",
};

export class DirectorySettingsError extends Error {}

// Result codes of a user's bind that mean the name or the password is not
// right (unknown entry, bad DN, account locked or disabled): anything else
// is the directory's trouble.
const refusedBind = new Set([32, 34, 48, 49, 50, 53]);
const noSuchObject = 32;

class Unavailable extends Error {}

/** A directory's result as a log says it. @param {ResultCodeError} e */
function result(e) {
  const text = e.message.replace(/\s*Code: 0x[0-9a-f]+$/, "").trim();
  return `result ${e.code}${text ? ` (${text})` : ""}`;
}

/**
 * The attribute that holds the user name: the one `{user}` is matched
 * against in a filter, or the first RDN's in a DN template.
 * @param {string} template
 */
function nameAttribute(template) {
  return (
    /\(\s*([A-Za-z][A-Za-z0-9-]*)\s*=\s*\{user\}\s*\)/.exec(template)?.[1] ??
    /^\s*([A-Za-z][A-Za-z0-9-]*)\s*=\s*\{user\}\s*(?:,|$)/.exec(template)?.[1]
  );
}

/** @param {string} text @param {string} option */
function parseUrl(text, option) {
  const m = /^(ldaps?):\/\/(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(?::(\d{1,5}))?\/?$/.exec(text);
  if (!m || (m[3] !== undefined && Number(m[3]) > 65535))
    throw new DirectorySettingsError(`${option}: '${text}' is not ldap://HOST[:PORT] or ldaps://HOST[:PORT]`);
  return { secure: m[1] === "ldaps", host: /** @type {string} */ (m[2]).replace(/^\[|\]$/g, "") };
}

/**
 * The service account's password: the first line of its file, which others
 * must not be able to read (the group may: a file 0640 of the server's group).
 * @param {string} file
 */
export function readServicePassword(file) {
  const option = "--ldap-service-password-file";
  let info;
  let text;
  try {
    info = statSync(file);
    text = readFileSync(file, "utf8");
  } catch (e) {
    throw new DirectorySettingsError(`${option}: cannot read ${file}: ${/** @type {Error} */ (e).message}`);
  }
  if (!info.isFile()) throw new DirectorySettingsError(`${option}: ${file} is not a file`);
  if (info.mode & 0o007)
    throw new DirectorySettingsError(
      `${option}: ${file} is mode ${(info.mode & 0o777).toString(8).padStart(4, "0")}, which lets every ` +
        `user of this machine read the directory's service password: make it 0600 or 0640 (chmod o= ${file})`,
    );
  const password = text.split("\n")[0]?.replace(/\r$/, "") ?? "";
  // An empty password would make the service bind an anonymous one.
  if (password === "")
    throw new DirectorySettingsError(`${option}: ${file} holds no password on its first line`);
  return password;
}

/** The value of an entry's attribute NAME, matched without regard to case. @param {import("ldapts").Entry} entry @param {string} name */
function values(entry, name) {
  const key = Object.keys(entry).find((k) => k.toLowerCase() === name.toLowerCase());
  const v = key === undefined || key === "dn" ? [] : entry[key];
  return (Array.isArray(v) ? v : [v]).map(String);
}

/**
 * The connection of one answer: every request of it refused once the answer
 * was given up, so that nothing reconnects behind its back.
 */
class Connection {
  /** @param {Directory} d */
  constructor(d) {
    this.d = d;
    this.givenUp = false;
    // The answer's own time-out comes first; the client's only make sure
    // that nothing of it is left behind.
    this.client = new Client({
      url: d.url,
      connectTimeout: d.timeoutMs + 1000,
      timeout: d.timeoutMs + 1000,
      ...(d.secure ? { tlsOptions: d.tlsOptions() } : {}),
    });
  }

  #live() {
    if (this.givenUp) throw new Unavailable("given up");
  }

  async open() {
    this.#live();
    if (this.d.startTls) await this.client.startTLS(this.d.tlsOptions());
  }

  /** @param {string} dn @param {string} password */
  async bind(dn, password) {
    this.#live();
    await this.client.bind(dn, password);
  }

  /** The service account's bind (none: the search is anonymous). */
  async bindService() {
    if (this.d.serviceDn === undefined) return;
    try {
      await this.bind(this.d.serviceDn, /** @type {string} */ (this.d.servicePassword));
    } catch (e) {
      if (e instanceof ResultCodeError)
        throw new Unavailable(`the service account ${this.d.serviceDn} was refused: ${result(e)}`);
      throw e;
    }
  }

  /**
   * @param {string} base @param {"base" | "sub"} scope @param {string} filter @param {string[]} attributes
   * @returns {Promise<import("ldapts").Entry[]>} none when BASE does not exist
   */
  async search(base, scope, filter, attributes) {
    this.#live();
    try {
      const r = await this.client.search(base, { scope, filter, attributes, sizeLimit: 2 });
      return r.searchEntries;
    } catch (e) {
      if (e instanceof ResultCodeError && e.code === noSuchObject) return [];
      throw e;
    }
  }

  /**
   * The officer's entry by the search filter.
   * @param {string} user
   * @returns {Promise<import("ldapts").Entry | "none" | "several">}
   */
  async findUser(user) {
    const d = this.d;
    const filter = fillTemplate(d.searchFilter, user, escapeFilterValue);
    const found = await this.search(/** @type {string} */ (d.searchBase), "sub", filter, d.wanted());
    return found.length === 0
      ? "none"
      : found.length > 1
        ? "several"
        : /** @type {import("ldapts").Entry} */ (found[0]);
  }

  /** @param {string} dn @returns {Promise<import("ldapts").Entry | undefined>} */
  async readEntry(dn) {
    return (await this.search(dn, "base", "(objectClass=*)", this.d.wanted()))[0];
  }

  /** Whether the entry DN is a member of GROUP. @param {string} group @param {string} dn */
  async isMember(group, dn) {
    if (this.d.membership === "memberOf")
      return (await this.search(dn, "base", `(memberOf=${escapeFilterValue(group)})`, ["1.1"])).length > 0;
    const v = escapeFilterValue(dn);
    return (await this.search(group, "base", `(|(member=${v})(uniqueMember=${v}))`, ["1.1"])).length > 0;
  }

  close() {
    this.givenUp = true;
    this.client.unbind().catch(() => {});
  }
}

export class Directory {
  /** @param {DirectorySettings} s */
  constructor(s) {
    const { secure, host } = parseUrl(s.url, "--ldap-url");
    this.url = s.url;
    this.secure = secure;
    this.host = host;
    this.startTls = s.startTls ?? false;
    if (this.startTls && secure)
      throw new DirectorySettingsError("--ldap-starttls goes with an ldap:// URL (ldaps:// is TLS already)");
    /** @type {Buffer | undefined} */
    this.ca = undefined;
    if (s.caFile !== undefined) {
      try {
        this.ca = readFileSync(s.caFile);
      } catch (e) {
        throw new DirectorySettingsError(
          `--ldap-ca: cannot read ${s.caFile}: ${/** @type {Error} */ (e).message}`,
        );
      }
      if (!secure && !this.startTls)
        throw new DirectorySettingsError("--ldap-ca needs ldaps:// or --ldap-starttls");
    }

    this.bindDn = s.bindDn;
    this.searchBase = s.searchBase;
    this.searchFilter = s.searchFilter ?? "(uid={user})";
    if (this.bindDn === undefined && this.searchBase === undefined)
      throw new DirectorySettingsError("the directory needs --ldap-bind-dn or --ldap-search-base");
    if (this.bindDn !== undefined && !this.bindDn.includes("{user}"))
      throw new DirectorySettingsError(`--ldap-bind-dn: '${this.bindDn}' has no {user}`);
    if (this.searchBase !== undefined) {
      if (!this.searchFilter.includes("{user}"))
        throw new DirectorySettingsError(`--ldap-search-filter: '${this.searchFilter}' has no {user}`);
      try {
        FilterParser.parseString(fillTemplate(this.searchFilter, "x", escapeFilterValue));
      } catch (e) {
        throw new DirectorySettingsError(
          `--ldap-search-filter: '${this.searchFilter}' is no LDAP filter: ${/** @type {Error} */ (e).message}`,
        );
      }
    }
    this.dnTemplate = this.bindDn !== undefined && isDnTemplate(this.bindDn);
    /** The attribute of the directory's own spelling of the user name. */
    this.nameAttribute =
      this.bindDn !== undefined && this.dnTemplate
        ? nameAttribute(this.bindDn)
        : this.searchBase !== undefined
          ? nameAttribute(this.searchFilter)
          : undefined;

    if ((s.serviceDn === undefined) !== (s.servicePasswordFile === undefined))
      throw new DirectorySettingsError("--ldap-service-dn and --ldap-service-password-file go together");
    this.serviceDn = s.serviceDn;
    this.servicePassword =
      s.servicePasswordFile === undefined ? undefined : readServicePassword(s.servicePasswordFile);

    this.group = s.group;
    this.managerGroup = s.managerGroup;
    this.membership = s.membership ?? "member";
    if (this.membership !== "member" && this.membership !== "memberOf")
      throw new DirectorySettingsError(`membership '${this.membership}' is neither member nor memberOf`);
    if (
      (this.group !== undefined || this.managerGroup !== undefined) &&
      !this.dnTemplate &&
      this.searchBase === undefined
    )
      throw new DirectorySettingsError(
        "the groups need the officer's entry: with a bind name that is not a DN, give --ldap-search-base too",
      );
    this.timeoutMs = s.timeoutMs ?? 5000;
    if (!(this.timeoutMs > 0))
      throw new DirectorySettingsError("the directory's time-out must be more than 0");
  }

  /** @returns {import("node:tls").ConnectionOptions} */
  tlsOptions() {
    // host: the name the certificate must be for.
    return { host: this.host, minVersion: "TLSv1.2", ...(this.ca ? { ca: [this.ca] } : {}) };
  }

  /** The attributes a search asks for. */
  wanted() {
    return this.nameAttribute ? [this.nameAttribute] : ["1.1"];
  }

  /**
   * WORK on a connection of its own, given up after the time-out.
   * @template T @param {(c: Connection) => Promise<T>} work
   * @returns {Promise<T | {unavailable: string}>}
   */
  async #withConnection(work) {
    const c = new Connection(this);
    /** @type {NodeJS.Timeout | undefined} */
    let timer;
    const late = new Promise((resolve) => {
      timer = setTimeout(
        () => resolve({ unavailable: `no answer within ${this.timeoutMs / 1000} s from ${this.url}` }),
        this.timeoutMs,
      );
    });
    const job = (async () => {
      try {
        return await work(c);
      } catch (e) {
        if (e instanceof Unavailable) return { unavailable: e.message };
        if (e instanceof ResultCodeError) return { unavailable: `the directory answered ${result(e)}` };
        return { unavailable: String(/** @type {Error} */ (e).message ?? e).split("\n")[0] ?? "" };
      }
    })();
    try {
      return /** @type {T | {unavailable: string}} */ (await Promise.race([job, late]));
    } finally {
      clearTimeout(timer);
      c.close();
    }
  }

  /**
   * The name checks made before the directory is asked.
   * @param {string} user @returns {Refusal | undefined}
   */
  #refusedName(user) {
    if (user === "") return this.#refuse("wrong", "no name");
    if (user.includes("\0")) return this.#refuse("wrong", "a NUL in the name");
    if (this.bindDn !== undefined && bindNameFor(this.bindDn, user) === undefined)
      return this.#refuse("wrong", "a character the bind name cannot take");
    return undefined;
  }

  /**
   * @param {Refusal["answer"]} answer @param {string} why @param {string} [name]
   * @returns {Refusal}
   */
  #refuse(answer, why, name = "") {
    const message =
      answer === "bad-name"
        ? messages.badName(name)
        : answer === "outside"
          ? messages.outside
          : answer === "wrong"
            ? messages.wrong
            : messages.unavailable;
    return { ok: false, answer, message, why };
  }

  /**
   * The answer once the officer's entry is known: the groups, then the name.
   * @param {Connection} c @param {string} user as typed
   * @param {string | undefined} dn @param {import("ldapts").Entry | undefined} entry
   * @returns {Promise<Answer>}
   */
  async #officer(c, user, dn, entry) {
    const inGroup = async (/** @type {string | undefined} */ group) =>
      group !== undefined && dn !== undefined && (await c.isMember(group, dn));
    if (dn === undefined && (this.group !== undefined || this.managerGroup !== undefined))
      return this.#refuse("outside", "the officer's entry was not found for the groups");
    const manager = await inGroup(this.managerGroup);
    // A member of the managers' group is an officer too.
    if (this.group !== undefined && !manager && !(await inGroup(this.group)))
      return this.#refuse("outside", `not a member of ${this.group}`);
    // The directory's own spelling of the name, where the entry shows it.
    const spelled = entry && this.nameAttribute ? values(entry, this.nameAttribute) : [];
    const name =
      spelled.find((v) => v.toLowerCase() === user.toLowerCase()) ??
      (spelled.length === 1 ? /** @type {string} */ (spelled[0]) : user);
    const officer = name.toLowerCase();
    if (!validUserName(officer))
      return this.#refuse("bad-name", `'${officer}' is not a valid officer name`, officer);
    return { ok: true, officer, manager, dn };
  }

  /**
   * Checks USER's PASSWORD with the directory.
   * @param {string} user @param {string} password @returns {Promise<Answer>}
   */
  async authenticate(user, password) {
    const refused = this.#refusedName(user);
    if (refused) return refused;
    // With an empty password a bind is an anonymous bind, which succeeds.
    if (password === "") return this.#refuse("wrong", "an empty password");
    const r = await this.#withConnection(async (c) => {
      await c.open();
      if (this.bindDn === undefined) {
        await c.bindService();
        const entry = await c.findUser(user);
        if (entry === "none") return this.#refuse("wrong", "no such user");
        if (entry === "several") return this.#refuse("wrong", "the search finds several entries");
        // The groups are read with the service account, before the bind;
        // a refusal for them is given only once the password is right.
        const answer = await this.#officer(c, user, entry.dn, entry);
        const bound = await this.#bindUser(c, entry.dn, password);
        return bound ?? answer;
      }
      const name = /** @type {string} */ (bindNameFor(this.bindDn, user));
      const bound = await this.#bindUser(c, name, password);
      if (bound) return bound;
      if (this.dnTemplate) {
        const entry = await c.readEntry(name);
        return this.#officer(c, user, entry?.dn ?? name, entry);
      }
      if (this.searchBase === undefined) return this.#officer(c, user, undefined, undefined);
      const entry = await c.findUser(user);
      return this.#officer(
        c,
        user,
        typeof entry === "object" ? entry.dn : undefined,
        typeof entry === "object" ? entry : undefined,
      );
    });
    return "unavailable" in r ? this.#refuse("unavailable", r.unavailable) : r;
  }

  /**
   * @param {Connection} c @param {string} dn @param {string} password
   * @returns {Promise<Refusal | undefined>} undefined: bound
   */
  async #bindUser(c, dn, password) {
    try {
      await c.bind(dn, password);
      return undefined;
    } catch (e) {
      if (e instanceof ResultCodeError && refusedBind.has(e.code))
        return this.#refuse("wrong", `the directory refused the bind: ${result(e)}`);
      throw e;
    }
  }

  /**
   * The officer USER without a password, for a login a trusted proxy has
   * already made: the entry, the groups and the name, as the service
   * account (or anonymously).
   * @param {string} user @returns {Promise<Answer>}
   */
  async lookup(user) {
    const refused = this.#refusedName(user);
    if (refused) return refused;
    const r = await this.#withConnection(async (c) => {
      await c.open();
      await c.bindService();
      /** @type {import("ldapts").Entry | undefined} */
      let entry;
      if (this.searchBase !== undefined) {
        const found = await c.findUser(user);
        if (found === "several") return this.#refuse("wrong", "the search finds several entries");
        entry = found === "none" ? undefined : found;
      } else if (this.bindDn !== undefined && this.dnTemplate) {
        entry = await c.readEntry(/** @type {string} */ (bindNameFor(this.bindDn, user)));
      } else {
        // A principal name and nothing to search with: the proxy's word.
        return this.#officer(c, user, undefined, undefined);
      }
      if (entry === undefined) return this.#refuse("wrong", "no such user");
      return this.#officer(c, user, entry.dn, entry);
    });
    return "unavailable" in r ? this.#refuse("unavailable", r.unavailable) : r;
  }

  /**
   * For a deep health check: the directory answers (and takes the service
   * account, when there is one).
   * @returns {Promise<{ok: true} | {ok: false, why: string}>}
   */
  async check() {
    const r = await this.#withConnection(async (c) => {
      await c.open();
      if (this.serviceDn !== undefined) await c.bindService();
      else await c.search("", "base", "(objectClass=*)", ["1.1"]);
      return { ok: /** @type {const} */ (true) };
    });
    return "unavailable" in r ? { ok: false, why: r.unavailable } : r;
  }
}

/**
 * The directory of SETTINGS, its files read now (the CA, the service
 * password); a DirectorySettingsError says what is wrong.
 * @param {DirectorySettings} settings
 */
export function openDirectory(settings) {
  return new Directory(settings);
}
