// Every running program of the server: the caps (per officer, in all), the
// end of each logged once, the "kept as kavorin.save" notes for an
// officer's next session, and the stop of them all.

import { randomBytes } from "node:crypto";
import { mkdir, writeFile, unlink, readFile } from "node:fs/promises";
import { join } from "node:path";
import { ProgramSession } from "./program_session.js";
import { ensureHome } from "./officer_home.js";
import { logEvent } from "./log.js";

export class Sessions {
  /**
   * @param {{data: string, program: string, sandbox: boolean, sessionsPerOfficer: number,
   *   maxSessions: number, idleTimeoutMs: number}} o
   */
  constructor(o) {
    this.o = o;
    /** @type {Map<string, ProgramSession>} */
    this.byId = new Map();
    this.keptDir = join(o.data, "kept");
  }

  /** @param {string} officer */
  ofOfficer(officer) {
    return [...this.byId.values()].filter((s) => s.officer === officer);
  }

  /**
   * A new session for the officer, or why there can be none.
   * @param {string} officer @param {string} address
   * @returns {Promise<ProgramSession | string>}
   */
  async start(officer, address) {
    if (this.ofOfficer(officer).length >= this.o.sessionsPerOfficer)
      return `You have ${this.o.sessionsPerOfficer} sessions running already: end one of them (Q) first.`;
    if (this.byId.size >= this.o.maxSessions)
      return "The server runs as many sessions as it may: try again later.";
    const home = await ensureHome(this.o.data, officer);
    const id = randomBytes(12).toString("base64url");
    const session = new ProgramSession({
      id,
      officer,
      home,
      program: this.o.program,
      sandbox: this.o.sandbox,
      idleTimeoutMs: this.o.idleTimeoutMs,
    });
    this.byId.set(id, session);
    logEvent("session start", { officer, address, session: id, pid: session.pid });
    session.once("end", (/** @type {import("./program_session.js").SessionEnd} */ end) => {
      this.byId.delete(id);
      logEvent("session end", {
        officer,
        session: id,
        how: end.how,
        status: end.status,
        rescue: end.how === "quit" || end.how === "exit" ? undefined : (end.rescueName ?? "none"),
      });
      if (end.rescueName) void this.#noteKept(officer, end.rescueName);
    });
    return session;
  }

  /** @param {string} officer @param {string} name */
  async #noteKept(officer, name) {
    await mkdir(this.keptDir, { recursive: true, mode: 0o700 });
    await writeFile(join(this.keptDir, officer), name);
  }

  /**
   * The name the worksheet of the officer's last session was kept as, when
   * it was hung up (told once, to the next session).
   * @param {string} officer @returns {Promise<string | undefined>}
   */
  async takeKeptNote(officer) {
    const note = join(this.keptDir, officer);
    let name;
    try {
      name = (await readFile(note, "utf8")).trim();
    } catch {
      return undefined;
    }
    await unlink(note).catch(() => {});
    return /^kavorin\.save(\.\d+)?$/i.test(name) ? name : "kavorin.save";
  }

  /** Hangs up every program and waits for them all. */
  async stopAll() {
    await Promise.all([...this.byId.values()].map((s) => s.hangUp("server stop")));
  }
}
