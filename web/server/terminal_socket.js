// The terminal's WebSocket at /session: the cookie and the Origin are
// checked at the upgrade. A page gets a session: the one it names
// (?resume=ID, its owner's only), a new one (?new=1), or by itself the
// officer's one session that has no page, a new one when there is none, and
// the list to choose from when there are several. The program's output goes
// to the page as binary messages, the page's keys (text messages) to the
// program, the server's news as JSON text messages. A session has one page
// at a time; one whose page went away keeps running for the grace period,
// and a page that comes back gets the exact screen back.

import { WebSocketServer } from "ws";
import { tokenFromCookies } from "./logins.js";
import { sameOrigin, clientAddress } from "./http_app.js";
import { logEvent } from "./log.js";

export const maxMessageBytes = 64 * 1024;

/**
 * @typedef {import("./program_session.js").ProgramSession} ProgramSession
 * @typedef {import("ws").WebSocket & {missed?: number}} Socket
 * @typedef {{ws: Socket, token: string, address: string, queue: Buffer[] | undefined}} Page
 */

/**
 * @param {import("node:stream").Duplex} socket @param {number} status @param {string} text
 */
function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

/** @param {Socket} ws @param {object} news */
function tell(ws, news) {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(news));
}

/** @param {ProgramSession} s */
function summary(s) {
  return { id: s.id, startedAt: s.startedAt, lastKeyAt: s.lastKeyAt };
}

/**
 * @param {{logins: import("./logins.js").Logins, sessions: import("./sessions.js").Sessions,
 *   stopping: () => boolean, graceMs: number, pingMs: number}} o
 */
