// kavorin-web's server: checks what it needs (the program, bubblewrap, the
// listen rules), listens, and on SIGTERM hangs every program up, waits for
// their rescue files and ends with status 0.

import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { accessSync, constants, readFileSync, statSync } from "node:fs";
import { delimiter, isAbsolute, join, resolve } from "node:path";
import { validUserName } from "./options.js";
import { say } from "./main.js";
import { ensureOfficeSettings } from "./officer_home.js";
import { sandboxProblem } from "./sandbox.js";
import { Logins } from "./logins.js";
import { FailureLimit } from "./rate_limit.js";
import { readUsers, passwordMatches } from "./users.js";
import { httpHandler, setBehindProxy } from "./http_app.js";
import { terminalSockets } from "./terminal_socket.js";
import { Sessions } from "./sessions.js";
import { logEvent } from "./log.js";

/** The program as an absolute path: PATH is searched for a bare name. @param {string} name */
function findProgram(name) {
  const candidates = name.includes("/")
    ? [resolve(name)]
    : (process.env.PATH ?? "")
        .split(delimiter)
        .filter(isAbsolute)
        .map((d) => join(d, name));
  for (const c of candidates) {
    try {
      accessSync(c, constants.X_OK);
      return c;
    } catch {
      // next
    }
  }
  return undefined;
}

/**
 * @param {import("./options.js").ServerOptions} o
 * @returns {Promise<number>}
 */
export async function serve(o) {
  const program = findProgram(o.kavorin);
  if (!program) {
    say(`cannot find the program '${o.kavorin}': install kavorin or give its path with --kavorin`);
    return 1;
  }
  if (o.noSandbox) {
    say(
      "--no-sandbox: the programs run unconfined, and every officer's program can reach every officer's folder",
    );
  } else {
    const problem = await sandboxProblem();
    if (problem) {
      say(
        `${problem}; the programs cannot be confined, so the server does not start (--no-sandbox starts it unconfined)`,
      );
      return 1;
    }
  }
  /** @type {{cert: Buffer, key: Buffer} | undefined} */
  let tls;
  try {
    await ensureOfficeSettings(o.data);
    if (o.tlsCert && o.tlsKey) tls = { cert: readFileSync(o.tlsCert), key: readFileSync(o.tlsKey) };
  } catch (e) {
    say(/** @type {Error} */ (e).message);
    return 1;
  }

  setBehindProxy(o.proxy);
  const usersPath = join(o.data, "users");
  // The officers of the users file, read again whenever it has changed.
  let usersSeen = { time: -1, names: new Set() };
  /** @param {string} officer */
  const isUser = (officer) => {
    const time = statSync(usersPath, { throwIfNoEntry: false })?.mtimeMs ?? 0;
    if (time !== usersSeen.time) {
      let text = "";
      try {
        text = readFileSync(usersPath, "utf8");
      } catch {
        // no users
      }
      usersSeen = { time, names: new Set(text.split("\n").map((l) => l.split(":")[0])) };
    }
    return usersSeen.names.has(officer);
  };
  const logins = new Logins(join(o.data, "logins"), isUser);
  const byName = new FailureLimit();
  const byAddress = new FailureLimit();
  let stopping = false;
  const sessions = new Sessions({
    data: o.data,
    program,
    sandbox: !o.noSandbox,
    sessionsPerOfficer: o.sessionsPerOfficer,
    maxSessions: o.maxSessions,
    idleTimeoutMs: o.idleTimeoutMs,
  });
  const sockets = terminalSockets({
    logins,
    sessions,
    stopping: () => stopping,
    graceMs: o.graceMs,
    pingMs: o.pingMs,
  });

  /** @type {import("./http_app.js").App["checkLogin"]} */
  async function checkLogin(name, password, address) {
    if (!byName.allowed(name) || !byAddress.allowed(address)) {
      logEvent("refused", { why: "too many failed logins", officer: name, address });
      return "limited";
    }
    const users = await readUsers(usersPath);
    const stored = validUserName(name) ? users.get(name) : undefined;
    if (await passwordMatches(stored, password)) {
      logEvent("login", { officer: name, address });
      return "ok";
    }
    byName.failed(name);
    byAddress.failed(address);
    logEvent("login failed", { officer: name, address });
    return "wrong";
  }

  const handler = httpHandler({
    data: o.data,
    secure: tls !== undefined,
    logins,
    checkLogin,
    onLogout: (token) => sockets.loggedOut(token),
    sessionsOf: (officer) => sockets.listFor(officer),
  });
  // Half-open requests are looked for every second.
  const serverOptions = { connectionsCheckingInterval: 1000 };
  const server = tls
    ? createTlsServer({ ...tls, ...serverOptions }, handler)
    : createServer(serverOptions, handler);
  // Slow or half-open requests are cut off.
  server.headersTimeout = 10_000;
  server.requestTimeout = 20_000;
  server.keepAliveTimeout = 5_000;
  server.setTimeout(60_000);
  server.on("upgrade", sockets.upgrade);
  server.on("clientError", (_err, socket) => socket.destroy());

  try {
    await new Promise((resolveListen, reject) => {
      server.once("error", reject);
      server.listen(o.port, o.host, () => resolveListen(undefined));
    });
  } catch (e) {
    say(`cannot listen on ${o.host}:${o.port}: ${/** @type {Error} */ (e).message}`);
    return 1;
  }
  const address = /** @type {import("node:net").AddressInfo} */ (server.address());
  const host = address.family === "IPv6" ? `[${address.address}]` : address.address;
  say(`listening on ${tls ? "https" : "http"}://${host}:${address.port}/`);

  return new Promise((resolveServe) => {
    const stop = async () => {
      if (stopping) return;
      stopping = true;
      logEvent("server stop", { sessions: sessions.byId.size });
      server.close();
      sockets.announceStop();
      await sessions.stopAll();
      for (const ws of sockets.wss.clients) ws.close(1012, "server stopping");
      // The close messages out before the connections are cut.
      await new Promise((r) => setTimeout(r, 200));
      server.closeAllConnections?.();
      resolveServe(0);
    };
    process.once("SIGTERM", () => void stop());
    process.once("SIGINT", () => void stop());
  });
}
