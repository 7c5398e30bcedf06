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
 * @property {import("./logins.js").Logins} logins
 * @property {(name: string, password: string, address: string) =>
 *   Promise<"ok" | "wrong" | "limited">} checkLogin
 * @property {(token: string) => void} onLogout
 * @property {(officer: string) => object[]} sessionsOf the officer's running sessions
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

/** @param {Request} req @returns {Promise<string | undefined>} undefined: too long */
function readBody(req) {
  return new Promise((resolve, reject) => {
    let size = 0;
    /** @type {Buffer[]} */
    const chunks = [];
    req.on("data", (/** @type {Buffer} */ chunk) => {
      size += chunk.length;
      if (size > bodyLimit) {
        resolve(undefined);
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

/** Whether a request's Origin, when it has one, is this server. @param {Request} req */
export function sameOrigin(req) {
  const origin = req.headers.origin;
  if (origin === undefined) return undefined;
  try {
    return new URL(origin).host === req.headers.host;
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
    handle(app, req, res).catch((e) => {
      logEvent("request failed", { path: req.url, error: String(e?.message ?? e) });
      if (!res.headersSent) sendText(res, 500, "Internal error");
      else res.destroy();
    });
  };
}

/** @param {App} app @param {Request} req @param {Response} res */
async function handle(app, req, res) {
  const url = new URL(req.url ?? "/", "http://server");
  const path = url.pathname;
  const method = req.method ?? "GET";
  const officer = app.logins.officerOf(tokenFromCookies(req.headers.cookie));
  const address = clientAddress(req);

  if (path === "/healthz" && (method === "GET" || method === "HEAD")) return sendText(res, 200, "ok");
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
    if (body === undefined) return sendText(res, 413, "Too large");
    const form = new URLSearchParams(body);
    const name = form.get("user") ?? "";
    const password = form.get("password") ?? "";
    const result = await app.checkLogin(name, password, address);
    if (result === "limited")
      return sendLoginPage(res, 429, "Too many failed logins: wait a minute and try again.");
    if (result === "wrong") return sendLoginPage(res, 401, "Wrong name or password.");
    const token = app.logins.add(name);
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
    const name = decodeURIComponent(/** @type {string} */ (print[1]));
    if (!printNamePattern.test(name)) return sendText(res, 404, "Not found");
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
    createReadStream(file).pipe(res);
    return;
  }
  return sendText(res, 404, "Not found");
}
