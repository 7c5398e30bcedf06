// The HTTP side of kavorin-web as one table: every address the server
// answers, who may call it, whether its Origin is checked, and its handler.
// Without a login only the login page, its assets and /healthz answer. A
// new endpoint is one row here and its handler (router.js does the rest).

import { createReadStream } from "node:fs";
import { createHash } from "node:crypto";
import { stat } from "node:fs/promises";
import { join } from "node:path";
import { router, writeHead, sendText, sendJson, redirect } from "./router.js";
import { reachedByHttps } from "./request.js";
import { staticFile, assetAddresses, chooseForm, heldForm, pageText } from "./static_files.js";
import { sessionCookie, clearedCookie } from "./logins.js";
import { listPrints, printNamePattern, removePrint, printClient, downloadName } from "./prints.js";
import { homeOf } from "./officer_home.js";
import { logEvent } from "./log.js";
import { worksheetRoutes } from "./worksheet_routes.js";

/**
 * @typedef {import("./router.js").Call} Call
 * @typedef {import("./router.js").Route} Route
 * @typedef {object} App what the routes need of the server
 * @property {string} data
 * @property {boolean} secure served by TLS of its own
 * @property {import("./request.js").ProxyTrust} proxy whose forwarding headers are believed
 * @property {Pick<import("./logins.js").Logins, "loginOf" | "remove">} logins
 * @property {(name: string, password: string, address: string) =>
 *   Promise<{token: string} | import("./sign_in.js").Refusal>} signIn
 *   a login's steps: the cookie's value of a new login, or why there is none
 * @property {(token: string, officer: string, session: string | undefined) => void} onLogout
 *   a logout of the login TOKEN, from the page of SESSION
 * @property {(officer: string) => import("../protocol.js").SessionSummary[]} sessionsOf
 *   the officer's running sessions
 * @property {() => string | undefined} [health] what keeps sessions from starting, if anything
 * @property {import("./worksheet_routes.js").WorksheetParts} [worksheets] the officers'
 *   worksheets (the Worksheets panel and the office's view); without it, none of their routes
 * @property {() => Promise<string | undefined>} [deepHealth] for /healthz?deep=1: what
 *   keeps logins from working (the office directory not answering), if anything
 * @property {Pick<import("./header_sign_in.js").HeaderSignIn, "agrees" | "attempt">} [header]
 *   the sign-on proxy's header, under --auth-header
 * @property {{url: string, origin: string | undefined}} [logout] where Log out sends
 *   the page, when not to the login page
 */

/** The login form's fields, and no more. */
const loginBodyLimit = 4096;
/** The logout form's one field, the page's session. */
const logoutBodyLimit = 1024;
const get = ["GET", "HEAD"];

/** @param {App} app @returns {Route[]} */
export function routes(app) {
  return [
    { methods: get, path: "/healthz", who: "anyone", origin: false, handler: (c) => health(app, c) },
    { methods: get, path: "/favicon.ico", who: "anyone", origin: false, handler: noContent },
    { methods: ["GET"], path: "/login", who: "anyone", origin: false, handler: (c) => loginPage(app, c) },
    {
      methods: ["POST"],
      path: "/login",
      who: "anyone",
      origin: true,
      what: "login",
      body: loginBodyLimit,
      handler: (c) => logIn(app, c),
    },
    {
      methods: ["*"],
      path: "/login",
      who: "anyone",
      origin: false,
      handler: (c) => sendText(c, 405, "Method not allowed"),
    },
    ...assetAddresses().map(([path, needsLogin]) => ({
      methods: get,
      path,
      who: needsLogin ? /** @type {const} */ ("officer") : /** @type {const} */ ("anyone"),
      origin: false,
      handler: (/** @type {Call} */ c) => sendAsset(c, path),
    })),
    {
      methods: ["GET"],
      path: "/",
      who: "officer",
      origin: false,
      handler: (c) => terminalPage(app, c),
      withoutLogin: (c) => redirect(c, "/login"),
    },
    {
      methods: ["POST"],
      path: "/logout",
      who: "officer",
      origin: true,
      what: "logout",
      body: logoutBodyLimit,
      handler: (c) => logOut(app, c),
    },
    {
      methods: ["GET"],
      path: "/sessions",
      who: "officer",
      origin: false,
      handler: (c) => sendJson(c, app.sessionsOf(officerOf(c))),
    },
    {
      methods: ["GET"],
      path: "/prints",
      who: "officer",
      origin: false,
      handler: async (c) => sendJson(c, await listPrints(printsOf(app, c))),
    },
    {
      methods: ["GET"],
      path: "/prints/:name",
      who: "officer",
      origin: false,
      handler: (c) => download(app, c),
    },
    {
      methods: ["DELETE"],
      path: "/prints/:name",
      who: "officer",
      // As every change of the officer's files: the page's own origin only.
      origin: "own",
      what: "print removal",
      handler: (c) => removeOne(app, c),
    },
    ...(app.worksheets ? worksheetRoutes(app.data, app.worksheets) : []),
  ];
}

