// Every running program of the server: the caps (per officer, in all), the
// end of each logged once, the "kept as kavorin.save.N" notes for an
// officer's next session (rescue_notes.js), and the stop of them all. A session that cannot
// start says why in words the office can act on; nothing of it reaches
// another session.

import { randomBytes } from "node:crypto";
import { accessSync, constants } from "node:fs";
import { join } from "node:path";
import { ProgramSession } from "./program_session.js";
import { ensureHome, homeOf, MissingSettings } from "./officer_home.js";
import { KeptNotes } from "./rescue_notes.js";
import { bwrap } from "./sandbox.js";
import { logEvent } from "./log.js";

/** A session that could not start: what the page says, and what the log says. */
export class SessionFault extends Error {
  /** @param {string} reason for the officer: what the office must fix @param {string} detail */
  constructor(reason, detail) {
    super(detail);
    this.reason = reason;
  }
}

/**
 * What the officer is told of a fault of the server's files.
 * @param {unknown} e @returns {SessionFault}
 */
export function faultOf(e) {
  if (e instanceof SessionFault) return e;
  const err = /** @type {NodeJS.ErrnoException} */ (e);
  const detail = String(err?.message ?? e);
  if (e instanceof MissingSettings)
    return new SessionFault(
      "The office's settings file (kavorin.ini in the server's data folder) is missing: a new officer's session cannot start until the office puts it back.",
      detail,
    );
  switch (err?.code) {
    case "EACCES":
    case "EPERM":
    case "EROFS":
      return new SessionFault(
        "The server may not write in the officers' folders (the data folder is read-only or its permissions are wrong): the session cannot start until the office fixes that.",
        detail,
      );
    case "ENOSPC":
    case "EDQUOT":
      return new SessionFault(
        "The server's disk is full: the session cannot start until the office makes room.",
        detail,
      );
    default:
      return new SessionFault(
        `The session cannot start because of a fault on the server (${err?.code ?? "unknown"}): the office finds it in the server's log.`,
        detail,
      );
  }
}

export class Sessions {
  /**
   * @param {{settings: import("./options.js").Settings, program: string}} o program: the
   *   program's absolute path
   */
  constructor(o) {
    this.settings = o.settings;
    this.program = o.program;
    /** @type {Map<string, ProgramSession>} */
    this.byId = new Map();
    this.kept = new KeptNotes(join(o.settings.data, "kept"));
  }

  /** @param {string} officer */
  ofOfficer(officer) {
    return [...this.byId.values()].filter((s) => s.officer === officer);
  }

  /**
   * What keeps every new session from starting, if anything: the program
   * or bubblewrap gone since the start.
   * @returns {string | undefined}
   */
  missing() {
    const needed = this.settings.noSandbox ? [this.program] : [this.program, bwrap];
    for (const file of needed) {
      try {
        accessSync(file, constants.X_OK);
      } catch {
        return file === bwrap ? "bubblewrap is missing" : "the program kavorin is missing";
      }
    }
    return undefined;
  }

  /**
   * A new session for the officer, or why there can be none (a cap).
   * @param {string} officer @param {string} address @param {string} account the login's
   * @param {string} [worksheet] a file of the officer's folder for the program to open
   *   (the whole file name: NAME alone would be NAME.kvr.kvr's for a NAME that ends in .kvr)
   * @returns {Promise<ProgramSession | string>}
   * @throws {SessionFault} when the server cannot start it
   */
  async start(officer, address, account, worksheet) {
    const { sessionsPerOfficer, maxSessions, data } = this.settings;
    if (this.ofOfficer(officer).length >= sessionsPerOfficer)
      return `You have ${sessionsPerOfficer} sessions running already: end one of them (Q) first.`;
    if (this.byId.size >= maxSessions) return "The server runs as many sessions as it may: try again later.";
    const missing = this.missing();
    if (missing)
      throw new SessionFault(
        missing === "bubblewrap is missing"
          ? "The server cannot confine the program (bubblewrap is not installed any more): no session can start until the office installs it again."
          : "The program is not installed on the server any more: no session can start until the office installs it again.",
        missing,
      );
    let home;
    let session;
    try {
      home = await ensureHome(data, officer);
      session = new ProgramSession({
        id: randomBytes(12).toString("base64url"),
        officer,
        account,
        home,
        program: this.program,
        settings: this.settings,
        args: worksheet === undefined ? undefined : ["--", worksheet],
      });
    } catch (e) {
      throw faultOf(e);
    }
    const id = session.id;
    this.byId.set(id, session);
    logEvent("session start", { officer, address, session: id, pid: session.pid, worksheet });
    session.once("end", (/** @type {import("./program_session.js").SessionEnd} */ end) => {
      this.byId.delete(id);
      const own = end.how === "quit" || end.how === "exit";
      logEvent("session end", {
        officer,
        session: id,
        how: end.how,
        status: end.status,
        // A program that ended by itself says so only when it kept a worksheet (Q before a save).
        rescue: end.rescueName ?? (own ? undefined : "none"),
      });
      if (end.rescueName)
        void this.kept.add(officer, {
          name: end.rescueName,
          ...(end.client ? { client: end.client } : {}),
          how: end.how,
        });
    });
    return session;
  }

  /**
   * The rescue files the officer has not been told of yet (told once, to
   * the next session): those of the sessions hung up or ended since, and
   * those written after a server was killed, whose notes it left behind.
   * @param {string} officer @returns {Promise<import("../protocol.js").KeptWorksheet[]>}
   */
  takeKeptNote(officer) {
    return this.kept.take(officer, homeOf(this.settings.data, officer), (id) => this.byId.has(id));
  }

  /** Hangs up every program and waits for them all, and for their notes. */
  async stopAll() {
    await Promise.all([...this.byId.values()].map((s) => s.hangUp("server stop")));
    await this.kept.settled();
  }
}
