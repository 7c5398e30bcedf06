// The HTTP side's router: a request is matched against a table of routes
// (method, path, who may call it, whether its Origin is checked, the
// handler), its path decoded here, segment by segment (a malformed escape
// is 400), its caller's login looked up, its body read up to the route's
// cap. Every answer's headers are written by writeHead: the security
// headers, the caching, the type. A path no route takes is 404 to an
// officer and 401 to anyone else.

import { requestTarget, clientAddress, sameOrigin } from "./request.js";
import { tokenFromCookies } from "./logins.js";
import { logEvent } from "./log.js";

/**
 * @typedef {import("node:http").IncomingMessage} Request
 * @typedef {import("node:http").ServerResponse} Response
 * @typedef {import("./logins.js").Login} Login
 * @typedef {"anyone" | "officer" | "manager"} Caller who may call a route:
 *   anyone; an officer logged in (a manager is one too); a manager only
 */

/**
 * What a handler is given.
 * @typedef {object} Call
 * @property {Request} req
 * @property {Response} res
 * @property {Login | undefined} login the caller's, while it holds
 * @property {string | undefined} token the cookie's value that names it
 * @property {string} address the client's
 * @property {Record<string, string>} params the path's :NAME parts, decoded
 * @property {URLSearchParams} query
 * @property {Buffer} body what the route's cap let in (empty without one)
 * @property {boolean} secure the server has TLS of its own
 * @property {import("./request.js").ProxyTrust} proxy whose forwarding headers are believed
 */

/**
 * @typedef {object} Route
 * @property {string[]} methods "*": any method
 * @property {string} path segments, a ":NAME" one taking any segment
 * @property {Caller} who
 * @property {boolean | "own"} origin true: a request from another origin is refused
 *   (403); "own": so is one without an Origin, as at the terminal's WebSocket
 * @property {string} [what] what the route is, for the log ("login", ...)
 * @property {number} [body] the body is read, up to this many bytes (413 beyond)
 * @property {(c: Call) => unknown} handler may be async
 * @property {(c: Call) => unknown} [withoutLogin] the answer to a
 *   caller without the login the route needs (401 by default)
 */

const policy =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'";

/**
 * @typedef {object} Head
 * @property {string} [type] Content-Type
 * @property {string} [cache] Cache-Control
 * @property {string} [scripts] more of script-src than 'self'
 * @property {string} [forms] more of form-action than 'self'
 * @property {Record<string, string | number>} [more] the answer's own headers
 */

/**
 * Writes an answer's status and headers: the security headers every answer
 * has (and, under TLS of the server's own, Strict-Transport-Security), its
 * caching and type, and its own.
 * @param {Call} c @param {number} status @param {Head} [h]
 */
export function writeHead(c, status, h = {}) {
  const base = h.forms ? policy.replace("form-action 'self'", `form-action 'self' ${h.forms}`) : policy;
  // A 304 brings no content: the browser keeps the headers it stored with
  // the file (its policy among them), and a reload of some twenty files
  // moves only their validators.
  /** @type {Record<string, string | number>} */
  const headers =
    status === 304
      ? {}
      : {
          "Content-Security-Policy": h.scripts ? `${base}; script-src 'self' ${h.scripts}` : base,
          "X-Content-Type-Options": "nosniff",
          "Referrer-Policy": "same-origin",
        };
  // Served by TLS of its own: browsers keep to HTTPS.
  if (c.secure) headers["Strict-Transport-Security"] = "max-age=31536000";
  if (h.type) headers["Content-Type"] = h.type;
  if (h.cache) headers["Cache-Control"] = h.cache;
  c.res.writeHead(status, { ...headers, ...h.more });
}

/** @param {Call} c @param {number} status @param {string} text */
export function sendText(c, status, text) {
  writeHead(c, status, { type: "text/plain; charset=utf-8" });
  c.res.end(text + "\n");
}

/** @param {Call} c @param {unknown} value */
export function sendJson(c, value) {
  writeHead(c, 200, { type: "application/json", cache: "no-store" });
  c.res.end(JSON.stringify(value));
}

/** @param {Call} c @param {string} location @param {Record<string, string>} [more] */
export function redirect(c, location, more = {}) {
  writeHead(c, 303, { more: { Location: location, ...more } });
  c.res.end();
}

/**
 * The body, read no further than the cap (the answer 413 then closes the
 * connection, and Node reads no more of it).
 * @param {Request} req @param {number} cap @returns {Promise<Buffer | undefined>} undefined: too long
 */
