// The worksheets of an officer's folder as the page offers them: the list
// with each one's figures, its downloads (the file, its JSON, its pages as a
// PDF, a CSV of several), uploads, and removed worksheets kept for a while in
// removed/ before they go. Every figure comes from the program itself
// (kavorin --export, confined like a session), kept by each file's size,
// time and inode so that a list once read costs one pass over the folder.
//
// Names from a request are only ever compared with the folder's listing;
// the paths used are those of the entries found. Each call's fault (a full
// disk, a damaged file) is its own error and leaves everything else as it was.

import { watch as watchFolder, constants as fsConstants } from "node:fs";
import {
  link,
  lstat,
  mkdir,
  mkdtemp,
  open,
  readdir,
  readFile,
  rename,
  rm,
  rmdir,
  unlink,
} from "node:fs/promises";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { runConfined } from "./confined_run.js";
import { replaceFile } from "./safe_write.js";
import { homeOf } from "./officer_home.js";
import {
  entryName,
  foldName,
  isWorksheetFile,
  nameProblem,
  sameName,
  worksheetName,
} from "./worksheet_names.js";

// The largest worksheet file the program writes is well under 70 kB (two
// texts of at most 32767 bytes and 72 numbers); the program reads at most
// 1 MiB of JSON.
export const maxWorksheetBytes = 128 * 1024;
export const maxJsonBytes = 1024 * 1024;
export const removedFolder = "removed";
export const defaultKeepRemovedMs = 30 * 24 * 3600 * 1000;
// Uploads and prints are made in a folder of their own inside the officer's
// folder (the same disk, so the finished file is linked into place), which
// the list does not show and which the program's file menu does not reach.
const workFolder = ".kavorin-web";
const leftoverWorkMs = 3600 * 1000;
// A CSV run over at most this many worksheets: several runs at once on a
// folder read for the first time.
const batchSize = 250;
const changeDelayMs = 100;
const pollMs = 500;

/**
 * @typedef {"not found" | "bad name" | "too large" | "refused" | "taken" | "failed"} ErrorKind
 * not found: no such worksheet; bad name: a name the program could not open;
 * too large: over the upload caps; refused: the program refused the upload
 * (its message); taken: the name is taken and no answer was given; failed:
 * the system or the program failed (a full disk, a program that did not run)
 */

export class WorksheetError extends Error {
  /**
   * @param {ErrorKind} kind @param {string} message as the officer may read it
   * @param {{name?: string, taken?: string[], freeName?: string}} [more]
   */
  constructor(kind, message, more = {}) {
    super(message);
    this.kind = kind;
    this.name = "WorksheetError";
    /** the name asked for, the files that hold it, the next free name (taken) */
    this.more = more;
  }
}

/**
 * @typedef {object} Worksheet
 * @property {string} name the name the program opens it by (the file without .kvr)
 * @property {string} file the file in the officer's folder
 * @property {string} client the client's name
 * @property {number | null} loanAmount
 * @property {number | null} salePrice
 * @property {number | null} mortgageRatio
 * @property {number | null} totalRatio
 * @property {boolean} mortgageRatioOver over its limit (it blinks on the screen)
 * @property {boolean} totalRatioOver
 * @property {number} savedAt the file's modification time, ms since 1970
 * @property {number} size in bytes
 * @property {string} [problem] the program's message when it cannot read it
 */

/**
 * @typedef {object} RemovedWorksheet
 * @property {string} id its place among the removed worksheets
 * @property {string} name the name it had
 * @property {string} file
 * @property {number} removedAt ms since 1970
 */

/** @typedef {{fileName: string, type: string, body: Buffer}} Download */

/**
 * An entry of a folder: its name as the program reads it, and the path of
 * the entry itself (its bytes as they are on the disk).
 * @typedef {{file: string, path: Buffer}} Entry
 */

/**
 * @typedef {object} Row a worksheet's CSV row as the program wrote it
 * @property {string} key the file's size, time and inode when it was read
 * @property {string | undefined} record the row's text, without its line end
 * @property {Worksheet} item
 */

/** @param {string} dir @returns {Promise<Entry[]>} */
async function entriesOf(dir) {
  const prefix = Buffer.from(`${dir}/`);
  const names = /** @type {Buffer[]} */ (await readdir(dir, { encoding: "buffer" }));
  return names.map((raw) => ({ file: entryName(raw), path: Buffer.concat([prefix, raw]) }));
}

/** @param {import("node:fs").BigIntStats} s */
const fileKey = (s) => `${s.size}:${s.mtimeNs}:${s.ino}`;

/**
 * The system's failure in words an officer may read (never a path).
 * @param {string} what @param {unknown} e
 */
