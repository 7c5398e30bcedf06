// DIR/users: one line per officer, "NAME:scrypt:N:r:p:SALT:HASH" (salt and
// hash in base64). Hashes are computed on libuv's thread pool, so a login
// never holds up the other sessions; they are compared in constant time, and
// an unknown name costs the same work as a known one.

import { scrypt, randomBytes, timingSafeEqual } from "node:crypto";
import { readFile } from "node:fs/promises";
import { replaceFile } from "./safe_write.js";

const cost = { N: 2 ** 17, r: 8, p: 1 };
const keyLength = 32;
// scrypt needs 128 * N * r bytes; Node's default cap is below that.
const maxmem = 256 * 1024 * 1024;

/**
 * @typedef {{N: number, r: number, p: number, salt: Buffer, hash: Buffer}} Hash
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

/**
 * @param {Hash | undefined} stored
 * @param {string} password
 */
export async function passwordMatches(stored, password) {
  const against = stored ?? (await (decoy ??= hashPassword(randomBytes(16).toString("hex"))));
  const key = /** @type {Buffer} */ (await derive(password, against.salt, against));
  return stored !== undefined && key.length === against.hash.length && timingSafeEqual(key, against.hash);
}

/** @param {string} line @returns {[string, Hash] | undefined} */
function parseLine(line) {
  const f = line.split(":");
  if (f.length !== 7 || f[1] !== "scrypt") return undefined;
  const [name, , N, r, p, salt, hash] =
    /** @type {[string, string, string, string, string, string, string]} */ (f);
  return [
    name,
    {
      N: Number(N),
      r: Number(r),
      p: Number(p),
      salt: Buffer.from(salt, "base64"),
      hash: Buffer.from(hash, "base64"),
    },
  ];
}

/** @param {string} name @param {Hash} h */
function formatLine(name, h) {
  return `${name}:scrypt:${h.N}:${h.r}:${h.p}:${h.salt.toString("base64")}:${h.hash.toString("base64")}\n`;
}

/**
 * @param {string} path
 * @returns {Promise<Map<string, Hash>>} the officers in the file's order
 */
export async function readUsers(path) {
  let text = "";
  try {
    text = await readFile(path, "utf8");
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== "ENOENT") throw e;
  }
  const users = new Map();
  for (const line of text.split("\n")) {
    const entry = line && parseLine(line);
    if (entry) users.set(entry[0], entry[1]);
  }
  return users;
}

/** @param {string} path @param {Map<string, Hash>} users */
export async function writeUsers(path, users) {
  let text = "";
  for (const [name, h] of users) text += formatLine(name, h);
  await replaceFile(path, text, 0o600);
}
