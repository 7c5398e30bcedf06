// A session's printed reports. The program replaces one PDF of the
// session's own (prints/.session-ID.pdf) at each print; each one is moved
// at once to a name of its date and time that no other print has, and
// becomes a download of the officer's.

import { EventEmitter } from "node:events";
import { watch } from "node:fs";
import { link, unlink, readdir, stat } from "node:fs/promises";
import { join } from "node:path";
import { logEvent } from "./log.js";

/** A download's name: what printNameFor makes, nothing else. */
export const printNamePattern = /^kavorin-\d{4}-\d\d-\d\d-\d{6}(?:-\d+)?\.pdf$/;

/** @param {Date} when */
function stamp(when) {
  const p = (/** @type {number} */ n) => String(n).padStart(2, "0");
  return (
    `${when.getFullYear()}-${p(when.getMonth() + 1)}-${p(when.getDate())}-` +
    `${p(when.getHours())}${p(when.getMinutes())}${p(when.getSeconds())}`
  );
}

/**
 * Moves FROM to the first free name of its time in DIR, without ever
 * replacing a file there (a hard link fails on a name that is taken).
 * @param {string} dir @param {string} from @param {Date} when
 * @returns {Promise<string>} the name given
 */
async function keepPrint(dir, from, when) {
  const base = `kavorin-${stamp(when)}`;
  for (let n = 1; ; ++n) {
    const name = n === 1 ? `${base}.pdf` : `${base}-${n}.pdf`;
    try {
      await link(join(dir, from), join(dir, name));
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "EEXIST") continue;
      throw e;
    }
    await unlink(join(dir, from));
    return name;
  }
}

export class PrintCollector extends EventEmitter {
  /** @param {string} dir the officer's prints/ folder @param {string} file the session's PDF there */
  constructor(dir, file) {
    super();
    this.dir = dir;
    this.file = file;
    /** @type {Promise<void>} */
    this.busy = Promise.resolve();
    this.watcher = watch(dir, (_event, name) => {
      if (name === file) this.#collect();
    });
    // The folder gone or unreadable: the prints are collected at the end.
    this.watcher.on("error", (e) => logEvent("prints not watched", { dir, error: e.message }));
  }

  #collect() {
    this.busy = this.busy.then(async () => {
      try {
        await stat(join(this.dir, this.file));
      } catch {
        return; // moved already, or not there yet
      }
      try {
        this.emit("print", await keepPrint(this.dir, this.file, new Date()));
      } catch (e) {
        // Left under the session's name, to be collected by the next try.
        if (/** @type {NodeJS.ErrnoException} */ (e).code !== "ENOENT")
          logEvent("print not collected", { dir: this.dir, error: String(/** @type {Error} */ (e).message) });
      }
    });
  }

  /** Collects what is left and stops watching. */
  async close() {
    this.watcher.close();
    this.#collect();
    await this.busy;
  }
}

/**
 * The officer's downloads, newest first.
 * @param {string} dir the officer's prints/ folder
 */
export async function listPrints(dir) {
  let names;
  try {
    names = await readdir(dir);
  } catch {
    return [];
  }
  return names
    .filter((n) => printNamePattern.test(n))
    .sort()
    .reverse();
}
