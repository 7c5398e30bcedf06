// Where each session's program kept its worksheet, and what an officer's
// next session is told of it.
//
// The program itself says which rescue file it wrote: each session's
// program is given a note of its own (KAVORIN_RESCUE_NOTE, a hidden name in
// the officer's prints/ folder, beside the session's PDF), to which it
// writes the file's name once the file is in place, and nothing when it
// kept nothing. The folder's rescue files are never looked at: another
// session of the officer's may have written one at the same moment.
//
// A note is taken by renaming it first, so that exactly one reader has it
// (the session's own end, or a later look for notes left behind by a
// server that was killed before it could read them). What the officer has
// not been told yet waits in DIR/kept/OFFICER, one JSON line per rescue,
// until the officer's next session starts.

import { constants } from "node:fs";
import { appendFile, mkdir, open, readdir, readFile, rename, unlink } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { logEvent } from "./log.js";

/** @typedef {import("../protocol.js").KeptWorksheet} KeptWorksheet */

const notePattern = /^\.session-([A-Za-z0-9_-]{1,64})\.rescue$/;
/** The name the program opens a rescue file by: its file name without .kvr. */
const typedPattern = /^kavorin\.save(?:\.[1-9]\d{0,9})?$/i;
// The longest note the program writes is a name of 30 characters and a line end.
const noteBytes = 256;
const clientChars = 80;

/** kavorin.save is 0, kavorin.save.7 is 7. @param {string} typed */
const rescueNumber = (typed) => Number(/\.(\d+)$/.exec(typed)?.[1] ?? 0);

/**
 * A session's note, as the program is given it: in its working directory,
 * the officer's folder (/data in the sandbox).
 * @param {string} id
 */
export function rescueNote(id) {
  return `prints/.session-${id}.rescue`;
}

/** The same note as the server sees it. @param {string} home @param {string} id */
export function rescueNotePath(home, id) {
  return join(home, rescueNote(id));
}

/** @param {string} path */
async function readSmall(path) {
  const file = await open(path, constants.O_RDONLY | constants.O_NOFOLLOW);
  try {
    const buffer = Buffer.alloc(noteBytes);
    const { bytesRead } = await file.read(buffer, 0, noteBytes, 0);
    return buffer.subarray(0, bytesRead).toString("utf8");
  } finally {
    await file.close();
  }
}

/**
 * Takes a session's note: the rescue file's name as the program opens it
 * (kavorin.save.2), or undefined when the program wrote none. The note is
 * gone afterwards.
 * @param {string} path @returns {Promise<string | undefined>}
 */
export async function takeRescueNote(path) {
  const claimed = `${path}~${randomBytes(6).toString("hex")}`;
  try {
    await rename(path, claimed);
  } catch {
    return undefined; // none written, or taken by another reader
  }
  let text = "";
  try {
    text = await readSmall(claimed);
  } catch (e) {
    logEvent("rescue note unreadable", { note: path, error: String(/** @type {Error} */ (e).message) });
  } finally {
    await unlink(claimed).catch(() => {});
  }
  const file = text.trim();
  if (!/\.kvr$/i.test(file) || !typedPattern.test(file.slice(0, -4))) {
    if (file) logEvent("rescue note refused", { note: path, text: file.slice(0, 64) });
    return undefined;
  }
  return file.slice(0, -4);
}

/**
 * The notes in HOME of sessions that are not running here: written after
 * their server stopped without reading them (killed, or crashed). Each one
 * is taken, and said in the log.
 * @param {string} officer @param {string} home @param {(id: string) => boolean} running
 * @returns {Promise<KeptWorksheet[]>}
 */
export async function notesLeftBehind(officer, home, running) {
  let names;
  try {
    names = await readdir(join(home, "prints"));
  } catch {
    return [];
  }
  /** @type {KeptWorksheet[]} */
  const found = [];
  for (const entry of names) {
    const id = notePattern.exec(entry)?.[1];
    if (!id || running(id)) continue;
    const name = await takeRescueNote(rescueNotePath(home, id));
    if (!name) continue;
    logEvent("rescue found", { officer, session: id, rescue: name });
    // Its server went away, and with it the program's terminal.
    found.push({ name, how: "hang-up" });
  }
  // In the order the program numbers them, which is the order written.
  return found.sort((a, b) => rescueNumber(a.name) - rescueNumber(b.name));
}