export function terminalSockets(o) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: maxMessageBytes, clientTracking: true });
  /** @type {WeakMap<ProgramSession, Page>} the page each session has */
  const pages = new WeakMap();
  /** @type {WeakMap<ProgramSession, ReturnType<typeof setTimeout>>} */
  const graceTimers = new WeakMap();
  /** @type {WeakSet<ProgramSession>} sessions whose output and end are passed on */
  const wired = new WeakSet();

  // Keep-alive: a connection that missed two pongs counts as dropped.
  const pinger = setInterval(() => {
    for (const client of wss.clients) {
      const ws = /** @type {Socket} */ (client);
      if ((ws.missed ?? 0) >= 2) {
        ws.terminate();
        continue;
      }
      ws.missed = (ws.missed ?? 0) + 1;
      ws.ping();
    }
  }, o.pingMs);
  pinger.unref();

  /**
   * @param {import("node:http").IncomingMessage} req
   * @param {import("node:stream").Duplex} socket
   * @param {Buffer} head
   */
  function upgrade(req, socket, head) {
    const address = clientAddress(req);
    const url = new URL(req.url ?? "/", "http://server");
    if (url.pathname !== "/session") return refuseUpgrade(socket, 404, "Not Found");
    const token = tokenFromCookies(req.headers.cookie);
    const officer = o.logins.officerOf(token);
    if (!officer || !token) {
      logEvent("refused", { why: "terminal without a login", address });
      return refuseUpgrade(socket, 401, "Unauthorized");
    }
    if (sameOrigin(req) !== true) {
      logEvent("refused", {
        why: "terminal from another origin",
        officer,
        address,
        origin: req.headers.origin,
      });
      return refuseUpgrade(socket, 403, "Forbidden");
    }
    if (o.stopping()) return refuseUpgrade(socket, 503, "Service Unavailable");
    wss.handleUpgrade(req, socket, head, (client) => {
      const ws = /** @type {Socket} */ (client);
      ws.missed = 0;
      ws.on("pong", () => (ws.missed = 0));
      // A message over the cap or a broken connection: the socket closes,
      // nothing else.
      ws.on("error", (e) => logEvent("connection error", { officer, address, error: e.message }));
      void connect(ws, officer, token, address, url.searchParams);
    });
  }

  /**
   * @param {Socket} ws @param {string} officer @param {string} token @param {string} address
   * @param {URLSearchParams} params
   */
  async function connect(ws, officer, token, address, params) {
    const wanted = params.get("resume");
    if (wanted) {
      const session = o.sessions.byId.get(wanted);
      // Only its owner may resume a session; to anyone else it does not exist.
      if (!session || session.officer !== officer || session.end || session.hungUpFor) {
        tell(ws, { type: "gone" });
        return ws.close(1000, "gone");
      }
      return attach(session, ws, token, address, true);
    }
    if (!params.has("new")) {
      const mine = o.sessions.ofOfficer(officer).filter((s) => !s.hungUpFor);
      const withoutPage = mine.filter((s) => !pages.has(s));
      if (withoutPage.length === 1)
        return attach(/** @type {ProgramSession} */ (withoutPage[0]), ws, token, address, true);
      if (withoutPage.length > 1) {
        tell(ws, {
          type: "choose",
          officer,
          sessions: mine.map((s) => ({ ...summary(s), elsewhere: pages.has(s) })),
        });
        return ws.close(1000, "choose");
      }
    }
    const session = await o.sessions.start(officer, address);
    if (typeof session === "string") {
      logEvent("refused", { why: "session cap", officer, address });
      tell(ws, { type: "refused", reason: session, sessions: o.sessions.ofOfficer(officer).map(summary) });
      return ws.close(1008, "refused");
    }
    attach(session, ws, token, address, false);
  }

  /** @param {ProgramSession} session */
  function wire(session) {
    if (wired.has(session)) return;
    wired.add(session);
    session.on("output", (/** @type {Buffer} */ data) => {
      const page = pages.get(session);
      if (!page) return;
      if (page.queue) page.queue.push(data);
      else if (page.ws.readyState === page.ws.OPEN) page.ws.send(data, { binary: true });
    });
    session.on("print", (/** @type {string} */ name) => {
      const page = pages.get(session);
      if (page) tell(page.ws, { type: "print", name });
    });
    session.once("end", (/** @type {import("./program_session.js").SessionEnd} */ end) => {
      clearTimeout(graceTimers.get(session));
      const page = pages.get(session);
      pages.delete(session);
      if (page) {
        tell(page.ws, { type: "ended", ...end });
        page.ws.close(1000, "ended");
      }
    });
  }

  /**
   * @param {ProgramSession} session @param {Socket} ws @param {string} token @param {string} address
   * @param {boolean} resumed
   */
  async function attach(session, ws, token, address, resumed) {
    wire(session);
    clearTimeout(graceTimers.get(session));
    const before = pages.get(session);
    /** @type {Page} */
    // The output waits until the page has its hello (and the screen again).
    const page = { ws, token, address, queue: /** @type {Buffer[] | undefined} */ ([]) };
    pages.set(session, page);
    if (before) {
      // One page at a time: the first one is told where it went.
      tell(before.ws, { type: "moved" });
      before.ws.close(4001, "moved");
    }
    if (resumed) logEvent("resume", { officer: session.officer, address, session: session.id });
    const kept = resumed ? undefined : await o.sessions.takeKeptNote(session.officer);
    tell(ws, { type: "hello", officer: session.officer, session: session.id, kept: kept ?? null, resumed });
    const screen = resumed ? await session.screen.snapshot() : "";
    if (ws.readyState === ws.OPEN) {
      if (screen) ws.send(Buffer.from(screen), { binary: true });
      for (const data of page.queue ?? []) ws.send(data, { binary: true });
    }
    page.queue = undefined;
    ws.on("message", (data, isBinary) => {
      if (!isBinary && pages.get(session) === page) session.write(data.toString());
    });
    ws.on("close", () => {
      if (pages.get(session) !== page) return; // moved to another page, or ended
      pages.delete(session);
      if (o.graceMs <= 0) return void session.hangUp("hang-up");
      logEvent("session without a page", { officer: session.officer, session: session.id, address });
      graceTimers.set(
        session,
        setTimeout(() => void session.hangUp("hang-up"), o.graceMs),
      );
    });
  }

  /** The sessions whose page is under a login that logged out end with it. @param {string} token */
  function loggedOut(token) {
    for (const s of o.sessions.byId.values()) if (pages.get(s)?.token === token) void s.hangUp("logout");
  }

  /** Tells every page that the server stops. */
  function announceStop() {
    clearInterval(pinger);
    for (const ws of wss.clients) tell(/** @type {Socket} */ (ws), { type: "stopping" });
  }

  /** The officer's running sessions, for the page's list. @param {string} officer */
  function listFor(officer) {
    return o.sessions
      .ofOfficer(officer)
      .filter((s) => !s.hungUpFor && !s.end)
      .map((s) => ({ ...summary(s), elsewhere: pages.has(s) }));
  }

  return { upgrade, loggedOut, announceStop, listFor, wss };
}
