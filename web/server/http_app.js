// The HTTP side: the login page and its form, logout, the page and its
// assets, the downloads, /healthz. Without a valid cookie only the login
// page, its assets and /healthz answer.

import { createReadStream } from "node:fs";
import { createHash } from "node:crypto";
import { stat } from "node:fs/promises";
import { join } from "node:path";
import { staticFile, sendAsset, pageText } from "./static_files.js";
import { sessionCookie, clearedCookie, tokenFromCookies } from "./logins.js";
import { listPrints, printNamePattern } from "./prints.js";
import { homeOf } from "./officer_home.js";
import { logEvent } from "./log.js";

const bodyLimit = 4096;
const policy =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'";
const securityHeaders = {
  "Content-Security-Policy": policy,
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "same-origin",
};

/**
 * @typedef {import("node:http").IncomingMessage} Request
 * @typedef {import("node:http").ServerResponse} Response
 * @typedef {object} App
 * @property {string} data
 * @property {boolean} secure served by TLS of its own
 * @property {Pick<import("./logins.js").Logins, "officerOf" | "add" | "remove">} logins
 * @property {(name: string, password: string, address: string) =>
 *   Promise<{account: string} | "wrong" | "limited" | "busy">} checkLogin
 *   the account the password is right for, or why there is none
 * @property {(token: string) => void} onLogout
 * @property {(officer: string) => object[]} sessionsOf the officer's running sessions
 * @property {() => string | undefined} [health] what keeps sessions from starting, if anything
 */

/** The page's import map, the one inline script it may run. @param {string} html */
function importMapHash(html) {
  const map = /<script type="importmap">([^<]*)<\/script>/.exec(html)?.[1] ?? "";
  return `'sha256-${createHash("sha256").update(map).digest("base64")}'`;
}

/** @param {string} text */
function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** @param {Response} res @param {number} status @param {string} text */
function sendText(res, status, text) {
  res.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...securityHeaders });
  res.end(text + "\n");
}

/** @param {Response} res @param {string} location @param {Record<string, string>} [more] */
function redirect(res, location, more = {}) {
  res.writeHead(303, { Location: location, ...more, ...securityHeaders });
  res.end();
}

/** @param {Response} res @param {number} status @param {string} message */
async function sendLoginPage(res, status, message) {
  const html = (await pageText("login.html")).replace(
    "<!--message-->",
    message ? `<p class="message" role="alert">${escapeHtml(message)}</p>` : "",
  );
  res.writeHead(status, {
    "Content-Type": "text/html; charset=utf-8",
    "Cache-Control": "no-store",
    ...securityHeaders,
  });
  res.end(html);
}

/**
 * The body, read no further than the cap (the answer 413 then closes the
 * connection, and Node reads no more of it).
 * @param {Request} req @returns {Promise<string | undefined>} undefined: too long
 */