/** The request handler of the server's routes. @param {App} app */
export function httpHandler(app) {
  return router(routes(app), {
    secure: app.secure,
    proxy: app.proxy,
    loginOf: (token, req) => {
      const login = app.logins.loginOf(token);
      // Behind the sign-on proxy, the proxy's user decides.
      return login && (!app.header || app.header.agrees(req, login)) ? login : undefined;
    },
  });
}

/** The officer of a route that needs a login. @param {Call} c */
function officerOf(c) {
  return /** @type {import("./logins.js").Login} */ (c.login).officer;
}

/** The officer's own prints/ folder, the only one ever looked in. @param {App} app @param {Call} c */
function printsOf(app, c) {
  return join(homeOf(app.data, officerOf(c)), "prints");
}

/** @param {App} app @param {Call} c */
async function health(app, c) {
  const deep = c.query.get("deep") === "1";
  const problem = app.health?.() ?? (deep ? await app.deepHealth?.() : undefined);
  return problem ? sendText(c, 503, problem) : sendText(c, 200, "ok");
}

/** @param {Call} c */
function noContent(c) {
  writeHead(c, 204);
  c.res.end();
}

/** @param {string} text */
function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** @param {Call} c @param {number} status @param {string} message */
async function sendLoginPage(c, status, message) {
  const html = (await pageText("login.html")).replace(
    "<!--message-->",
    message ? `<p class="message" role="alert">${escapeHtml(message)}</p>` : "",
  );
  writeHead(c, status, { type: "text/html; charset=utf-8", cache: "no-store" });
  c.res.end(html);
}

/** The login page; behind the sign-on proxy, the login the proxy makes. @param {App} app @param {Call} c */
async function loginPage(app, c) {
  if (c.login) return redirect(c, "/");
  const byHeader = await app.header?.attempt(c.req, c.address);
  if (!byHeader) return sendLoginPage(c, 200, "");
  if (!("token" in byHeader)) return sendLoginPage(c, byHeader.status, byHeader.message);
  // The browser's login of another user ends here, as at a logout from
  // another window: its pages are told, its sessions wait for its next login.
  const before = c.token ? app.logins.loginOf(c.token) : undefined;
  if (c.token && before) {
    app.logins.remove(c.token);
    app.onLogout(c.token, before.officer, undefined);
  }
  return redirect(c, "/", { "Set-Cookie": sessionCookie(byHeader.token, reachedByHttps(c.req, c.proxy)) });
}

/** @param {App} app @param {Call} c */
async function logIn(app, c) {
  const form = new URLSearchParams(c.body.toString("utf8"));
  const result = await app.signIn(form.get("user") ?? "", form.get("password") ?? "", c.address);
  if (!("token" in result)) return sendLoginPage(c, result.status, result.message);
  return redirect(c, "/", { "Set-Cookie": sessionCookie(result.token, reachedByHttps(c.req, c.proxy)) });
}