function failure(what, e) {
  const code = /** @type {NodeJS.ErrnoException} */ (e)?.code;
  /** @type {Record<string, string>} */
  const reasons = {
    ENOSPC: "no space left on the disk",
    EDQUOT: "the disk quota is used up",
    EROFS: "the disk is read-only",
    EACCES: "permission denied",
    EPERM: "permission denied",
    EIO: "an input/output error",
    ENAMETOOLONG: "the name is too long",
    EMLINK: "too many links",
  };
  return new WorksheetError("failed", `${what}: ${(code && reasons[code]) ?? "the system failed"}`);
}

/** @param {Buffer | string} dir */
async function syncFolder(dir) {
  const handle = await open(dir, "r");
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

/**
 * The records of the program's CSV: each with its text and its fields
 * (a quoted field may hold commas and line ends).
 * @param {string} text @returns {{record: string, fields: string[]}[]}
 */
export function csvRecords(text) {
  /** @type {{record: string, fields: string[]}[]} */
  const records = [];
  let start = 0;
  let i = 0;
  /** @type {string[]} */
  let fields = [];
  let field = "";
  let quoted = false;
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c === '"') quoted = false;
      else field += c;
      ++i;
    } else if (c === '"') {
      quoted = true;
      ++i;
    } else if (c === ",") {
      fields.push(field);
      field = "";
      ++i;
    } else if (c === "\n") {
      fields.push(field);
      records.push({ record: text.slice(start, i), fields });
      fields = [];
      field = "";
      start = ++i;
    } else {
      field += c;
      ++i;
    }
  }
  if (start < text.length) {
    fields.push(field);
    records.push({ record: text.slice(start), fields });
  }
  return records;
}

/** A CSV field as the program writes one. @param {string} text */
function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/**
 * A name as the program's messages show it: control characters as \xNN.
 * @param {string} name
 */
function shownSafely(name) {
  return name.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) =>
    [...Buffer.from(c)].map((b) => `\\x${b.toString(16).toUpperCase().padStart(2, "0")}`).join(""),
  );
}

/** @param {string | undefined} text */
function figure(text) {
  return text === undefined || text === "" ? null : Number(text);
}

export class Worksheets {
  /** @type {Map<string, {rows: Map<string, Row>, settings: string}>} */
  #folders = new Map();
  /** @type {Map<string, Promise<unknown>>} */
  #queues = new Map();
  /**
   * @type {Map<string, {listeners: Set<() => void>, timer?: NodeJS.Timeout,
   *   stop: () => void}>}
   */
  #watches = new Map();
  /** @type {string | undefined} the CSV header, from the program's first run */
  #header;

  /**
   * @param {{program: string, sandbox?: boolean, timeoutMs?: number}} o program: an
   *   absolute path; sandbox: in bubblewrap (the default)
   */
  constructor(o) {
    this.program = o.program;
    this.sandbox = o.sandbox ?? true;
    this.timeoutMs = o.timeoutMs;
  }

  /**
   * One change at a time per folder, in the order asked.
   * @template T @param {string} home @param {() => Promise<T>} work @returns {Promise<T>}
   */
  #serial(home, work) {
    const before = this.#queues.get(home) ?? Promise.resolve();
    const result = before.then(work, work);
    const settled = result.then(
      () => {},
      () => {},
    );
    this.#queues.set(home, settled);
    void settled.then(() => {
      if (this.#queues.get(home) === settled) this.#queues.delete(home);
    });
    return result;
  }

