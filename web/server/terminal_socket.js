// The terminal's WebSocket at /session: the cookie and the Origin are
// checked at the upgrade. A page gets a session: the one it names
// (?resume=ID, its owner's only), a new one (?new=1), a new one that opens
// one of the officer's worksheets (?open=NAME), or by itself the officer's
// one session that has no page, a new one when there is none, and the list
// to choose from when there are several. While it has its session, a page
// hears of every change of the officer's worksheets (for its panel). What passes on the socket
// is in ../protocol.js; each session's pairing with its page is a Pairing
// (pairing.js). A session whose account ends (its password changed, its
// officer removed) loses its page and is hung up.

import { WebSocketServer } from "ws";
import { tokenFromCookies, digestOf } from "./logins.js";
import { sameOrigin, clientAddress, requestTarget } from "./request.js";
import { faultOf } from "./sessions.js";
import { Pairing, tell } from "./pairing.js";
import { logEvent } from "./log.js";

export const maxMessageBytes = 64 * 1024;

/**
 * @typedef {import("./program_session.js").ProgramSession} ProgramSession
 * @typedef {import("./pairing.js").Socket} Socket
 * @typedef {import("../protocol.js").SessionSummary} SessionSummary
 */

export const revokedText =
  "Your login has ended (the office changed your password or removed your name): log in again.";

/**
 * @param {import("node:stream").Duplex} socket @param {number} status @param {string} text
 */
function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

/** @param {ProgramSession} s @returns {SessionSummary} */
function summary(s) {
  return {
    id: s.id,
    startedAt: s.startedAt,
    lastKeyAt: s.lastKeyAt,
    ...(s.client ? { client: s.client } : {}),
  };
}

/**
 * @param {{settings: import("./options.js").Settings, logins: import("./logins.js").Logins,
 *   sessions: import("./sessions.js").Sessions, stopping: () => boolean,
 *   account: (officer: string, account: string) => string | undefined,
 *   agrees?: (req: import("node:http").IncomingMessage, login: import("./logins.js").Login) => boolean,
 *   proxy?: import("./request.js").ProxyTrust,
 *   worksheetFile?: (officer: string, name: string) => Promise<string | undefined>,
 *   watchWorksheets?: (officer: string, changed: () => void) => {close: () => void}}} o
 *   account: the officer's account now, of the method that made ACCOUNT;
 *   agrees: whether the cookie's login is the request's (behind the sign-on
 *   proxy, the proxy's user decides); proxy: whose forwarding headers are
 *   believed (--proxy's when not given); worksheetFile: the file of the
 *   officer's worksheet of that name, as the folder's listing has it;
 *   watchWorksheets: tells of the changes of the officer's worksheets until
 *   closed
 */
