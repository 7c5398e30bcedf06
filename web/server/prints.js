// A session's printed reports. The program replaces one PDF of the
// session's own (prints/.session-ID.pdf) at each print; each one is moved
// at once to a name of its date and time that no other print has, labelled
// with the client's name the screen showed (a hidden .NAME.label beside
// it), and becomes a download of the officer's. A print the officer removes
// goes to prints/removed/, and is cleared only once it has been there for
// the office's age of prints, as every print is that is older (at the
// server's start).

import { EventEmitter } from "node:events";
import { watch } from "node:fs";
import {
  link,
  lstat,
  unlink,
  readdir,
  readFile,
  stat,
  mkdir,
  rename,
  utimes,
  writeFile,
} from "node:fs/promises";
import { join } from "node:path";
import { logEvent } from "./log.js";

/** @typedef {import("../protocol.js").PrintSummary} PrintSummary */

/** A download's name: what printNameFor makes, nothing else. */
export const printNamePattern = /^kavorin-\d{4}-\d\d-\d\d-\d{6}(?:-\d+)?\.pdf$/;
/** The folder of removed prints, inside prints/. */
export const removedPrints = "removed";
const clientChars = 80;

/** @param {string} name a print's */
const labelOf = (name) => `.${name}.label`;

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

/** Labels once read: a print's label never changes. @type {Map<string, string>} */
const labels = new Map();

/**
 * The client's name a print was labelled with ("" for none).
 * @param {string} dir @param {string} name
 */
async function labelFor(dir, name) {
  const path = join(dir, labelOf(name));
  const known = labels.get(path);
  if (known !== undefined) return known;
  try {
    const client = (await readFile(path, "utf8")).trim().slice(0, clientChars);
    labels.set(path, client);
    return client;
  } catch {
    return ""; // none, or not written yet
  }
}

/**
 * The name a print is downloaded under: the client's name and the print's
 * time, where it has a client.
 * @param {string} name @param {string} client
 */
