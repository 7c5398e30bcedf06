// The officer's worksheets over HTTP: the rows of the route table for the
// page's Worksheets panel (the list, the downloads, uploads, removed
// worksheets and their restore) and for an office manager's read-only view
// of every officer's. Each route works in the caller's own folder only,
// named by the login; a manager's routes name the officer, who must be one
// of the office's. Worksheet names from a request are only ever looked up
// in the folder's listing (worksheets.js). Every request that changes
// something must carry the server's own Origin, and every download a
// manager makes is logged.

import { writeHead, sendText } from "./router.js";
import { WorksheetError, maxJsonBytes } from "./worksheets.js";
import { ensureHome, homeOf } from "./officer_home.js";
import { validUserName } from "./options.js";
import { logEvent } from "./log.js";

/**
 * @typedef {import("./router.js").Call} Call
 * @typedef {import("./router.js").Route} Route
 * @typedef {import("./worksheets.js").Worksheets} Worksheets
 * @typedef {object} WorksheetParts what the worksheets' routes need of the server
 * @property {Pick<Worksheets, "list" | "download" | "csv" | "upload" | "remove" | "removed" |
 *   "restore" | "office" | "officeCsv">} store the worksheets of the officers' folders
 * @property {() => Promise<string[]>} officers the office's officers, in order: the users
 *   file's and every one with a folder
 * @property {number} keepRemovedMs how long removed worksheets are kept
 */

/** The names of a CSV of chosen worksheets: a few hundred bytes each at most. */
const chosenBodyLimit = 1024 * 1024;
// A JSON export may hold up to 1 MiB: one byte more is let in, for the
// refusal to say the rule; beyond, the router answers 413 by itself.
const uploadBodyLimit = maxJsonBytes + 1;
const dayMs = 24 * 3600 * 1000;

/** @type {Record<import("./worksheets.js").ErrorKind, number>} */
const statuses = {
  "not found": 404,
  "bad name": 400,
  "too large": 413,
  refused: 422,
  taken: 409,
  failed: 500,
};

/** The kinds a worksheet is downloaded as, by whom. */
const officerKinds = ["kvr", "json", "pdf"];
// A manager reads: the figures and the pages, never the file to take.
const managerKinds = ["json", "pdf"];

/** @param {Call} c */
function callerOf(c) {
  return /** @type {import("./logins.js").Login} */ (c.login);
}

/**
 * A refusal as the page shows it.
 * @param {Call} c @param {number} status @param {import("../protocol.js").WorksheetRefusal} refusal
 */
function sendRefusal(c, status, refusal) {
  writeHead(c, status, { type: "application/json", cache: "no-store" });
  c.res.end(JSON.stringify(refusal));
}

/** @param {Call} c @param {unknown} value @param {number} [status] */
function sendAnswer(c, value, status = 200) {
  writeHead(c, status, { type: "application/json", cache: "no-store" });
  c.res.end(JSON.stringify(value));
}

/**
 * The worksheet call's answer, or its refusal when it failed as a
 * worksheet call does (anything else is the router's 500).
 * @template T @param {Call} c @param {string} what for the log
 * @param {() => Promise<T>} work @param {(value: T) => void} answer
 */
async function answering(c, what, work, answer) {
  let value;
  try {
    value = await work();
  } catch (e) {
    if (!(e instanceof WorksheetError)) throw e;
    if (e.kind === "failed")
      logEvent("worksheet failed", { officer: callerOf(c).officer, what, error: e.message });
    return sendRefusal(c, statuses[e.kind], { kind: e.kind, message: e.message, ...e.more });
  }
  answer(value);
}

/**
 * Content-Disposition for a download: the worksheet's own name (RFC 6266:
 * an ASCII stand-in, and the name itself in UTF-8).
 * @param {string} fileName
 */