export function terminalSockets(o) {
  const { graceMs, pingMs } = o.settings;
  const proxy = o.proxy ?? o.settings.proxy;
  const wss = new WebSocketServer({ noServer: true, maxPayload: maxMessageBytes, clientTracking: true });
  /** @type {Map<ProgramSession, Pairing>} each running session's, from its start to its end */
  const pairings = new Map();

  /** @param {ProgramSession} session */
  function pairingOf(session) {
    let pairing = pairings.get(session);
    if (!pairing) {
      pairing = new Pairing(session, graceMs);
      pairings.set(session, pairing);
      session.once("end", () => pairings.delete(session));
    }
    return pairing;
  }

  /** @param {ProgramSession} session */
  const hasPage = (session) => pairings.get(session)?.page !== undefined;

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
  }, pingMs);
  pinger.unref();

  /**
   * @param {import("node:http").IncomingMessage} req
   * @param {import("node:stream").Duplex} socket
   * @param {Buffer} head
   */
  function upgrade(req, socket, head) {
    const address = clientAddress(req, proxy);
    const target = requestTarget(req);
    if (target?.path !== "/session") return refuseUpgrade(socket, 404, "Not Found");
    const cookieLogin = o.logins.loginOf(tokenFromCookies(req.headers.cookie));
    const login = cookieLogin && (!o.agrees || o.agrees(req, cookieLogin)) ? cookieLogin : undefined;
    if (!login) {
      logEvent("refused", { why: "terminal without a login", address });
      return refuseUpgrade(socket, 401, "Unauthorized");
    }
    const officer = login.officer;
    if (sameOrigin(req, proxy) !== true) {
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
      connect(ws, login, address, target.params).then(
        () => followWorksheets(ws, officer),
        (e) => {
          // This page's session only: said to it, logged, and nothing else.
          const fault = faultOf(e);
          logEvent("session failed", { officer, address, why: fault.reason, error: fault.message });
          tell(ws, { type: "refused", reason: fault.reason, sessions: [] });
          ws.close(1011, "failed");
        },
      );
    });
  }

  /**
   * A page with its session hears when the officer's worksheets change,
   * until its socket closes.
   * @param {Socket} ws @param {string} officer
   */
  function followWorksheets(ws, officer) {
    if (!o.watchWorksheets || ws.readyState !== ws.OPEN) return;
    const watch = o.watchWorksheets(officer, () => tell(ws, { type: "worksheets" }));
    ws.once("close", () => watch.close());
  }

  /**
   * @param {Socket} ws @param {import("./logins.js").Login} login
   * @param {string} address @param {URLSearchParams} params
   */
  async function connect(ws, login, address, params) {
    const { officer, account, digest } = login;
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
      const kept = Promise.resolve([]);
      return pairingOf(session).attach(ws, { login: digest, address, resumed: true, kept });
    }
    const opening = params.get("open");
    if (!params.has("new") && opening === null) {
      const mine = o.sessions.ofOfficer(officer).filter((s) => !s.hungUpFor && s.account === account);
      const withoutPage = mine.filter((s) => !hasPage(s));
      if (withoutPage.length === 1) {
        const session = /** @type {ProgramSession} */ (withoutPage[0]);
        const kept = Promise.resolve([]);
        return pairingOf(session).attach(ws, { login: digest, address, resumed: true, kept });
      }
      if (withoutPage.length > 1) {
        tell(ws, {
          type: "choose",
          officer,
          sessions: mine.map((s) => ({ ...summary(s), elsewhere: hasPage(s) })),
        });
        return ws.close(1000, "choose");
      }
    }
    /** @type {string | undefined} */
    let worksheet;
    if (opening !== null) {
      // The name as the folder's listing has it, never a path of the request's.
      worksheet = await o.worksheetFile?.(officer, opening);
      if (worksheet === undefined) {
        tell(ws, { type: "refused", reason: `${JSON.stringify(opening)}: no such worksheet.`, sessions: [] });
        return ws.close(1000, "not found");
      }
    }
    const session = await o.sessions.start(officer, address, account, worksheet);
    if (typeof session === "string") {
      logEvent("refused", { why: "session cap", officer, address });
      tell(ws, { type: "refused", reason: session, sessions: o.sessions.ofOfficer(officer).map(summary) });
      return ws.close(1008, "refused");
    }
    const pairing = pairingOf(session);
    // The account ended while the session was being made.
    if (o.account(officer, account) !== account) {
      tell(ws, { type: "refused", reason: revokedText, sessions: [] });
      ws.close(1008, "login ended");
      return void session.hangUp("revoked");
    }
    const kept = o.sessions.takeKeptNote(officer);
    await pairing.attach(ws, { login: digest, address, resumed: false, kept });
  }

  /** The sessions whose page is under a login that ended end with it. @param {string} login its digest */
  function loginEnded(login) {
    for (const [s, pairing] of pairings) if (pairing.page?.login === login) void s.hangUp("logout");
  }

  /**
   * A logout: the page's own session (SESSION, the officer's) is hung up;
   * the other pages of that login lose their page, told why, and their
   * sessions go on for the grace period, to be resumed after the next login.
   * @param {string} token a cookie's value that logged out @param {string} officer
   * @param {string | undefined} session the id of the session of the page that logged out
   */
  function loggedOut(token, officer, session) {
    const login = digestOf(token);
    for (const [s, pairing] of pairings) {
      const page = pairing.page;
      // Not one that went on in another browser meanwhile.
      const own = s.id === session && s.officer === officer && (!page || page.login === login);
      if (own) void s.hangUp("logout");
      else if (page?.login === login) pairing.detach({ type: "logged out" }, 4002, "logged out");
    }
  }

  /**
   * Every session whose account has ended (a changed password, a removed
   * officer, a name added again) loses its page and is hung up, as at a
   * logout: the program keeps its worksheet.
   */
  function revokeEnded() {
    for (const s of o.sessions.byId.values()) {
      if (s.end || s.hungUpFor) continue;
      const now = o.account(s.officer, s.account);
      if (now === s.account) continue;
      const pairing = pairingOf(s);
      logEvent("login ended", {
        officer: s.officer,
        session: s.id,
        why: now === undefined ? "officer removed" : "password changed",
        address: pairing.page?.address,
      });
      pairing.end(revokedText, "revoked");
    }
  }

  /** Tells every page that the server stops. */
  function announceStop() {
    clearInterval(pinger);
    for (const ws of wss.clients) tell(/** @type {Socket} */ (ws), { type: "stopping" });
  }

  /** The officer's running sessions, for the page's list. @param {string} officer @returns {SessionSummary[]} */
  function listFor(officer) {
    return o.sessions
      .ofOfficer(officer)
      .filter((s) => !s.hungUpFor && !s.end)
      .map((s) => ({ ...summary(s), elsewhere: hasPage(s) }));
  }

  return { upgrade, loggedOut, loginEnded, revokeEnded, announceStop, listFor, wss };
}