export function downloadName(name, client) {
  const time = name.replace(/^kavorin-(\d+-\d+-\d+)-(\d\d)(\d\d)(\d\d)(-\d+)?\.pdf$/, "$1 $2.$3.$4$5");
  const safe = client
    .replace(/[\u0000-\u001f\u007f/\\:*?"<>|]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  return safe ? `${safe} ${time}.pdf` : name;
}

export class PrintCollector extends EventEmitter {
  /**
   * @param {string} dir the officer's prints/ folder @param {string} file the session's PDF there
   * @param {() => Promise<string>} client the client's name on the session's screen now
   */
  constructor(dir, file, client) {
    super();
    this.dir = dir;
    this.file = file;
    this.client = client;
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
      const client = (await this.client()).slice(0, clientChars);
      let name;
      try {
        name = await keepPrint(this.dir, this.file, new Date());
      } catch (e) {
        // Left under the session's name, to be collected by the next try.
        if (/** @type {NodeJS.ErrnoException} */ (e).code !== "ENOENT")
          logEvent("print not collected", { dir: this.dir, error: String(/** @type {Error} */ (e).message) });
        return;
      }
      // Without its label a print is still there, named by its time.
      await writeFile(join(this.dir, labelOf(name)), client, { mode: 0o644 }).catch((e) =>
        logEvent("print not labelled", { dir: this.dir, name, error: String(e.message) }),
      );
      /** @type {PrintSummary} */
      const print = { name, client };
      this.emit("print", print);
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
 * The officer's downloads, newest first, each with its client's name.
 * @param {string} dir the officer's prints/ folder
 * @returns {Promise<PrintSummary[]>}
 */
export async function listPrints(dir) {
  let names;
  try {
    names = await readdir(dir);
  } catch {
    return [];
  }
  const prints = names.filter((n) => printNamePattern.test(n)).sort(newestFirst);
  return Promise.all(prints.map(async (name) => ({ name, client: await labelFor(dir, name) })));
}

/**
 * Newest first: by the print's time, then by its number within that second
 * (kavorin-…-140211.pdf is the first, -2.pdf the second).
 * @param {string} a @param {string} b
 */
export function newestFirst(a, b) {
  const key = (/** @type {string} */ n) => {
    const m = /^kavorin-([\d-]{17})(?:-(\d+))?\.pdf$/.exec(n);
    return { time: m?.[1] ?? "", n: Number(m?.[2] ?? 1) };
  };
  const x = key(a);
  const y = key(b);
  return x.time !== y.time ? (x.time < y.time ? 1 : -1) : y.n - x.n;
}

/** The client's name of one print ("" for none). @param {string} dir @param {string} name */
export function printClient(dir, name) {
  return labelFor(dir, name);
}

/**
 * Moves a print (and its label) to prints/removed/, under its own name or,
 * where a removed print has it, the next free one; its time there is the
 * removal's, from which its age is counted.
 * @param {string} dir the officer's prints/ folder @param {string} name
 * @returns {Promise<boolean>} false: there is no such print
 */
export async function removePrint(dir, name) {
  if (!printNamePattern.test(name)) return false;
  // No such print (nor a prints/ folder, for an officer who never printed):
  // nothing to remove, and nothing made.
  const there = await lstat(join(dir, name)).then(
    (st) => st.isFile(),
    (e) => {
      if (e.code === "ENOENT" || e.code === "ENOTDIR") return false;
      throw e;
    },
  );
  if (!there) return false;
  const removed = join(dir, removedPrints);
  await mkdir(removed, { mode: 0o700 }).catch((e) => {
    if (e.code !== "EEXIST") throw e;
  });
  let target = name;
  for (let n = 2; ; ++n) {
    try {
      await link(join(dir, name), join(removed, target));
      break;
    } catch (e) {
      const code = /** @type {NodeJS.ErrnoException} */ (e).code;
      if (code === "ENOENT") return false;
      if (code !== "EEXIST") throw e;
      target = name.replace(/\.pdf$/, `~${n}.pdf`);
    }
  }
  await unlink(join(dir, name));
  const now = new Date();
  await utimes(join(removed, target), now, now).catch(() => {});
  await rename(join(dir, labelOf(name)), join(removed, labelOf(target))).catch(() => {});
  labels.delete(join(dir, labelOf(name)));
  return true;
}

/**
 * Removes from DIR the files older than CUTOFF that KEEP picks out, each
 * with its label; then the labels whose print is gone.
 * @param {string} dir @param {(name: string) => boolean} keep @param {number} cutoff ms
 * @returns {Promise<number>} how many prints were removed
 */
async function clearOld(dir, keep, cutoff) {
  let names;
  try {
    names = await readdir(dir);
  } catch {
    return 0;
  }
  let cleared = 0;
  for (const name of names) {
    if (!keep(name)) continue;
    const file = join(dir, name);
    const info = await stat(file).catch(() => undefined);
    if (!info?.isFile() || info.mtimeMs >= cutoff) continue;
    await unlink(file).then(
      () => ++cleared,
      () => {},
    );
  }
  const left = new Set(await readdir(dir).catch(() => []));
  for (const name of left) {
    const print = /^\.(.+)\.label$/.exec(name)?.[1];
    if (print && keep(print) && !left.has(print)) {
      await unlink(join(dir, name)).catch(() => {});
      labels.delete(join(dir, name));
    }
  }
  return cleared;
}

/**
 * Clears every officer's prints older than DAYS days, and the removed
 * prints removed longer ago than that; said in the log, officer by officer.
 * @param {string} data the data folder @param {number} days @param {number} [now]
 */
export async function clearOldPrints(data, days, now = Date.now()) {
  const cutoff = now - days * 24 * 3600 * 1000;
  const officers = await readdir(join(data, "home")).catch(() => []);
  for (const officer of officers.sort()) {
    const dir = join(data, "home", officer, "prints");
    const prints = await clearOld(dir, (n) => printNamePattern.test(n), cutoff);
    const removed = await clearOld(join(dir, removedPrints), (n) => n.endsWith(".pdf"), cutoff);
    if (prints || removed) logEvent("prints cleared", { officer, prints, removed, days });
  }
}