/** @type {readonly import("../protocol.js").EndHow[]} */
const hows = ["quit", "exit", "hang-up", "idle", "server stop", "logout", "revoked"];

/** @param {unknown} value @returns {KeptWorksheet | undefined} */
function keptOf(value) {
  const v = /** @type {{name?: unknown, client?: unknown, how?: unknown}} */ (value);
  if (typeof v?.name !== "string" || !typedPattern.test(v.name)) return undefined;
  /** @type {KeptWorksheet} */
  const kept = { name: v.name };
  if (typeof v.client === "string" && v.client) kept.client = v.client.slice(0, clientChars);
  const how = hows.find((h) => h === v.how);
  if (how) kept.how = how;
  return kept;
}

/** The lines of a kept note: JSON lines, or one bare name (as older servers wrote it). @param {string} text */
function parseKept(text) {
  /** @type {KeptWorksheet[]} */
  const kept = [];
  for (const line of text.split("\n")) {
    const trimmed = line.trim();
    if (!trimmed) continue;
    let value;
    try {
      value = trimmed.startsWith("{") ? JSON.parse(trimmed) : { name: trimmed };
    } catch {
      continue;
    }
    const entry = keptOf(value);
    if (entry) kept.push(entry);
  }
  return kept;
}

/** @param {KeptWorksheet[]} lists */
function distinct(lists) {
  const seen = new Set();
  return lists.filter((k) => {
    const key = k.name.toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export class KeptNotes {
  /** @param {string} dir DIR/kept */
  constructor(dir) {
    this.dir = dir;
    /** What could not be written down, by officer. @type {Map<string, KeptWorksheet[]>} */
    this.unwritten = new Map();
    /** Each officer's notes one at a time. @type {Map<string, Promise<unknown>>} */
    this.queues = new Map();
  }

  /**
   * @template T @param {string} officer @param {() => Promise<T>} job @returns {Promise<T>}
   */
  #inTurn(officer, job) {
    const before = this.queues.get(officer) ?? Promise.resolve();
    const done = before.then(job, job);
    const tail = done.catch(() => {});
    this.queues.set(officer, tail);
    void tail.then(() => {
      if (this.queues.get(officer) === tail) this.queues.delete(officer);
    });
    return done;
  }

  /** Once every note under way is written. */
  async settled() {
    while (this.queues.size > 0) await Promise.all(this.queues.values());
  }

  /**
   * Notes a rescue for the officer's next session: in DIR/kept, so that it
   * outlives a restart, and in memory where that cannot be written.
   * @param {string} officer @param {KeptWorksheet} kept
   */
  add(officer, kept) {
    return this.#inTurn(officer, async () => {
      try {
        await mkdir(this.dir, { mode: 0o700 }).catch((e) => {
          if (e.code !== "EEXIST") throw e;
        });
        const note = join(this.dir, officer);
        // An older server's note is one name without a line end.
        const ended = await readFile(note).then(
          (b) => b.length === 0 || b[b.length - 1] === 0x0a,
          () => true,
        );
        await appendFile(note, `${ended ? "" : "\n"}${JSON.stringify(kept)}\n`, { mode: 0o600 });
      } catch (e) {
        this.unwritten.set(officer, [...(this.unwritten.get(officer) ?? []), kept]);
        logEvent("kept note not written", { officer, error: String(/** @type {Error} */ (e).message) });
      }
    });
  }

  /**
   * Every rescue the officer has not been told of yet, oldest first: those
   * of a server that was killed (notes left in HOME by sessions not running
   * here), then the noted ones. Told once: they are gone afterwards.
   * @param {string} officer @param {string} home @param {(id: string) => boolean} running
   * @returns {Promise<KeptWorksheet[]>}
   */
  take(officer, home, running) {
    return this.#inTurn(officer, async () => {
      const left = await notesLeftBehind(officer, home, running);
      const note = join(this.dir, officer);
      const taking = join(this.dir, `${officer}~${randomBytes(6).toString("hex")}`);
      /** @type {KeptWorksheet[]} */
      let written = [];
      const taken = await rename(note, taking).then(
        () => true,
        () => false, // none (or the folder cannot be changed: told again next time)
      );
      if (taken) {
        written = parseKept(await readFile(taking, "utf8").catch(() => ""));
        await unlink(taking).catch(() => {});
      }
      const unwritten = this.unwritten.get(officer) ?? [];
      this.unwritten.delete(officer);
      return distinct([...left, ...written, ...unwritten]);
    });
  }
}
