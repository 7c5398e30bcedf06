// One officer's session: the real program in a pseudo-terminal of 80x25,
// confined by bubblewrap in the officer's folder, printing to a PDF of its
// own. A hang-up is what a terminal's hang-up is: SIGHUP to the program,
// whose terminal stays open until it has ended, so that it writes its rescue
// file; after 6 s it is killed. Which rescue file it wrote, if any, the
// program says in the session's own note (rescue_notes.js); the client's
// name is read from the copy of the screen (client_name.js).

import { EventEmitter } from "node:events";
import { join } from "node:path";
import pty from "node-pty";
import { bwrap, sandboxArguments } from "./sandbox.js";
import { processes, signal, paceHangUp } from "./process_session.js";
import { PrintCollector } from "./prints.js";
import { ScreenCopy } from "./screen_copy.js";
import { clientOnScreen } from "./client_name.js";
import { rescueNote, rescueNotePath, takeRescueNote } from "./rescue_notes.js";
import { logEvent } from "./log.js";

export const columns = 80;
export const rows = 25;
const hangUpWaitMs = 6000;
const escGapMs = 40;
/** At most this many bytes of keys wait for the program: a page cannot queue more. */
export const keysCap = 64 * 1024;

/**
 * @typedef {import("../protocol.js").SessionEnd} SessionEnd
 * @typedef {Exclude<import("../protocol.js").EndHow, "quit" | "exit">} EndReason why a session was hung up
 */

/**
 * The bytes node-pty holds that the terminal has not taken yet. node-pty
 * (1.1) keeps them in its write stream's queue and tells nothing when that
 * drains, so the queue is looked at.
 * @param {import("node-pty").IPty} p
 */
function ptyBacklog(p) {
  const queue = /** @type {{_writeStream?: {_writeQueue?: {buffer: Buffer, offset: number}[]}}} */ (
    /** @type {unknown} */ (p)
  )._writeStream?._writeQueue;
  let bytes = 0;
  for (const task of queue ?? []) bytes += task.buffer.byteLength - task.offset;
  return bytes;
}

export class ProgramSession extends EventEmitter {
  /**
   * @param {{id: string, officer: string, account: string, home: string, program: string,
   *   settings: import("./options.js").Settings, args?: string[]}} o program: the program's
   *   absolute path; args: its arguments (a worksheet to open)
   */
  constructor(o) {
    super();
    this.id = o.id;
    this.officer = o.officer;
    /** The account the session was started for: it ends when that account does. */
    this.account = o.account;
    this.home = o.home;
    this.startedAt = Date.now();
    this.lastKeyAt = this.startedAt;
    /** @type {Buffer[]} keys not yet handed to the terminal */
    this.pending = [];
    this.pendingBytes = 0;
    this.escAt = 0;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    this.escTimer = undefined;
    this.idleTimeoutMs = o.settings.idleTimeoutMs;
    this.sandbox = !o.settings.noSandbox;
    /** @type {EndReason | undefined} */
    this.hungUpFor = undefined;
    /** @type {SessionEnd | undefined} */
    this.end = undefined;
    /** The client's name the screen last showed ("" for a worksheet without one). */
    this.client = "";
    /**
     * Bubblewrap's init and the program inside, found once, at the
     * program's first output (so a hang-up reads nothing of /proc).
     * @type {{init: number | undefined, programs: number[]} | undefined}
     */
    this.inside = undefined;

    const printPath = `prints/.session-${o.id}.pdf`;
    this.prints = new PrintCollector(join(o.home, "prints"), `.session-${o.id}.pdf`, () =>
      this.currentClient(),
    );
    this.prints.on("print", (/** @type {import("../protocol.js").PrintSummary} */ p) =>
      this.emit("print", p),
    );
    this.notePath = rescueNotePath(o.home, o.id);

    const env = {
      TERM: "xterm-256color",
      LANG: "C.UTF-8",
      LC_ALL: "C.UTF-8",
      PATH: "/usr/bin:/bin",
      HOME: this.sandbox ? "/data" : o.home,
      KAVORIN_PRINTER: `pdf:${printPath}`,
      KAVORIN_RESCUE_NOTE: rescueNote(o.id),
      ...(process.env.TZ ? { TZ: process.env.TZ } : {}),
    };
    const file = this.sandbox ? bwrap : o.program;
    const args = this.sandbox
      ? sandboxArguments({ program: o.program, home: o.home, args: o.args })
      : (o.args ?? []);
    try {
      this.pty = pty.spawn(file, args, {
        name: "xterm-256color",
        cols: columns,
        rows,
        cwd: o.home,
        env,
        encoding: /** @type {any} */ (null),
      });
    } catch (e) {
      void this.prints.close();
      throw e;
    }
    this.pid = this.pty.pid;
    this.screen = new ScreenCopy(columns, rows);
    this.pty.onData((chunk) => {
      const data = /** @type {Buffer} */ (/** @type {unknown} */ (chunk));
      if (this.sandbox && !this.inside?.programs.length) this.inside = processes.sandboxed(this.pid);
      // A hung-up session is never resumed: what it writes as it ends
      // needs no copy (and costs at a teardown of many).
      if (this.hungUpFor === undefined) this.screen.write(data, () => this.#lookForClient());
      this.emit("output", data);
    });
    /** @type {Promise<SessionEnd>} */
    this.finished = new Promise((resolve) => {
      this.pty.onExit(({ exitCode, signal: sig }) => {
        void this.#ended(exitCode, sig ?? 0).then(resolve);
      });
    });
    this.#armIdle();
  }

  /** @param {number} exitCode @param {number} sig */
  async #ended(exitCode, sig) {
    clearTimeout(this.idleTimer);
    clearTimeout(this.killTimer);
    clearInterval(this.hangUpTimer);
    clearTimeout(this.escTimer);
    this.pending = [];
    this.pendingBytes = 0;
    // The last prints still take the client's name from the screen.
    await this.prints.close();
    this.screen.dispose();
    // The program has ended: its note is written, or it kept nothing.
    const rescueName = await takeRescueNote(this.notePath);
    const status = sig ? 128 + sig : exitCode;
    /** @type {SessionEnd} */
    const end = {
      how: this.hungUpFor ?? (status === 0 ? "quit" : "exit"),
      status,
      rescued: rescueName !== undefined,
      ...(rescueName === undefined ? {} : { rescueName, ...(this.client ? { client: this.client } : {}) }),
    };
    this.end = end;
    this.emit("end", end);
    return end;
  }

