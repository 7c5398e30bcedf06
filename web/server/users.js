// DIR/users: one line per officer, "NAME:scrypt:N:r:p:SALT:HASH" (salt and
// hash in base64), and ":manager" after it for an office manager (a line
// without it, as every line was before there were managers, is an officer's). Hashes are computed on libuv's thread pool, so a login
// never holds up the other sessions; they are compared in constant time, and
// an unknown name costs the same work as a known one. This is the one reader
// of the file: a line it cannot take (a hand-broken one) is skipped and
// said, and never makes an officer.

import { scrypt, randomBytes, timingSafeEqual, createHash } from "node:crypto";
import { readFileSync, statSync } from "node:fs";
import { replaceFile } from "./safe_write.js";
import { validUserName } from "./options.js";
import { JobQueue } from "./rate_limit.js";
import { refusals } from "./sign_in.js";

const cost = { N: 2 ** 17, r: 8, p: 1 };
const keyLength = 32;
// scrypt needs 128 * N * r bytes; Node's default cap is below that.
const maxmem = 256 * 1024 * 1024;

/**
 * @typedef {{N: number, r: number, p: number, salt: Buffer, hash: Buffer,
 *   role?: import("./logins.js").Role}} Hash the officer's line: the password's
 *   hash, and the role (an officer's when none is given)
 * @typedef {{line: number, why: string}} BadLine a line of the file that was skipped
 * @typedef {{users: Map<string, Hash>, bad: BadLine[], badText: Map<string, string>}} UsersFile
 *   badText: the skipped lines as they are, by their first field, kept when the file is written
 */

/** @param {string} password @param {Buffer} salt @param {{N: number, r: number, p: number}} c */
function derive(password, salt, c) {
  return new Promise((resolve, reject) => {
    scrypt(password.normalize("NFC"), salt, keyLength, { ...c, maxmem }, (err, key) =>
      err ? reject(err) : resolve(key),
    );
  });
}

/** @param {string} password @returns {Promise<Hash>} */
export async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = /** @type {Buffer} */ (await derive(password, salt, cost));
  return { ...cost, salt, hash };
}

// Compared against when the name is unknown, so that the answer takes as long.
/** @type {Promise<Hash> | undefined} */
let decoy;

/** Makes the hash an unknown name is checked against (at the server's start, not at the first login). */
export function prepareDecoy() {
  decoy ??= hashPassword(randomBytes(16).toString("hex"));
  return decoy;
}

/**
 * @param {Hash | undefined} stored
 * @param {string} password
 */
export async function passwordMatches(stored, password) {
  const against = stored ?? (await prepareDecoy());
  const key = /** @type {Buffer} */ (await derive(password, against.salt, against));
  return stored !== undefined && key.length === against.hash.length && timingSafeEqual(key, against.hash);
}

/**
 * What names the account a login was made for: a digest of the officer's
 * name and password hash, so that a changed password, or a name removed and
 * added again (with a salt of its own), is another account. The role is not
 * part of it: a login goes on when the role changes, and takes the new one
 * at its next request (Logins' role).
 * @param {string} name @param {Hash} h
 */
export function accountOf(name, h) {
  return createHash("sha256")
    .update(formatLine(name, { ...h, role: undefined }))
    .digest("hex")
    .slice(0, 32);
}

const base64 = /^[A-Za-z0-9+/]+={0,2}$/;

/** @param {string} text */
function count(text) {
  return /^[1-9]\d{0,9}$/.test(text) ? Number(text) : NaN;
}

/** @param {string} line @returns {[string, Hash] | string} the entry, or why the line is no entry */
function parseLine(line) {
  const f = line.split(":");
  if (f.length !== 7 && f.length !== 8) return `${f.length} fields instead of 7 (8 with a role)`;
  const [name, kind, N, r, p, salt, hash, roleText] =
    /** @type {[string, string, string, string, string, string, string, string?]} */ (f);
  if (!validUserName(name)) return "not a user name";
  if (kind !== "scrypt") return `'${kind}' is not scrypt`;
  const h = { N: count(N), r: count(r), p: count(p) };
  if (!(h.N > 1 && (h.N & (h.N - 1)) === 0 && h.r > 0 && h.p > 0 && 128 * h.N * h.r <= maxmem))
    return "its scrypt cost is not one the server can check";
  if (!base64.test(salt) || !base64.test(hash)) return "its salt or hash is not base64";
  const entry = { ...h, salt: Buffer.from(salt, "base64"), hash: Buffer.from(hash, "base64") };
  if (entry.hash.length !== keyLength || entry.salt.length === 0)
    return "its salt or hash has the wrong length";
  if (roleText !== undefined && roleText !== "manager" && roleText !== "officer")
    return `'${roleText}' is no role (manager or officer)`;
  return [name, roleText === "manager" ? { ...entry, role: "manager" } : entry];
}

