// A session and its page: the one page a running program has at a time
// (none while the page is away), the grace timer that hangs the program up
// when none comes back, and the program's output, prints and end passed on
// to the page. A page attached takes keys from that moment: what it sends
// while its hello and screen are still being made reaches the program in
// its order. Keys wait for the program up to a cap: past a quarter of it
// the page's socket is no longer read until the program has caught up, and
// a key beyond it closes the socket (1008), the session left for the page
// to resume.

import { keysCap } from "./program_session.js";
import { logEvent } from "./log.js";

/**
 * @typedef {import("./program_session.js").ProgramSession} ProgramSession
 * @typedef {import("ws").WebSocket & {missed?: number}} Socket missed: pings unanswered
 * @typedef {{ws: Socket, login: string, address: string, queue: Buffer[] | undefined}} Page
 *   login: the digest of the page's login; queue: output held until the
 *   page has its hello (and the screen again)
 */

/** @param {Socket} ws @param {import("../protocol.js").News} news */
export function tell(ws, news) {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(news));
}

export class Pairing {
  /** @param {ProgramSession} session @param {number} graceMs */
  constructor(session, graceMs) {
    this.session = session;
    this.graceMs = graceMs;
    /** @type {Page | undefined} */
    this.page = undefined;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    this.graceTimer = undefined;
    session.on("output", (/** @type {Buffer} */ data) => {
      const page = this.page;
      if (!page) return;
      if (page.queue) page.queue.push(data);
      else if (page.ws.readyState === page.ws.OPEN) page.ws.send(data, { binary: true });
    });
    session.on("print", (/** @type {import("../protocol.js").PrintSummary} */ print) => {
      if (this.page) tell(this.page.ws, { type: "print", ...print });
    });
    session.once("end", (/** @type {import("../protocol.js").SessionEnd} */ end) => {
      clearTimeout(this.graceTimer);
      const page = this.page;
      this.page = undefined;
      if (page) {
        tell(page.ws, { type: "ended", ...end });
        page.ws.close(1000, "ended");
      }
    });
  }

  /**
   * The page the session goes on in; the one before (if any) is told where
   * it went.
   * @param {Socket} ws @param {{login: string, address: string, resumed: boolean,
   *   kept: Promise<import("../protocol.js").KeptWorksheet[]>}} o login: the digest of the
   *   page's login; kept: the rescue files the officer has not been told of yet
   */
  async attach(ws, o) {
    const session = this.session;
    clearTimeout(this.graceTimer);
    const before = this.page;
    /** @type {Page} */
    const page = { ws, login: o.login, address: o.address, queue: [] };
    this.page = page;
    // The screen as it is now; the output from now on waits in the queue.
    const screen = o.resumed ? session.screen.snapshot() : Promise.resolve("");
    if (before) {
      // One page at a time: the first one is told where it went.
      tell(before.ws, { type: "moved" });
      before.ws.close(4001, "moved");
    }
    const keys = keyIntake(session, ws, o.address);
    ws.on("message", (data, isBinary) => {
      if (!isBinary && this.page === page) keys.take(/** @type {Buffer} */ (data));
    });
    ws.on("close", () => {
      keys.stop();
      if (this.page === page) this.#lost(page);
    });
    if (o.resumed) logEvent("resume", { officer: session.officer, address: o.address, session: session.id });
    const kept = await o.kept;
    tell(ws, {
      type: "hello",
      officer: session.officer,
      session: session.id,
      kept,
      resumed: o.resumed,
    });
    const shown = await screen;
    if (ws.readyState === ws.OPEN) {
      if (shown) ws.send(Buffer.from(shown), { binary: true });
      for (const data of page.queue ?? []) ws.send(data, { binary: true });
    }
    page.queue = undefined;
  }

  /** The page went away: the program waits for another for the grace period. @param {Page} page */
  #lost(page) {
    this.page = undefined;
    const session = this.session;
    if (this.graceMs <= 0) return void session.hangUp("hang-up");
    logEvent("session without a page", {
      officer: session.officer,
      session: session.id,
      address: page.address,
    });
    this.graceTimer = setTimeout(() => void session.hangUp("hang-up"), this.graceMs);
  }

  /**
   * The page told NEWS and closed (CODE, REASON); the program goes on
   * without it for the grace period, as after a lost connection.
   * @param {import("../protocol.js").News} news @param {number} code @param {string} reason
   */
  detach(news, code, reason) {
    const page = this.page;
    if (!page) return;
    this.page = undefined;
    this.#lost(page);
    tell(page.ws, news);
    page.ws.close(code, reason);
  }

  /**
   * The page told why it has no session any more (as a refusal) and
   * closed, and the program hung up.
   * @param {string} reason @param {import("./program_session.js").EndReason} how
   */
  end(reason, how) {
    const page = this.page;
    this.page = undefined;
    if (page) {
      tell(page.ws, { type: "refused", reason, sessions: [] });
      page.ws.close(1008, "login ended");
    }
    void this.session.hangUp(how);
  }
}

/**
 * A page's keys into its session, held back while too many wait.
 * @param {ProgramSession} session @param {Socket} ws @param {string} address
 */
function keyIntake(session, ws, address) {
  /** @type {ReturnType<typeof setInterval> | undefined} */
  let holding;
  let most = 0;
  let refused = false;
  const who = () => ({ officer: session.officer, session: session.id, address });
  const release = () => {
    clearInterval(holding);
    holding = undefined;
    if (ws.readyState === ws.OPEN) ws.resume();
  };
  return {
    /** @param {Buffer} data the page's keys (import("../protocol.js").Keys) */
    take(data) {
      // What the page sent after it was refused is dropped with it.
      if (refused) return;
      if (!session.write(data)) {
        refused = true;
        logEvent("refused", { why: "too many keys waiting", ...who(), waiting: session.keysWaiting });
        release();
        return ws.close(1008, "too many keys waiting");
      }
      const waiting = session.keysWaiting;
      most = Math.max(most, waiting);
      if (holding || waiting < keysCap / 4) return;
      // Read no more of this page until the program has caught up.
      ws.pause();
      logEvent("keys held back", { ...who(), waiting });
      holding = setInterval(() => {
        const now = session.keysWaiting;
        if (now > keysCap / 16 && !session.end && ws.readyState === ws.OPEN) return;
        logEvent("keys taken again", { ...who(), most });
        most = 0;
        release();
      }, 20);
    },
    stop() {
      clearInterval(holding);
    },
  };
}