export function attachment(fileName) {
  const ascii = fileName.replace(/[^\x20-\x7e]|["\\%]/g, "_");
  const exact = encodeURIComponent(fileName).replace(
    /['()*]/g,
    (ch) => `%${ch.charCodeAt(0).toString(16).toUpperCase()}`,
  );
  return `attachment; filename="${ascii}"; filename*=UTF-8''${exact}`;
}

/**
 * A file as a download: never kept by a shared cache.
 * @param {Call} c @param {import("./worksheets.js").Download} d @param {Record<string, string>} [more]
 */
function sendDownload(c, d, more = {}) {
  writeHead(c, 200, {
    type: d.type,
    cache: "private, no-store",
    more: { "Content-Length": d.body.length, "Content-Disposition": attachment(d.fileName), ...more },
  });
  c.res.end(d.body);
}

/**
 * A CSV, with the count of the worksheets the program could not read and
 * that are left out of it (the list marks them).
 * @param {Call} c @param {import("./worksheets.js").Download & {problems: unknown[]}} d
 */
function sendCsv(c, d) {
  sendDownload(c, d, { "Kavorin-Left-Out": String(d.problems.length) });
}

/**
 * The rows of the route table.
 * @param {string} data the data folder @param {WorksheetParts} w
 * @returns {Route[]}
 */
export function worksheetRoutes(data, w) {
  const home = (/** @type {Call} */ c) => homeOf(data, callerOf(c).officer);
  return [
    {
      methods: ["GET"],
      path: "/worksheets",
      who: "officer",
      origin: false,
      handler: (c) =>
        answering(
          c,
          "list",
          () => w.store.list(home(c)),
          (worksheets) => {
            const { officer, role } = callerOf(c);
            /** @type {import("../protocol.js").WorksheetList} */
            const list = { officer, role, worksheets };
            sendAnswer(c, list);
          },
        ),
    },
    {
      methods: ["GET"],
      path: "/worksheets/removed",
      who: "officer",
      origin: false,
      handler: (c) =>
        answering(
          c,
          "removed list",
          () => w.store.removed(home(c)),
          (removed) => {
            /** @type {import("../protocol.js").RemovedList} */
            const list = { keptDays: Math.round((w.keepRemovedMs / dayMs) * 10) / 10, removed };
            sendAnswer(c, list);
          },
        ),
    },
    {
      methods: ["GET"],
      path: "/worksheets.csv",
      who: "officer",
      origin: false,
      handler: (c) =>
        answering(
          c,
          "CSV",
          () => w.store.csv(home(c)),
          (d) => sendCsv(c, d),
        ),
    },
    {
      methods: ["POST"],
      path: "/worksheets.csv",
      who: "officer",
      origin: "own",
      what: "CSV of worksheets",
      body: chosenBodyLimit,
      handler: (c) => {
        const names = chosenNames(c.body);
        if (!names)
          return sendRefusal(c, 400, {
            kind: "bad request",
            message: 'the worksheets are named as {"names": ["NAME", ...]}',
          });
        return answering(
          c,
          "CSV",
          () => w.store.csv(home(c), names),
          (d) => sendCsv(c, d),
        );
      },
    },
    {
      methods: ["GET"],
      path: "/worksheets/:name/:kind",
      who: "officer",
      origin: false,
      handler: (c) => {
        const { name = "", kind = "" } = c.params;
        if (!officerKinds.includes(kind)) return sendText(c, 404, "Not found");
        return answering(
          c,
          `download ${kind}`,
          () => w.store.download(home(c), name, /** @type {"kvr" | "json" | "pdf"} */ (kind)),
          (d) => sendDownload(c, d),
        );
      },
    },
    {
      methods: ["POST"],
      path: "/worksheets",
      who: "officer",
      origin: "own",
      what: "upload",
      body: uploadBodyLimit,
      handler: (c) => upload(data, w, c),
    },
    {
      methods: ["DELETE"],
      path: "/worksheets/:name",
      who: "officer",
      origin: "own",
      what: "removal",
      handler: (c) =>
        answering(
          c,
          "remove",
          () => w.store.remove(home(c), c.params.name ?? ""),
          (removed) => {
            logEvent("worksheet removed", { officer: callerOf(c).officer, worksheet: removed.name });
            sendAnswer(c, removed);
          },
        ),
    },
    {
      methods: ["POST"],
      path: "/worksheets/removed/:id/restore",
      who: "officer",
      origin: "own",
      what: "restore",
      handler: (c) =>
        answering(
          c,
          "restore",
          () => w.store.restore(home(c), c.params.id ?? ""),
          (kept) => {
            logEvent("worksheet restored", { officer: callerOf(c).officer, worksheet: kept.name });
            /** @type {import("../protocol.js").Kept} */
            const answer = kept;
            sendAnswer(c, answer);
          },
        ),
    },
    {
      methods: ["GET"],
      path: "/office",
      who: "manager",
      origin: false,
      handler: async (c) => {
        const officers = await w.officers();
        return answering(
          c,
          "office list",
          () => w.store.office(data, officers),
          (list) => {
            /** @type {import("../protocol.js").OfficeList} */
            const answer = { officers: list };
            sendAnswer(c, answer);
          },
        );
      },
    },
    {
      methods: ["GET"],
      path: "/office.csv",
      who: "manager",
      origin: false,
      handler: async (c) => {
        const officers = await w.officers();
        return answering(
          c,
          "office CSV",
          () => w.store.officeCsv(data, officers),
          (d) => {
            logEvent("manager download", {
              manager: callerOf(c).officer,
              officer: "every officer",
              worksheet: "every worksheet",
              file: d.fileName,
            });
            sendCsv(c, d);
          },
        );
      },
    },
    {
      methods: ["GET"],
      path: "/office/:officer/:name/:kind",
      who: "manager",
      origin: false,
      handler: async (c) => {
        const { officer = "", name = "", kind = "" } = c.params;
        // Only an officer of the office, and so a folder of DIR/home.
        if (
          !managerKinds.includes(kind) ||
          !validUserName(officer) ||
          !(await w.officers()).includes(officer)
        )
          return sendText(c, 404, "Not found");
        return answering(
          c,
          `manager download ${kind}`,
          () => w.store.download(homeOf(data, officer), name, /** @type {"json" | "pdf"} */ (kind)),
          (d) => {
            logEvent("manager download", {
              manager: callerOf(c).officer,
              officer,
              worksheet: name,
              file: d.fileName,
            });
            sendDownload(c, d);
          },
        );
      },
    },
  ];
}

/** {"names": [...]} of a CSV of chosen worksheets. @param {Buffer} body @returns {string[] | undefined} */
function chosenNames(body) {
  try {
    const names = JSON.parse(body.toString("utf8"))?.names;
    return Array.isArray(names) && names.every((n) => typeof n === "string") ? names : undefined;
  } catch {
    return undefined;
  }
}

/**
 * POST /worksheets?file=FILE[&answer=keep both|replace]: the body is the
 * file (a .kvr or a .json export), into the caller's own folder.
 * @param {string} data @param {WorksheetParts} w @param {Call} c
 */
async function upload(data, w, c) {
  const { officer } = callerOf(c);
  const fileName = c.query.get("file") ?? "";
  const answer = c.query.get("answer") ?? undefined;
  if (answer !== undefined && answer !== "keep both" && answer !== "replace")
    return sendRefusal(c, 400, {
      kind: "bad request",
      message: `'${answer}' is no answer: "keep both" or "replace"`,
    });
  let home;
  try {
    // The folder of a new officer, as a session would make it.
    home = await ensureHome(data, officer);
  } catch (e) {
    logEvent("worksheet failed", {
      officer,
      what: "upload",
      error: String(/** @type {Error} */ (e)?.message),
    });
    return sendRefusal(c, 500, {
      kind: "failed",
      message: "Your folder on the server cannot be made: the office finds why in the server's log.",
    });
  }
  return answering(
    c,
    "upload",
    () => w.store.upload(home, { fileName, bytes: c.body, answer }),
    (kept) => {
      logEvent("worksheet uploaded", {
        officer,
        worksheet: kept.name,
        replaced: kept.replaced.length ? kept.replaced.map((r) => r.file).join(",") : undefined,
      });
      /** @type {import("../protocol.js").Kept} */
      const answerBody = kept;
      sendAnswer(c, answerBody, 201);
    },
  );
}