/** @param {string} text @returns {UsersFile} */
export function parseUsers(text) {
  /** @type {Map<string, Hash>} */
  const users = new Map();
  /** @type {BadLine[]} */
  const bad = [];
  /** @type {Map<string, string>} */
  const badText = new Map();
  text.split("\n").forEach((line, i) => {
    if (line.trim() === "") return;
    const entry = parseLine(line);
    const first = line.split(":")[0] ?? "";
    if (typeof entry === "string") {
      bad.push({ line: i + 1, why: entry });
      badText.set(first, `${badText.get(first) ?? ""}${line}\n`);
    } else if (users.has(entry[0])) {
      bad.push({ line: i + 1, why: `a second line for ${entry[0]}` });
      badText.set(first, `${badText.get(first) ?? ""}${line}\n`);
    } else users.set(entry[0], entry[1]);
  });
  return { users, bad, badText };
}

/** @param {BadLine} b @param {string} path */
export function badLineText(b, path) {
  return `${path}: line ${b.line} is skipped: ${b.why}`;
}

/**
 * An officer's line as older servers read it too; a manager's has the role
 * after it (an older server skips that line, and keeps it as it is).
 * @param {string} name @param {Hash} h
 */
function formatLine(name, h) {
  const role = h.role === "manager" ? ":manager" : "";
  return `${name}:scrypt:${h.N}:${h.r}:${h.p}:${h.salt.toString("base64")}:${h.hash.toString("base64")}${role}\n`;
}

/**
 * The file as it is now (none yet: no officers). A small file, read at
 * once: the server reads it again only when it has changed.
 * @param {string} path
 * @returns {UsersFile} the officers in the file's order, and the lines skipped
 */
export function readUsersFile(path) {
  let text = "";
  try {
    text = readFileSync(path, "utf8");
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== "ENOENT") throw e;
  }
  return parseUsers(text);
}

/**
 * Writes the officers; the lines that were skipped stay as they were
 * (for the office to mend), but for those of a name written now.
 * @param {string} path @param {Map<string, Hash>} users @param {Map<string, string>} [badText]
 */
export async function writeUsers(path, users, badText = new Map()) {
  let text = "";
  for (const [name, h] of users) text += formatLine(name, h);
  for (const [first, lines] of badText) if (!users.has(first)) text += lines;
  await replaceFile(path, text, 0o600);
}

/**
 * DIR/users as it is now, read again whenever the file was changed or
 * replaced; while it cannot be read, as it was last read.
 */
export class UsersView {
  /**
   * @param {string} path
   * @param {(bad: BadLine[]) => void} [onBad] told of the lines skipped, at each read that has some
   * @param {(e: Error) => void} [onError] told when the file cannot be read
   */
  constructor(path, onBad = () => {}, onError = () => {}) {
    this.path = path;
    this.onBad = onBad;
    this.onError = onError;
    /** What the file was when last looked at (its inode, time and size). */
    this.seen = "";
    /** @type {UsersFile} */
    this.file = parseUsers("");
  }

  /** @returns {UsersFile} */
  current() {
    const s = statSync(this.path, { throwIfNoEntry: false });
    const seen = s ? `${s.ino}:${s.mtimeMs}:${s.size}` : "none";
    if (seen !== this.seen) {
      try {
        this.file = readUsersFile(this.path);
        this.seen = seen;
        if (this.file.bad.length > 0) this.onBad(this.file.bad);
      } catch (e) {
        if (this.seen !== `error ${seen}`) this.onError(/** @type {Error} */ (e));
        this.seen = `error ${seen}`;
      }
    }
    return this.file;
  }

  /** The officer's account now, undefined when there is no such officer. @param {string} officer */
  account(officer) {
    const h = this.current().users.get(officer);
    return h ? accountOf(officer, h) : undefined;
  }

  /**
   * The role the file gives the officer's account now; undefined when the
   * account is not the file's (another sign-in method's, or one that ended).
   * @param {string} officer @param {string} account
   * @returns {import("./logins.js").Role | undefined}
   */
  role(officer, account) {
    const h = this.current().users.get(officer);
    return h && accountOf(officer, h) === account ? (h.role ?? "officer") : undefined;
  }
}

/**
 * The users file as a sign-in method: a name it holds is this method's
 * (the right password logs in, any other is refused); a name it does not
 * hold is none of its own, after the same work as a known one. At most two
 * passwords are checked at a time, and eight more wait: beyond, the login
 * is refused as busy, so that a burst cannot make every login slow.
 * @param {UsersView} users
 * @returns {import("./sign_in.js").SignInMethod}
 */
export function usersFileSignIn(users) {
  const hashes = new JobQueue({ running: 2, waiting: 8 });
  return {
    name: "local",
    async check(name, password) {
      const stored = validUserName(name) ? users.current().users.get(name) : undefined;
      const checking = hashes.run(() => passwordMatches(stored, password));
      if (!checking) return refusals.busy;
      const right = await checking;
      if (!stored) return undefined;
      // Right for the account it was checked against, which is still the officer's.
      const account = accountOf(name, stored);
      const role = users.role(name, account);
      if (right && role) return { officer: name, account, role };
      return refusals.wrong;
    },
  };
}
