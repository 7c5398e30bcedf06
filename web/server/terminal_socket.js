// The terminal's WebSocket at /session: the cookie and the Origin are
// checked at the upgrade; then the program's output goes to the page as
// binary messages, the page's keys (text messages) go to the program, and
// the server's news (the session, prints, the end) are JSON text messages.

import { WebSocketServer } from "ws";
import { tokenFromCookies } from "./logins.js";
import { sameOrigin, clientAddress } from "./http_app.js";
import { logEvent } from "./log.js";

export const maxMessageBytes = 64 * 1024;

/**
 * @param {import("node:stream").Duplex} socket @param {number} status @param {string} text
 */
function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

/**
 * @param {{logins: import("./logins.js").Logins, sessions: import("./sessions.js").Sessions,
 *   stopping: () => boolean}} o
 */
export function terminalSockets(o) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: maxMessageBytes, clientTracking: true });
  /** @type {Map<string, Set<import("./program_session.js").ProgramSession>>} */
  const byLogin = new Map();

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
    wss.handleUpgrade(req, socket, head, (ws) => void attach(ws, officer, token, address));
  }

  /**
   * @param {import("ws").WebSocket} ws @param {string} officer @param {string} token @param {string} address
   */
  async function attach(ws, officer, token, address) {
    // A message over the cap or a broken connection: the socket closes
    // (and the program is hung up below), nothing else.
    ws.on("error", (e) => logEvent("connection error", { officer, address, error: e.message }));
    const session = await o.sessions.start(officer, address);
    if (typeof session === "string") {
      logEvent("refused", { why: "session cap", officer, address });
      ws.send(JSON.stringify({ type: "refused", reason: session }));
      ws.close(1008, "refused");
      return;
    }
    let logins = byLogin.get(token);
    if (!logins) byLogin.set(token, (logins = new Set()));
    logins.add(session);

    const kept = await o.sessions.takeKeptNote(officer);
    ws.send(JSON.stringify({ type: "hello", officer, session: session.id, kept: kept ?? null }));
    session.on("output", (/** @type {Buffer} */ data) => {
      if (ws.readyState === ws.OPEN) ws.send(data, { binary: true });
    });
    session.on("print", (/** @type {string} */ name) => {
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify({ type: "print", name }));
    });
    session.once("end", (/** @type {import("./program_session.js").SessionEnd} */ end) => {
      logins?.delete(session);
      if (ws.readyState === ws.OPEN) {
        ws.send(JSON.stringify({ type: "ended", ...end }));
        ws.close(1000, "ended");
      }
    });
    ws.on("message", (data, isBinary) => {
      if (isBinary) return;
      session.write(data.toString());
    });
    // A closed tab or a lost connection hangs the program up.
    ws.on("close", () => void session.hangUp("hang-up"));
  }

  /** The sessions started under a login that logged out end with it. @param {string} token */
  function loggedOut(token) {
    for (const s of byLogin.get(token) ?? []) void s.hangUp("logout");
    byLogin.delete(token);
  }

  /** Tells every page that the server stops. */
  function announceStop() {
    for (const ws of wss.clients)
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify({ type: "stopping" }));
  }

  return { upgrade, loggedOut, announceStop, wss };
}