  /** The client's name, where the screen shows it now (three rows read, at each output). */
  #lookForClient() {
    const seen = clientOnScreen((y) => this.screen.line(y));
    if (seen !== undefined) this.client = seen;
  }

  /**
   * The client's name the screen shows once the output so far is on it, or
   * the last one it showed where it shows none (a form over it, another
   * screen).
   * @returns {Promise<string>}
   */
  currentClient() {
    if (this.end || this.screen.disposed) return Promise.resolve(this.client);
    return new Promise((resolve) => this.screen.write(new Uint8Array(0), () => resolve(this.client)));
  }

  /** Bytes of keys taken from the page that the program has not read yet. */
  get keysWaiting() {
    return this.end ? 0 : this.pendingBytes + ptyBacklog(this.pty);
  }

  /**
   * Keys typed in the page, as the terminal sends them (one key, or a
   * paste, per message).
   * @param {Buffer} keys
   * @returns {boolean} false: refused, since more than keysCap bytes would wait
   */
  write(keys) {
    if (this.end || this.hungUpFor) return true;
    if (this.keysWaiting + keys.length > keysCap) return false;
    this.lastKeyAt = Date.now();
    this.#armIdle();
    this.pending.push(keys);
    this.pendingBytes += keys.length;
    if (this.pending.length === 1) this.#flush();
    return true;
  }

  // The program takes Esc followed within 25 ms by another key as one key
  // with Alt. Typed keys that the network brought together must not become
  // one: after an Esc of its own the next key waits that long and a little.
  #flush() {
    this.escTimer = undefined;
    while (this.pending.length > 0) {
      const wait = this.escAt + escGapMs - Date.now();
      if (wait > 0) {
        this.escTimer = setTimeout(() => this.#flush(), wait);
        return;
      }
      const keys = /** @type {Buffer} */ (this.pending.shift());
      this.pendingBytes -= keys.length;
      if (this.end) return;
      this.pty.write(keys);
      if (keys.length === 1 && keys[0] === 0x1b) this.escAt = Date.now();
    }
  }

  #armIdle() {
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => void this.hangUp("idle"), this.idleTimeoutMs);
    this.idleTimer.unref?.();
  }

  /**
   * Hangs the program up and waits until it has ended (at most 6 s, then
   * it is killed).
   * @param {EndReason} why
   * @returns {Promise<SessionEnd>}
   */
  async hangUp(why) {
    if (this.end) return this.end;
    if (this.hungUpFor === undefined) {
      this.hungUpFor = why;
      clearTimeout(this.idleTimer);
      // Inside bubblewrap the terminal's session leader is bwrap, which
      // would die of SIGHUP before its program is done: the signal goes to
      // the program only (bubblewrap's init takes no SIGHUP). A program
      // that is still starting gets it once it is there.
      const tell = () => {
        if (this.sandbox && !this.inside?.programs.length) this.inside = processes.sandboxed(this.pid);
        const targets = this.sandbox ? (this.inside?.programs ?? []) : [this.pid];
        for (const p of targets) signal(p, "SIGHUP");
        if (targets.length > 0) clearInterval(this.hangUpTimer);
        return targets.length > 0;
      };
      paceHangUp(() => {
        if (!this.end && !tell()) this.hangUpTimer = setInterval(tell, 100);
      });
      this.killTimer = setTimeout(() => {
        clearInterval(this.hangUpTimer);
        // The sandbox's init takes its namespace with it.
        const { init, programs } = this.sandbox
          ? processes.sandboxed(this.pid)
          : { init: undefined, programs: [] };
        for (const p of [...programs, ...(init ? [init] : []), this.pid]) signal(p, "SIGKILL");
        logEvent("killed", { officer: this.officer, session: this.id, after: `${hangUpWaitMs} ms` });
      }, hangUpWaitMs);
    }
    return this.finished;
  }
}