function readBody(req, cap) {
  return new Promise((resolve, reject) => {
    if (Number(req.headers["content-length"] ?? 0) > cap) return resolve(undefined);
    let size = 0;
    /** @type {Buffer[]} */
    const chunks = [];
    const onData = (/** @type {Buffer} */ chunk) => {
      size += chunk.length;
      if (size <= cap) return void chunks.push(chunk);
      req.off("data", onData);
      req.pause();
      resolve(undefined);
    };
    req.on("data", onData);
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

/**
 * A path's segments, decoded; undefined when an escape is malformed.
 * @param {string} path @returns {string[] | undefined}
 */
export function pathSegments(path) {
  try {
    return path.split("/").map(decodeURIComponent);
  } catch {
    return undefined;
  }
}

/**
 * The route's :NAME parts when SEGMENTS is its path, else undefined.
 * @param {string[]} pattern @param {string[]} segments
 */
function matchPath(pattern, segments) {
  if (pattern.length !== segments.length) return undefined;
  /** @type {Record<string, string>} */
  const params = {};
  for (let i = 0; i < pattern.length; ++i) {
    const want = /** @type {string} */ (pattern[i]);
    const got = /** @type {string} */ (segments[i]);
    if (want.startsWith(":")) params[want.slice(1)] = got;
    else if (want !== got) return undefined;
  }
  return params;
}

/**
 * Whether the login may call a route of WHO's.
 * @param {Caller} who @param {Login | undefined} login
 * @returns {"yes" | "log in" | "forbidden"}
 */
function allowed(who, login) {
  if (who === "anyone") return "yes";
  if (!login) return "log in";
  return who === "officer" || login.role === "manager" ? "yes" : "forbidden";
}

/**
 * @typedef {object} RouterSettings
 * @property {boolean} secure the server has TLS of its own
 * @property {import("./request.js").ProxyTrust} proxy whose forwarding headers are believed
 * @property {(token: string | undefined, req: Request) => Login | undefined} loginOf
 *   the login the cookie names, when it is this request's
 */

/**
 * The request handler of a table of routes.
 * @param {Route[]} routes @param {RouterSettings} o
 * @returns {(req: Request, res: Response) => void}
 */
export function router(routes, o) {
  const table = routes.map((route) => ({ route, pattern: route.path.split("/") }));
  return (req, res) => {
    /** @type {Call} */
    const c = {
      req,
      res,
      login: undefined,
      token: undefined,
      address: clientAddress(req, o.proxy),
      params: {},
      query: new URLSearchParams(),
      body: Buffer.alloc(0),
      secure: o.secure,
      proxy: o.proxy,
    };
    route(table, o, c).catch((e) => {
      logEvent("request failed", { path: req.url, error: String(e?.message ?? e) });
      if (!res.headersSent) sendText(c, 500, "Internal error");
      else res.destroy();
    });
  };
}

/**
 * @param {{route: Route, pattern: string[]}[]} table @param {RouterSettings} o @param {Call} c
 */
async function route(table, o, c) {
  const target = requestTarget(c.req);
  if (!target) return sendText(c, 400, "Bad request");
  const segments = pathSegments(target.path);
  if (!segments) return sendText(c, 400, "Bad request: a malformed escape in the path");
  c.query = target.params;
  c.token = tokenFromCookies(c.req.headers.cookie);
  c.login = o.loginOf(c.token, c.req);
  const method = c.req.method ?? "GET";

  /** @type {Route | undefined} */
  let found;
  for (const { route, pattern } of table) {
    if (!route.methods.includes(method) && !route.methods.includes("*")) continue;
    const params = matchPath(pattern, segments);
    if (!params) continue;
    found = route;
    c.params = params;
    break;
  }
  if (!found) return c.login ? sendText(c, 404, "Not found") : sendText(c, 401, "Log in first");

  const may = allowed(found.who, c.login);
  if (may === "log in") return found.withoutLogin ? found.withoutLogin(c) : sendText(c, 401, "Log in first");
  if (may === "forbidden") return sendText(c, 403, "Forbidden");
  const origin = found.origin ? sameOrigin(c.req, o.proxy) : true;
  if (origin === false || (origin === undefined && found.origin === "own")) {
    logEvent("refused", {
      why: `${found.what ?? "request"} ${origin === false ? "from another origin" : "without an Origin"}`,
      officer: c.login?.officer,
      address: c.address,
    });
    return sendText(c, 403, "Forbidden");
  }
  if (found.body !== undefined) {
    const body = await readBody(c.req, found.body);
    if (body === undefined) {
      c.res.setHeader("Connection", "close");
      return sendText(c, 413, "Too large");
    }
    c.body = body;
  }
  return found.handler(c);
}