/** @param {App} app @param {Call} c */
function logOut(app, c) {
  app.logins.remove(c.token);
  const session = new URLSearchParams(c.body.toString("utf8")).get("session") || undefined;
  if (c.token) app.onLogout(c.token, officerOf(c), session);
  logEvent("logout", { officer: officerOf(c), address: c.address });
  return redirect(c, app.logout?.url ?? "/login", {
    "Set-Cookie": clearedCookie(reachedByHttps(c.req, c.proxy)),
  });
}

/** The page's import map, the one inline script it may run. @param {string} html */
function importMapHash(html) {
  const map = /<script type="importmap">([^<]*)<\/script>/.exec(html)?.[1] ?? "";
  return `'sha256-${createHash("sha256").update(map).digest("base64")}'`;
}

/** @param {App} app @param {Call} c */
async function terminalPage(app, c) {
  const html = await pageText("terminal.html");
  writeHead(c, 200, {
    type: "text/html; charset=utf-8",
    cache: "no-store",
    scripts: importMapHash(html),
    // Log out's form is sent on to the sign-on proxy's logout.
    forms: app.logout?.origin,
  });
  c.res.end(html);
}

/**
 * An asset, in the form the request accepts: 304 when the browser has it
 * already (the browser keeps the other headers it has with the file).
 * @param {Call} c @param {string} path
 */
async function sendAsset(c, path) {
  const asset = /** @type {import("./static_files.js").Asset} */ (await staticFile(path));
  const accepted = c.req.headers["accept-encoding"];
  const [form, coding] = chooseForm(asset, accepted);
  const cache = asset.private ? "private, no-cache" : "no-cache";
  const held = heldForm(asset, c.req.headers["if-none-match"], accepted);
  if (held) {
    // The validator of the form the browser keeps, which stays its own.
    writeHead(c, 304, { cache, more: { ETag: held.etag, Vary: "Accept-Encoding" } });
    return c.res.end();
  }
  const head = { cache, more: { ETag: form.etag, Vary: "Accept-Encoding" } };
  writeHead(c, 200, {
    ...head,
    type: asset.type,
    more: {
      ...head.more,
      "Content-Length": form.body.length,
      ...(coding ? { "Content-Encoding": coding } : {}),
    },
  });
  c.res.end(c.req.method === "HEAD" ? undefined : form.body);
}

/** A file name as RFC 5987 writes it in a header: UTF-8, every other character escaped. @param {string} name */
function headerValue(name) {
  return encodeURIComponent(name).replace(
    /['()*!]/g,
    (ch) => `%${ch.charCodeAt(0).toString(16).toUpperCase()}`,
  );
}

/** A printed report of the officer's, as a download. @param {App} app @param {Call} c */
async function download(app, c) {
  const name = /** @type {string} */ (c.params.name);
  if (!printNamePattern.test(name)) return sendText(c, 404, "Not found");
  const file = join(printsOf(app, c), name);
  let size;
  try {
    size = (await stat(file)).size;
  } catch {
    return sendText(c, 404, "Not found");
  }
  const friendly = downloadName(name, await printClient(printsOf(app, c), name));
  writeHead(c, 200, {
    type: "application/pdf",
    cache: "private, no-store",
    more: {
      "Content-Length": size,
      "Content-Disposition": `attachment; filename="${name}"; filename*=UTF-8''${headerValue(friendly)}`,
    },
  });
  // Gone or unreadable between the stat and the read: the answer is cut.
  createReadStream(file)
    .on("error", (e) => {
      logEvent("download failed", { officer: officerOf(c), address: c.address, error: e.message });
      c.res.destroy();
    })
    .pipe(c.res);
}

/** A print of the officer's into the removed prints (204), or 404. @param {App} app @param {Call} c */
async function removeOne(app, c) {
  const name = /** @type {string} */ (c.params.name);
  if (!(await removePrint(printsOf(app, c), name))) return sendText(c, 404, "Not found");
  logEvent("print removed", { officer: officerOf(c), address: c.address, print: name });
  writeHead(c, 204);
  c.res.end();
}