  /** @param {string} home @param {string[]} args @param {number} [maxOutputBytes] */
  #run(home, args, maxOutputBytes) {
    return runConfined({
      program: this.program,
      home,
      args,
      sandbox: this.sandbox,
      timeoutMs: this.timeoutMs,
      maxOutputBytes,
    });
  }

  /** A folder of this call's own inside the officer's folder. @param {string} home */
  async #workDir(home) {
    const base = join(home, workFolder);
    await mkdir(base, { recursive: true, mode: 0o700 });
    return mkdtemp(join(base, "w-"));
  }

  // ---- the list ----------------------------------------------------------

  /**
   * The worksheets of the folder, the last saved first.
   * @param {string} home the officer's folder
   * @returns {Promise<Worksheet[]>}
   */
  list(home) {
    return this.#serial(home, async () => (await this.#rows(home)).map((r) => r.item));
  }

  /**
   * Each worksheet's row, read again where the file or kavorin.ini changed.
   * @param {string} home @returns {Promise<Row[]>}
   */
  async #rows(home) {
    let entries;
    try {
      entries = await entriesOf(home);
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT") return [];
      throw failure("the worksheets cannot be listed", e);
    }
    /** @type {{entry: Entry, stat: import("node:fs").BigIntStats}[]} */
    const files = [];
    /** @type {Entry[]} */
    const settingsFiles = [];
    await Promise.all(
      entries.map(async (entry) => {
        const isSettings = sameName(entry.file, "kavorin.ini");
        if (!isSettings && !isWorksheetFile(entry.file)) return;
        let stat;
        try {
          stat = await lstat(entry.path, { bigint: true });
        } catch {
          return; // gone meanwhile
        }
        if (!stat.isFile()) return;
        if (isSettings) settingsFiles.push(entry);
        else files.push({ entry, stat });
      }),
    );
    // The ratio limits come from kavorin.ini: a change there changes every
    // worksheet's alerts. The program reads the exact name, or else the
    // first spelling in byte order.
    settingsFiles.sort((a, b) => Buffer.compare(a.path, b.path));
    const settingsFile = settingsFiles.find((e) => e.file === "kavorin.ini") ?? settingsFiles[0];
    const settings = settingsFile
      ? await lstat(settingsFile.path, { bigint: true }).then(fileKey, () => "")
      : "";
    let folder = this.#folders.get(home);
    if (!folder || folder.settings !== settings) {
      folder = { rows: new Map(), settings };
      this.#folders.set(home, folder);
    }
    const known = folder.rows;
    const stale = files.filter(({ entry, stat }) => known.get(entry.file)?.key !== fileKey(stat));
    const read = await this.#read(home, stale);
    const present = new Set(files.map((f) => f.entry.file));
    for (const file of known.keys()) if (!present.has(file)) known.delete(file);
    for (const row of read) if (row.key) known.set(row.item.file, row);
    /** @type {Row[]} */
    const rows = [];
    for (const { entry } of files) {
      const row = known.get(entry.file) ?? read.find((r) => r.item.file === entry.file);
      if (row) rows.push(row);
    }
    return rows.sort((a, b) => b.item.savedAt - a.item.savedAt || (a.item.file < b.item.file ? -1 : 1));
  }

  /**
   * The program's CSV of these files, in batches run side by side.
   * @param {string} home @param {{entry: Entry, stat: import("node:fs").BigIntStats}[]} files
   * @returns {Promise<Row[]>} a row for each (with a problem where it could not be read;
   *   one whose run failed as a whole has neither record nor a kept problem)
   */
  async #read(home, files) {
    /** @type {(typeof files)[]} */
    const batches = [];
    for (let i = 0; i < files.length; i += batchSize) batches.push(files.slice(i, i + batchSize));
    const results = await Promise.all(batches.map((batch) => this.#readBatch(home, batch)));
    return results.flat();
  }

  /** @param {string} home @param {{entry: Entry, stat: import("node:fs").BigIntStats}[]} batch */
  async #readBatch(home, batch) {
    const bytes = batch.reduce((sum, f) => sum + Number(f.stat.size), 0);
    const names = batch.map((f) => f.entry.file);
    // A row is at most a few times its file (texts become UTF-8, figures are added).
    const r = await this.#run(
      home,
      ["--export", "--format", "csv", "--", ...names],
      4 * bytes + 4096 * batch.length + 65536,
    );
    const records = csvRecords(r.stdout.toString("utf8"));
    const header = records[0];
    /** @type {Map<string, {record: string, fields: string[]}>} */
    const byFile = new Map();
    /** @type {string[]} */
    let columns = [];
    if (header && header.fields[0] === "file") {
      this.#header = header.record;
      columns = header.fields;
      for (const rec of records.slice(1)) byFile.set(rec.fields[0] ?? "", rec);
    }
    const column = (/** @type {string[]} */ fields, /** @type {string} */ key) => {
      const at = columns.indexOf(key);
      return at < 0 ? undefined : fields[at];
    };
    // The program ran through the list (status 1 when it left some out):
    // what it left out has its own message; a run cut short or that could
    // not start says why once, and nothing of it is kept.
    const ranThrough = columns.length > 0 && (r.status === 0 || r.status === 1);
    const messages = r.stderr.split("\n");
    return batch.map(({ entry, stat }) => {
      const rec = byFile.get(entry.file);
      const f = rec?.fields ?? [];
      /** @type {Worksheet} */
      const item = {
        name: worksheetName(entry.file),
        file: entry.file,
        client: column(f, "name") ?? "",
        loanAmount: figure(column(f, "derived.loan_amount")),
        salePrice: figure(column(f, "derived.sale_price")),
        mortgageRatio: figure(column(f, "derived.mortgage_ratio")),
        totalRatio: figure(column(f, "derived.total_ratio")),
        mortgageRatioOver: column(f, "derived.mortgage_ratio_alert") === "true",
        totalRatioOver: column(f, "derived.total_ratio_alert") === "true",
        savedAt: Number(stat.mtimeNs / 1_000_000n),
        size: Number(stat.size),
      };
      if (!rec) {
        if (!ranThrough) return { key: "", record: undefined, item: { ...item, problem: r.problem } };
        const own = messages.filter((m) => m.startsWith(`kavorin: ${shownSafely(entry.file)}: `));
        item.problem = own.length > 0 ? own.join("\n") : "kavorin left it out of the export";
      }
      return { key: fileKey(stat), record: rec?.record, item };
    });
  }

  /**
   * The worksheet of that name (the name it is opened by, without .kvr), as
   * the program would find it: that exact spelling, else the first that
   * differs only in case.
   * @param {string} home @param {string} name @returns {Promise<Entry>}
   */
  async #find(home, name) {
    /** @type {Entry[]} */
    let entries;
    try {
      entries = await entriesOf(home);
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT") entries = [];
      else throw failure("the worksheets cannot be listed", e);
    }
    const wanted = `${name}.kvr`;
    const worksheets = entries
      .filter((e) => isWorksheetFile(e.file))
      .sort((a, b) => Buffer.compare(a.path, b.path));
    const found =
      worksheets.find((e) => e.file === wanted) ?? worksheets.find((e) => sameName(e.file, wanted));
    if (
      found &&
      (await lstat(found.path).then(
        (s) => s.isFile(),
        () => false,
      ))
    )
      return found;
    throw new WorksheetError("not found", `${JSON.stringify(name)}: no such worksheet`, { name });
  }

  /**
   * The file of the worksheet of that name, as the program would find it
   * (for a session that opens it).
   * @param {string} home @param {string} name @returns {Promise<string>}
   * @throws {WorksheetError} not found
   */
  async fileOf(home, name) {
    return (await this.#find(home, name)).file;
  }

  // ---- downloads ---------------------------------------------------------

  /**
   * A worksheet as the officer downloads it: the file as it is, its JSON
   * (kavorin --export) or its three pages as a PDF (kavorin --print).
   * @param {string} home @param {string} name @param {"kvr" | "json" | "pdf"} kind
   * @returns {Promise<Download>}
   */
  async download(home, name, kind) {
    const entry = await this.#find(home, name);
    const base = worksheetName(entry.file);
    if (kind === "kvr") {
      let handle;
      try {
        // The entry itself, never what a link put in its place points to.
        handle = await open(entry.path, fsConstants.O_RDONLY | fsConstants.O_NOFOLLOW);
        if (!(await handle.stat()).isFile())
          throw new WorksheetError("not found", `${entry.file}: not a file`);
        return { fileName: entry.file, type: "application/octet-stream", body: await handle.readFile() };
      } catch (e) {
        if (e instanceof WorksheetError) throw e;
        if (
          /** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT" ||
          /** @type {NodeJS.ErrnoException} */ (e).code === "ELOOP"
        )
          throw new WorksheetError("not found", `${JSON.stringify(name)}: no such worksheet`, { name });
        throw failure(`${entry.file} cannot be read`, e);
      } finally {
        await handle?.close();
      }
    }
    if (kind === "json") {
      const r = await this.#run(home, ["--export", "--", entry.file]);
      if (!r.ok) throw new WorksheetError("failed", r.problem ?? "kavorin --export failed", { name });
      return { fileName: `${base}.json`, type: "application/json", body: r.stdout };
    }
    let work;
    try {
      work = await this.#workDir(home);
      const pdf = `${workFolder}/${work.slice(work.lastIndexOf("/") + 1)}/print.pdf`;
      const r = await this.#run(home, [`--print=${entry.file}`, "--printer", `pdf:${pdf}`]);
      if (!r.ok) throw new WorksheetError("failed", r.problem ?? "kavorin --print failed", { name });
      return {
        fileName: `${base}.pdf`,
        type: "application/pdf",
        body: await readFile(join(work, "print.pdf")),
      };
    } catch (e) {
      if (e instanceof WorksheetError) throw e;
      throw failure(`the pages of ${entry.file} cannot be made`, e);
    } finally {
      if (work) await rm(work, { recursive: true, force: true }).catch(() => {});
    }
  }

  /**
   * The program's CSV of the named worksheets, or of all of them: one header,
   * a row each (those it cannot read are left out and named in problems).
   * @param {string} home @param {string[]} [names]
   * @returns {Promise<Download & {problems: {name: string, problem: string}[]}>}
   */
  async csv(home, names) {
    const { header, rows } = await this.#chosenRows(home, names);
    const body =
      [header, ...rows.filter((r) => r.record !== undefined).map((r) => r.record)].join("\n") + "\n";
    return {
      fileName: "worksheets.csv",
      type: "text/csv; charset=utf-8",
      body: Buffer.from(body),
      problems: rows
        .filter((r) => r.record === undefined)
        .map((r) => ({ name: r.item.name, problem: r.item.problem ?? "" })),
    };
  }

  /**
   * The CSV header and the rows of the named worksheets (all, by file name,
   * when none are named).
   * @param {string} home @param {string[]} [names]
   */
  async #chosenRows(home, names) {
    const rows = await this.#serial(home, () => this.#rows(home));
    let chosen;
    if (names) {
      chosen = [];
      for (const name of names) {
        const entry = await this.#find(home, name);
        const row = rows.find((r) => r.item.file === entry.file);
        if (!row)
          throw new WorksheetError("not found", `${JSON.stringify(name)}: no such worksheet`, { name });
        chosen.push(row);
      }
    } else {
      chosen = [...rows].sort((a, b) => (a.item.file < b.item.file ? -1 : a.item.file > b.item.file ? 1 : 0));
    }
    return { header: await this.#csvHeader(), rows: chosen };
  }

  /** The program's CSV header, also where no worksheet has been read yet. */
  async #csvHeader() {
    if (this.#header) return this.#header;
    let work;
    try {
      work = await mkdtemp(join(tmpdir(), "kavorin-web-"));
      // An export of nothing that is there still writes its header.
      const r = await this.#run(work, ["--export", "--format", "csv", "--", "none.kvr"]);
      const header = csvRecords(r.stdout.toString("utf8"))[0];
      if (!header || header.fields[0] !== "file")
        throw new WorksheetError("failed", r.problem ?? "kavorin --export wrote no CSV header");
      this.#header = header.record;
      return this.#header;
    } catch (e) {
      if (e instanceof WorksheetError) throw e;
      throw failure("the CSV cannot be made", e);
    } finally {
      if (work) await rm(work, { recursive: true, force: true }).catch(() => {});
    }
  }

  // ---- uploads -----------------------------------------------------------

  /**
   * Takes a worksheet into the officer's folder: a .kvr that the program
   * reads cleanly, or a .json export that the program imports. A name that
   * is taken (in any case) is never replaced silently: without an answer the
   * upload is refused as "taken"; "keep both" gives it the next free
   * NAME-2, NAME-3 ...; "replace" moves the worksheet there to the removed
   * ones first.
   * @param {string} home
   * @param {{fileName: string, bytes: Uint8Array, answer?: "keep both" | "replace"}} upload
   * @returns {Promise<{name: string, file: string, replaced: RemovedWorksheet[]}>}
   */
  async upload(home, upload) {
    const { fileName, bytes } = upload;
    const kind = /\.kvr$/i.test(fileName) ? "kvr" : /\.json$/i.test(fileName) ? "json" : undefined;
    if (!kind)
      throw new WorksheetError(
        "bad name",
        `${JSON.stringify(fileName)}: a worksheet (.kvr) or its JSON export (.json) can be uploaded`,
      );
    const name = fileName.replace(/\.(kvr|json)$/i, "");
    const problem = nameProblem(name);
    if (problem) throw new WorksheetError("bad name", problem, { name });
    const cap = kind === "kvr" ? maxWorksheetBytes : maxJsonBytes;
    if (bytes.length > cap)
      throw new WorksheetError(
        "too large",
        kind === "kvr"
          ? `${fileName}: larger than any worksheet the program writes (at most ${cap / 1024} KiB are taken)`
          : `${fileName}: holds more than 1 MiB, and a worksheet's JSON is under 10 kB`,
        { name },
      );
    return this.#serial(home, async () => {
      const taken = await this.#taken(home, `${name}.kvr`);
      if (taken.length > 0 && !upload.answer)
        throw new WorksheetError("taken", `${JSON.stringify(name)}: a worksheet of that name is there`, {
          name,
          taken: taken.map((e) => e.file),
          freeName: await this.#freeName(home, name),
        });
      let work;
      try {
        try {
          work = await this.#workDir(home);
        } catch (e) {
          throw failure(`${fileName} cannot be taken`, e);
        }
        const staged = await this.#stage(work, kind, fileName, name, bytes);
        /** @type {RemovedWorksheet[]} */
        const replaced = [];
        let target = `${name}.kvr`;
        if (taken.length > 0 && upload.answer === "keep both") {
          target = `${await this.#freeName(home, name)}.kvr`;
        } else if (taken.length > 0) {
          for (const entry of taken) {
            const lstatResult = await lstat(entry.path).catch(() => undefined);
            if (!lstatResult?.isFile())
              throw new WorksheetError(
                "refused",
                `${entry.file} cannot be replaced: it is not a worksheet file`,
                {
                  name,
                  taken: [entry.file],
                },
              );
          }
          // The program keeps the spelling that is there.
          target = (taken.find((e) => e.file === `${name}.kvr`) ?? taken[0])?.file ?? target;
          for (const entry of taken) replaced.push(await this.#moveToRemoved(home, entry));
        }
        try {
          await this.#place(home, staged, target);
        } catch (e) {
          // Nothing half done: what was moved aside comes back.
          for (const r of replaced) await this.#restoreTo(home, r.id, r.file).catch(() => {});
          if (e instanceof WorksheetError) throw e;
          throw failure(`${fileName} cannot be kept`, e);
        }
        this.#changed(home);
        return { name: worksheetName(target), file: target, replaced };
      } finally {
        if (work) await rm(work, { recursive: true, force: true }).catch(() => {});
      }
    });
  }

  /**
   * The upload as a worksheet file in WORK, as the program checked or
   * wrote it.
   * @param {string} work @param {"kvr" | "json"} kind @param {string} fileName
   * @param {string} name @param {Uint8Array} bytes @returns {Promise<string>} its path
   */
  async #stage(work, kind, fileName, name, bytes) {
    // The program sees only this folder: its messages name the upload as
    // the officer named it.
    const given = kind === "kvr" ? `${name}.kvr` : fileName;
    try {
      await replaceFile(join(work, given), bytes, 0o644);
    } catch (e) {
      throw failure(`${fileName} cannot be taken`, e);
    }
    const r =
      kind === "kvr"
        ? await this.#run(work, ["--export", "--", given], 4 * bytes.length + 65536)
        : // NAME.kvr, so that a name that ends in .kvr itself keeps it.
          await this.#run(work, [`--import=${given}`, `--output=${name}.kvr`]);
    if (!r.ok) {
      // The program's own word on the file, or why it did not run.
      const kindOfFault = r.detail || r.status === null || r.status > 1 ? "failed" : "refused";
      throw new WorksheetError(kindOfFault, r.problem ?? "kavorin refused it", { name });
    }
    return join(work, `${name}.kvr`);
  }

  /**
   * Links the finished file into the folder under TARGET, which it never
   * replaces, and makes that last.
   * @param {string} home @param {string} staged @param {string} target
   */
  async #place(home, staged, target) {
    if ((await this.#taken(home, target)).length > 0)
      throw new WorksheetError(
        "taken",
        `${JSON.stringify(worksheetName(target))}: a worksheet of that name is there`,
        {
          name: worksheetName(target),
        },
      );
    try {
      await link(staged, join(home, target));
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "EEXIST")
        throw new WorksheetError(
          "taken",
          `${JSON.stringify(worksheetName(target))}: a worksheet of that name is there`,
          {
            name: worksheetName(target),
          },
        );
      throw e;
    }
    await syncFolder(home);
  }

  /**
   * The entries whose name is FILE in any case (a worksheet, or anything
   * else standing there, as the program's save would find it).
   * @param {string} home @param {string} file
   */
  async #taken(home, file) {
    const folded = foldName(file);
    return (await entriesOf(home)).filter((e) => foldName(e.file) === folded);
  }

  /**
   * NAME-2, NAME-3 ...: the first that no entry holds in any case.
   * @param {string} home @param {string} name @param {string} [extension]
   */
  async #freeName(home, name, extension = ".kvr") {
    const taken = new Set((await entriesOf(home)).map((e) => foldName(e.file)));
    for (let n = 2; ; ++n) {
      const suffix = `-${n}`;
      let base = name;
      // Shortened where the number would make the file name too long.
      while (base && Buffer.byteLength(base + suffix + extension) > 255)
        base = [...base].slice(0, -1).join("");
      const candidate = base + suffix;
      if (!taken.has(foldName(candidate + extension))) return candidate;
    }
  }

  // ---- removed worksheets ------------------------------------------------

  /**
   * Moves the worksheet into removed/, where the program's file menu does
   * not find it.
   * @param {string} home @param {string} name @returns {Promise<RemovedWorksheet>}
   */
  remove(home, name) {
    return this.#serial(home, async () => {
      const entry = await this.#find(home, name);
      try {
        const removed = await this.#moveToRemoved(home, entry);
        this.#changed(home);
        return removed;
      } catch (e) {
        if (e instanceof WorksheetError) throw e;
        throw failure(`${entry.file} cannot be removed`, e);
      }
    });
  }

  /**
   * removed/TIME (or TIME-N) holds one worksheet, TIME its removal in ms.
   * @param {string} home @param {Entry} entry @returns {Promise<RemovedWorksheet>}
   */
  async #moveToRemoved(home, entry) {
    const removedDir = join(home, removedFolder);
    await mkdir(removedDir, { recursive: true, mode: 0o700 });
    const now = Date.now();
    let id = "";
    for (let n = 1; ; ++n) {
      id = n === 1 ? String(now) : `${now}-${n}`;
      try {
        await mkdir(join(removedDir, id), { mode: 0o700 });
        break;
      } catch (e) {
        if (/** @type {NodeJS.ErrnoException} */ (e).code !== "EEXIST") throw e;
      }
    }
    const raw = entry.path.subarray(entry.path.lastIndexOf(0x2f) + 1);
    try {
      await rename(entry.path, Buffer.concat([Buffer.from(`${removedDir}/${id}/`), raw]));
    } catch (e) {
      await rmdir(join(removedDir, id)).catch(() => {});
      throw e;
    }
    await syncFolder(join(removedDir, id));
    await syncFolder(home);
    return { id, name: worksheetName(entry.file), file: entry.file, removedAt: now };
  }

  /**
   * The removed worksheets, the last removed first.
   * @param {string} home @returns {Promise<RemovedWorksheet[]>}
   */
  async removed(home) {
    /** @type {RemovedWorksheet[]} */
    const out = [];
    let ids;
    try {
      ids = await readdir(join(home, removedFolder));
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT") return [];
      throw failure("the removed worksheets cannot be listed", e);
    }
    for (const id of ids) {
      const m = /^(\d+)(?:-\d+)?$/.exec(id);
      if (!m) continue;
      const inside = await entriesOf(join(home, removedFolder, id)).catch(() => []);
      const entry = inside.find((e) => isWorksheetFile(e.file));
      if (entry) out.push({ id, name: worksheetName(entry.file), file: entry.file, removedAt: Number(m[1]) });
    }
    return out.sort((a, b) => b.removedAt - a.removedAt || (a.id < b.id ? 1 : -1));
  }

  /**
   * Brings a removed worksheet back under its name, or, where that is taken
   * now, the next free NAME-2, NAME-3 ...; nothing is ever replaced.
   * @param {string} home @param {string} id @returns {Promise<{name: string, file: string}>}
   */
  restore(home, id) {
    return this.#serial(home, async () => {
      const r = await this.#restoreTo(home, id);
      this.#changed(home);
      return r;
    });
  }

  /** @param {string} home @param {string} id @param {string} [wanted] the file to come back as */
  async #restoreTo(home, id, wanted) {
    const ids = await readdir(join(home, removedFolder)).catch(() => /** @type {string[]} */ ([]));
    const found = ids.find((i) => i === id && /^\d+(?:-\d+)?$/.test(i));
    const inside = found ? await entriesOf(join(home, removedFolder, found)).catch(() => []) : [];
    const entry = inside.find((e) => isWorksheetFile(e.file));
    if (!found || !entry)
      throw new WorksheetError("not found", `${JSON.stringify(id)}: no such removed worksheet`, { name: id });
    const extension = entry.file.slice(-4);
    let target = wanted ?? entry.file;
    if ((await this.#taken(home, target)).length > 0)
      target = (await this.#freeName(home, worksheetName(entry.file), extension)) + extension;
    try {
      await link(entry.path, join(home, target));
      await syncFolder(home);
      await unlink(entry.path);
      await rmdir(join(home, removedFolder, found)).catch(() => {});
    } catch (e) {
      if (/** @type {NodeJS.ErrnoException} */ (e).code === "EEXIST")
        throw new WorksheetError("taken", `${JSON.stringify(worksheetName(target))}: taken meanwhile`, {
          name: worksheetName(target),
        });
      throw failure(`${entry.file} cannot be restored`, e);
    }
    return { name: worksheetName(target), file: target };
  }

  /**
   * Deletes the removed worksheets older than KEEP (30 days), and what an
   * upload or a print that never finished left in the work folder.
   * @param {string} home @param {{keepMs?: number, now?: number}} [o]
   * @returns {Promise<number>} how many removed worksheets were deleted
   */
  async sweep(home, o = {}) {
    const now = o.now ?? Date.now();
    const keepMs = o.keepMs ?? defaultKeepRemovedMs;
    let deleted = 0;
    for (const r of await this.removed(home).catch(() => [])) {
      if (now - r.removedAt < keepMs) continue;
      await rm(join(home, removedFolder, r.id), { recursive: true, force: true });
      ++deleted;
    }
    const work = join(home, workFolder);
    for (const name of await readdir(work).catch(() => /** @type {string[]} */ ([]))) {
      const s = await lstat(join(work, name)).catch(() => undefined);
      if (s && now - s.mtimeMs > leftoverWorkMs) await rm(join(work, name), { recursive: true, force: true });
    }
    return deleted;
  }

  // ---- changes -----------------------------------------------------------

  /**
   * Calls LISTENER (at most every 100 ms) when the folder's worksheets or
   * its kavorin.ini change: a save in the program, an upload, a removal.
   * Watches the folder; where the system cannot, looks twice a second.
   * @param {string} home @param {() => void} listener @returns {{close: () => void}}
   */
  watch(home, listener) {
    let w = this.#watches.get(home);
    if (!w) {
      const watched = { listeners: /** @type {Set<() => void>} */ (new Set()), stop: () => {} };
      this.#watches.set(home, watched);
      const notify = () => this.#changed(home);
      const poll = () => {
        /** @type {string | undefined} what the folder held at the look before */
        let last;
        const look = async () => {
          const entries = await entriesOf(home).catch(() => []);
          const parts = await Promise.all(
            entries
              .filter((e) => isWorksheetFile(e.file) || sameName(e.file, "kavorin.ini"))
              .map((e) =>
                lstat(e.path, { bigint: true }).then(
                  (s) => `${e.file}:${fileKey(s)}`,
                  () => "",
                ),
              ),
          );
          const now = parts.sort().join("\n");
          // An empty folder (or none yet) too: its first worksheet is a change.
          if (last !== undefined && now !== last) notify();
          last = now;
        };
        void look();
        const timer = setInterval(() => void look(), pollMs);
        timer.unref?.();
        watched.stop = () => clearInterval(timer);
      };
      try {
        const watcher = watchFolder(home, { persistent: false }, (_event, file) => {
          if (!file || isWorksheetFile(String(file)) || sameName(String(file), "kavorin.ini")) notify();
        });
        watcher.on("error", () => {
          watcher.close();
          poll();
        });
        watched.stop = () => watcher.close();
      } catch {
        poll();
      }
      w = watched;
    }
    const watched = w;
    watched.listeners.add(listener);
    return {
      close: () => {
        watched.listeners.delete(listener);
        if (watched.listeners.size > 0) return;
        clearTimeout(watched.timer);
        watched.stop();
        if (this.#watches.get(home) === watched) this.#watches.delete(home);
      },
    };
  }

  /** @param {string} home */
  #changed(home) {
    const w = this.#watches.get(home);
    if (!w || w.timer) return;
    w.timer = setTimeout(() => {
      w.timer = undefined;
      for (const listener of [...w.listeners]) listener();
    }, changeDelayMs);
  }

  // ---- the office --------------------------------------------------------

  /**
   * Every officer's worksheets, for the office's manager: grouped by
   * officer, in the order given. An officer without a folder yet has none.
   * @param {string} data the data folder @param {string[]} officers
   * @returns {Promise<{officer: string, worksheets: Worksheet[]}[]>}
   */
  async office(data, officers) {
    return Promise.all(
      officers.map(async (officer) => ({ officer, worksheets: await this.list(homeOf(data, officer)) })),
    );
  }

  /**
   * The office's CSV: the program's columns after an officer column, a row
   * per worksheet.
   * @param {string} data @param {string[]} officers
   * @returns {Promise<Download & {problems: {officer: string, name: string, problem: string}[]}>}
   */
  async officeCsv(data, officers) {
    const parts = await Promise.all(
      officers.map(async (officer) => ({ officer, ...(await this.#chosenRows(homeOf(data, officer))) })),
    );
    const header = parts[0]?.header ?? (await this.#csvHeader());
    const lines = [`officer,${header}`];
    /** @type {{officer: string, name: string, problem: string}[]} */
    const problems = [];
    for (const { officer, rows } of parts)
      for (const row of rows) {
        if (row.record !== undefined) lines.push(`${csvField(officer)},${row.record}`);
        else problems.push({ officer, name: row.item.name, problem: row.item.problem ?? "" });
      }
    return {
      fileName: "office-worksheets.csv",
      type: "text/csv; charset=utf-8",
      body: Buffer.from(lines.join("\n") + "\n"),
      problems,
    };
  }
}

/**
 * Sweeps every officer's removed worksheets (at start and once a day).
 * @param {Worksheets} worksheets @param {string} data @param {{keepMs?: number, now?: number}} [o]
 * @returns {Promise<number>}
 */
export async function sweepOffice(worksheets, data, o = {}) {
  let deleted = 0;
  for (const officer of await readdir(join(data, "home")).catch(() => /** @type {string[]} */ ([])))
    deleted += await worksheets.sweep(homeOf(data, officer), o).catch(() => 0);
  return deleted;
}

/**
 * Sweeps the office now and then every EVERY (a day) until stopped; SWEPT
 * hears how many removed worksheets each sweep deleted.
 * @param {Worksheets} worksheets @param {string} data
 * @param {{keepMs?: number, everyMs?: number, swept?: (deleted: number) => void}} [o]
 * @returns {{first: Promise<void>, stop: () => void}}
 */
export function scheduleSweeps(worksheets, data, o = {}) {
  const everyMs = o.everyMs ?? 24 * 3600 * 1000;
  /** @type {NodeJS.Timeout | undefined} */
  let timer;
  let stopped = false;
  const sweep = async () => {
    const deleted = await sweepOffice(worksheets, data, { keepMs: o.keepMs });
    o.swept?.(deleted);
    if (stopped) return;
    timer = setTimeout(() => void sweep(), everyMs);
    timer.unref?.();
  };
  return {
    first: sweep(),
    stop: () => {
      stopped = true;
      clearTimeout(timer);
    },
  };
}
