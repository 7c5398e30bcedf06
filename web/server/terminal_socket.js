// The terminal's WebSocket at /session: the cookie and the Origin are
// checked at the upgrade. A page gets a session: the one it names
// (?resume=ID, its owner's only), a new one (?new=1), or by itself the
// officer's one session that has no page, a new one when there is none, and
// the list to choose from when there are several. The program's output goes
// to the page as binary messages, the page's keys (text messages) to the
// program, the server's news as JSON text messages. A session has one page
// at a time; one whose page went away keeps running for the grace period,
// and a page that comes back gets the exact screen back. Keys wait for the
// program up to a cap: past a quarter of it the page's socket is no longer read
// until the program has caught up, and a key beyond it closes the socket
// (1008), the session left for the page to resume. A session whose account
// ends (its password changed, its officer removed) loses its page and is
// hung up.

import { WebSocketServer } from "ws";
import { tokenFromCookies, digestOf } from "./logins.js";
import { sameOrigin, clientAddress, requestTarget } from "./http_app.js";
import { keysCap } from "./program_session.js";
import { faultOf } from "./sessions.js";
import { logEvent } from "./log.js";

export const maxMessageBytes = 64 * 1024;

/**
 * @typedef {import("./program_session.js").ProgramSession} ProgramSession
 * @typedef {import("ws").WebSocket & {missed?: number}} Socket
 * @typedef {{ws: Socket, login: string, address: string, queue: Buffer[] | undefined}} Page
 *   login: the digest of the page's login
 */

export const revokedText =
  "Your login has ended (the office changed your password or removed your name): log in again.";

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
 *   stopping: () => boolean, graceMs: number, pingMs: number,
 *   account: (officer: string) => string | undefined}} o
 *   account: the officer's account now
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
    const target = requestTarget(req);
    if (target?.path !== "/session") return refuseUpgrade(socket, 404, "Not Found");
    const token = tokenFromCookies(req.headers.cookie);
    const login = o.logins.loginOf(token);
    const officer = login?.officer;
    if (!login || !officer) {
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
      connect(ws, login, address, target.params).catch((e) => {
        // This page's session only: said to it, logged, and nothing else.
        const fault = faultOf(e);
        logEvent("session failed", { officer, address, why: fault.reason, error: fault.message });
        tell(ws, { type: "refused", reason: fault.reason, sessions: [] });
        ws.close(1011, "failed");
      });
    });
  }

  /**
   * @param {Socket} ws @param {{officer: string, account: string, digest: string}} login
   * @param {string} address @param {URLSearchParams} params
   */
  async function connect(ws, login, address, params) {
    const { officer, account, digest: token } = login;
    const wanted = params.get("resume");
    if (wanted) {
      const session = o.sessions.byId.get(wanted);
      // Only its owner may resume a session; to anyone else it does not exist.
      if (
        !session ||
        session.officer !== officer ||
        session.account !== account ||
        session.end ||
        session.hungUpFor
      ) {
        tell(ws, { type: "gone" });
        return ws.close(1000, "gone");
      }
      return attach(session, ws, token, address, true);
    }
    if (!params.has("new")) {
      const mine = o.sessions.ofOfficer(officer).filter((s) => !s.hungUpFor && s.account === account);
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
    const session = await o.sessions.start(officer, address, account);
    if (typeof session === "string") {
      logEvent("refused", { why: "session cap", officer, address });
      tell(ws, { type: "refused", reason: session, sessions: o.sessions.ofOfficer(officer).map(summary) });
      return ws.close(1008, "refused");
    }
    // The account ended while the session was being made.
    if (o.account(officer) !== account) {
      tell(ws, { type: "refused", reason: revokedText, sessions: [] });
      ws.close(1008, "login ended");
      return void session.hangUp("revoked");
    }
    await attach(session, ws, token, address, false);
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
   * @param {ProgramSession} session @param {Socket} ws @param {string} login @param {string} address
   * @param {boolean} resumed
   */
  async function attach(session, ws, login, address, resumed) {
    wire(session);
    clearTimeout(graceTimers.get(session));
    const before = pages.get(session);
    /** @type {Page} */
    // The output waits until the page has its hello (and the screen again).
    const page = { ws, login, address, queue: /** @type {Buffer[] | undefined} */ ([]) };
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
    const keys = heldKeys(session, ws, address);
    ws.on("message", (data, isBinary) => {
      if (!isBinary && pages.get(session) === page) keys.take(/** @type {Buffer} */ (data));
    });
    ws.on("close", () => {
      keys.stop();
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

  /**
   * A page's keys into its session, held back while too many wait.
   * @param {ProgramSession} session @param {Socket} ws @param {string} address
   */
  function heldKeys(session, ws, address) {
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
      /** @param {Buffer} data */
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

  /** The sessions whose page is under a login that ended end with it. @param {string} login its digest */
  function loginEnded(login) {
    for (const s of o.sessions.byId.values()) if (pages.get(s)?.login === login) void s.hangUp("logout");
  }

  /** @param {string} token a cookie's value that logged out */
  function loggedOut(token) {
    loginEnded(digestOf(token));
  }

  /**
   * Every session whose account has ended (a changed password, a removed
   * officer, a name added again) loses its page and is hung up, as at a
   * logout: the program keeps its worksheet.
   */
  function revokeEnded() {
    for (const s of o.sessions.byId.values()) {
      if (s.end || s.hungUpFor) continue;
      const now = o.account(s.officer);
      if (now === s.account) continue;
      const page = pages.get(s);
      logEvent("login ended", {
        officer: s.officer,
        session: s.id,
        why: now === undefined ? "officer removed" : "password changed",
        address: page?.address,
      });
      if (page) {
        pages.delete(s);
        tell(page.ws, { type: "refused", reason: revokedText, sessions: [] });
        page.ws.close(1008, "login ended");
      }
      void s.hangUp("revoked");
    }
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

  return { upgrade, loggedOut, loginEnded, revokeEnded, announceStop, listFor, wss };
}