function readBody(req) {
  return new Promise((resolve, reject) => {
    if (Number(req.headers["content-length"] ?? 0) > bodyLimit) return resolve(undefined);
    let size = 0;
    /** @type {Buffer[]} */
    const chunks = [];
    const onData = (/** @type {Buffer} */ chunk) => {
      size += chunk.length;
      if (size <= bodyLimit) return void chunks.push(chunk);
      req.off("data", onData);
      req.pause();
      resolve(undefined);
    };
    req.on("data", onData);
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

/**
 * A request's path (its escapes left as they are) and query; undefined for
 * a target that is no path.
 * @param {Request} req @returns {{path: string, params: URLSearchParams} | undefined}
 */
export function requestTarget(req) {
  const target = req.url ?? "/";
  if (target.startsWith("/")) {
    const q = target.indexOf("?");
    return {
      path: q < 0 ? target : target.slice(0, q),
      params: new URLSearchParams(q < 0 ? "" : target.slice(q + 1)),
    };
  }
  // The absolute form a proxy may send.
  try {
    const url = new URL(target);
    return url.protocol === "http:" || url.protocol === "https:"
      ? { path: url.pathname, params: url.searchParams }
      : undefined;
  } catch {
    return undefined;
  }
}

/** @param {string} text @returns {string | undefined} undefined: a malformed escape */
function unescape(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return undefined;
  }
}

/**
 * The origin the browser reached this server at: its scheme (by TLS of
 * its own, or behind --proxy as X-Forwarded-Proto says), host and port.
 * @param {Request} req @returns {string | undefined}
 */
function ownOrigin(req) {
  const tls = /** @type {{encrypted?: boolean}} */ (req.socket).encrypted === true;
  const scheme =
    tls || (fromLocalProxy(req) && req.headers["x-forwarded-proto"] === "https") ? "https" : "http";
  try {
    return new URL(`${scheme}://${req.headers.host ?? ""}`).origin;
  } catch {
    return undefined;
  }
}

/**
 * Whether a request's Origin, when it has one, is this server: the same
 * scheme, host and port, compared as URLs.
 * @param {Request} req @returns {boolean | undefined} undefined: no Origin
 */
export function sameOrigin(req) {
  const origin = req.headers.origin;
  if (origin === undefined) return undefined;
  const own = ownOrigin(req);
  try {
    return own !== undefined && new URL(origin).origin === own;
  } catch {
    return false;
  }
}

// Behind a reverse proxy (--proxy) on this machine, the client is the
// address the proxy names last in X-Forwarded-For, and TLS is the proxy's.
let behindProxy = false;
/** @param {boolean} on */
export function setBehindProxy(on) {
  behindProxy = on;
}

/** @param {Request} req */
function fromLocalProxy(req) {
  const peer = req.socket.remoteAddress ?? "";
  return behindProxy && (peer === "::1" || peer.startsWith("127.") || peer.startsWith("::ffff:127."));
}

/** @param {Request} req */
export function clientAddress(req) {
  const peer = req.socket.remoteAddress ?? "?";
  if (!fromLocalProxy(req)) return peer;
  const forwarded = String(req.headers["x-forwarded-for"] ?? "")
    .split(",")
    .at(-1)
    ?.trim();
  return forwarded || peer;
}

/** Whether the browser reached the server by HTTPS. @param {Request} req @param {boolean} tls */
function secureFor(req, tls) {
  return tls || (fromLocalProxy(req) && req.headers["x-forwarded-proto"] === "https");
}

/** @param {App} app @returns {(req: Request, res: Response) => void} */
export function httpHandler(app) {
  return (req, res) => {
    // Served by TLS of its own: browsers keep to HTTPS.
    if (app.secure) res.setHeader("Strict-Transport-Security", "max-age=31536000");
    handle(app, req, res).catch((e) => {
      logEvent("request failed", { path: req.url, error: String(e?.message ?? e) });
      if (!res.headersSent) sendText(res, 500, "Internal error");
      else res.destroy();
    });
  };
}

/** @param {App} app @param {Request} req @param {Response} res */
async function handle(app, req, res) {
  const target = requestTarget(req);
  if (!target) return sendText(res, 400, "Bad request");
  const path = target.path;
  const method = req.method ?? "GET";
  const officer = app.logins.officerOf(tokenFromCookies(req.headers.cookie));
  const address = clientAddress(req);

  if (path === "/healthz" && (method === "GET" || method === "HEAD")) {
    const problem = app.health?.();
    return problem ? sendText(res, 503, problem) : sendText(res, 200, "ok");
  }
  if (path === "/favicon.ico") {
    res.writeHead(204, securityHeaders);
    return res.end();
  }

  if (path === "/login") {
    if (method === "GET") return officer ? redirect(res, "/") : sendLoginPage(res, 200, "");
    if (method !== "POST") return sendText(res, 405, "Method not allowed");
    if (sameOrigin(req) === false) {
      logEvent("refused", { why: "login from another origin", address });
      return sendText(res, 403, "Forbidden");
    }
    const body = await readBody(req);
    if (body === undefined) {
      res.setHeader("Connection", "close");
      return sendText(res, 413, "Too large");
    }
    const form = new URLSearchParams(body);
    const name = form.get("user") ?? "";
    const password = form.get("password") ?? "";
    const result = await app.checkLogin(name, password, address);
    if (result === "limited")
      return sendLoginPage(res, 429, "Too many failed logins: wait a minute and try again.");
    if (result === "busy")
      return sendLoginPage(res, 503, "The server is busy with other logins: try again in a moment.");
    if (result === "wrong") return sendLoginPage(res, 401, "Wrong name or password.");
    const token = app.logins.add(name, result.account);
    return redirect(res, "/", { "Set-Cookie": sessionCookie(token, secureFor(req, app.secure)) });
  }

  const asset = method === "GET" || method === "HEAD" ? await staticFile(path) : undefined;
  if (asset && (!asset.private || officer)) return sendAsset(req, res, asset, securityHeaders);

  if (!officer) {
    if (path === "/" && method === "GET") return redirect(res, "/login");
    return sendText(res, 401, "Log in first");
  }

  if (path === "/" && method === "GET") {
    const html = await pageText("terminal.html");
    res.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Cache-Control": "no-store",
      ...securityHeaders,
      "Content-Security-Policy": `${policy}; script-src 'self' ${importMapHash(html)}`,
    });
    return res.end(html);
  }
  if (path === "/logout" && method === "POST") {
    if (sameOrigin(req) === false) return sendText(res, 403, "Forbidden");
    const token = tokenFromCookies(req.headers.cookie);
    app.logins.remove(token);
    if (token) app.onLogout(token);
    logEvent("logout", { officer, address });
    return redirect(res, "/login", { "Set-Cookie": clearedCookie(secureFor(req, app.secure)) });
  }
  if (path === "/sessions" && method === "GET") {
    res.writeHead(200, {
      "Content-Type": "application/json",
      "Cache-Control": "no-store",
      ...securityHeaders,
    });
    return res.end(JSON.stringify(app.sessionsOf(officer)));
  }
  if (path === "/prints" && method === "GET") {
    const names = await listPrints(join(homeOf(app.data, officer), "prints"));
    res.writeHead(200, {
      "Content-Type": "application/json",
      "Cache-Control": "no-store",
      ...securityHeaders,
    });
    return res.end(JSON.stringify(names));
  }
  const print = /^\/prints\/([^/]+)$/.exec(path);
  if (print && method === "GET") {
    const name = unescape(/** @type {string} */ (print[1]));
    if (name === undefined || !printNamePattern.test(name)) return sendText(res, 404, "Not found");
    // Only the officer's own folder is ever looked in.
    const file = join(homeOf(app.data, officer), "prints", name);
    let size;
    try {
      size = (await stat(file)).size;
    } catch {
      return sendText(res, 404, "Not found");
    }
    res.writeHead(200, {
      "Content-Type": "application/pdf",
      "Content-Length": size,
      "Content-Disposition": `attachment; filename="${name}"`,
      "Cache-Control": "private, no-store",
      ...securityHeaders,
    });
    // Gone or unreadable between the stat and the read: the answer is cut.
    createReadStream(file)
      .on("error", (e) => {
        logEvent("download failed", { officer, address, error: e.message });
        res.destroy();
      })
      .pipe(res);
    return;
  }
  return sendText(res, 404, "Not found");
}
