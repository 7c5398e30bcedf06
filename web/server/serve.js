// kavorin-web's server: checks what it needs (the program, bubblewrap, the
// listen rules, the users file), listens, and on SIGTERM hangs every
// program up, waits for their rescue files and ends with status 0. A
// change of DIR/users is seen at once: the logins and sessions of an
// account that ended end with it.

import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { accessSync, constants, readFileSync, watch } from "node:fs";
import { mkdir } from "node:fs/promises";
import { userInfo } from "node:os";
import { delimiter, isAbsolute, join, resolve } from "node:path";
import { validUserName } from "./options.js";
import { say } from "./main.js";
import { ensureOfficeSettings } from "./officer_home.js";
import { sandboxProblem } from "./sandbox.js";
import { Logins } from "./logins.js";
import { AttemptLimit, JobQueue } from "./rate_limit.js";
import {
  UsersView,
  readUsersFileSync,
  badLineText,
  passwordMatches,
  prepareDecoy,
  accountOf,
} from "./users.js";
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

/** The server's user: its name where it has one, and its number. */
function userName() {
  let name = "";
  try {
    name = `${userInfo().username} `;
  } catch {
    // a number without a name
  }
  return `${name}(uid ${process.getuid?.()})`;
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
  const usersPath = join(o.data, "users");
  /** @type {{cert: Buffer, key: Buffer} | undefined} */
  let tls;
  try {
    await ensureOfficeSettings(o.data);
    await mkdir(join(o.data, "home"), { recursive: true, mode: 0o700 });
    if (o.tlsCert && o.tlsKey) tls = { cert: readFileSync(o.tlsCert), key: readFileSync(o.tlsKey) };
    // A users file the server's user cannot read would fail every login.
    try {
      readUsersFileSync(usersPath);
    } catch (e) {
      const code = /** @type {NodeJS.ErrnoException} */ (e).code;
      throw new Error(
        code === "EACCES"
          ? `${usersPath} cannot be read by the server's user ${userName()}: give it to that user (chown), or add officers as that user`
          : /** @type {Error} */ (e).message,
      );
    }
  } catch (e) {
    say(/** @type {Error} */ (e).message);
    return 1;
  }
  if (o.noSandbox) {
    say(
      "--no-sandbox: the programs run unconfined, and every officer's program can reach every officer's folder",
    );
  } else {
    const problem = await sandboxProblem({ program, home: join(o.data, "home") });
    if (problem) {
      say(
        `${problem}; the programs cannot be confined, so the server does not start (--no-sandbox starts it unconfined)`,
      );
      return 1;
    }
  }
  // Unknown names are checked against it: made now, so the first such
  // login takes no longer than the others.
  await prepareDecoy();

  setBehindProxy(o.proxy);
  // The officers of the users file, read again whenever it has changed.
  const users = new UsersView(
    usersPath,
    (bad) => bad.forEach((b) => say(badLineText(b, usersPath))),
    (e) => logEvent("users file unreadable", { error: e.message }),
  );
  users.current();
  const account = (/** @type {string} */ officer) => users.account(officer);
  const logins = new Logins(join(o.data, "logins"), account);
  // A name can be tried 5 times a minute from each address, never locked
  // against an officer at another; an address 5 times whatever the names.
  const byNameAddress = new AttemptLimit();
  const byAddress = new AttemptLimit();
  const hashes = new JobQueue({ running: 2, waiting: 8 });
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
    account,
  });
  logins.onEnded = (digest) => sockets.loginEnded(digest);

  // A user command changed DIR/users (it is replaced, so the folder is
  // watched): the ended accounts' logins and sessions end now. The look
  // every second is for file systems that tell no changes.
  let usersSeen = users.seen;
  const usersChanged = () => {
    users.current();
    if (users.seen === usersSeen) return;
    usersSeen = users.seen;
    logins.prune();
    sockets.revokeEnded();
  };
  /** @type {import("node:fs").FSWatcher | undefined} */
  let watcher;
  try {
    watcher = watch(o.data, (_event, name) => {
      if (name === null || name === "users") usersChanged();
    });
    watcher.on("error", () => watcher?.close());
  } catch {
    // looked at every second only
  }
  const looker = setInterval(usersChanged, 1000);
  looker.unref();

  /** @type {import("./http_app.js").App["checkLogin"]} */
  async function checkLogin(name, password, address) {
    const pair = `${name}\n${address}`;
    // Counted before the hash: attempts that arrive at once count at once.
    const byAddressTicket = await byAddress.take(address);
    const pairTicket = byAddressTicket && (await byNameAddress.take(pair));
    if (!byAddressTicket || !pairTicket) {
      byAddressTicket?.done(false);
      logEvent("refused", { why: "too many failed logins", officer: name, address });
      return "limited";
    }
    /** @param {boolean} counts */
    const done = (counts) => {
      byAddressTicket.done(counts);
      pairTicket.done(counts);
    };
    const stored = validUserName(name) ? users.current().users.get(name) : undefined;
    const checking = hashes.run(() => passwordMatches(stored, password));
    if (!checking) {
      done(false);
      logEvent("refused", { why: "too many logins at once", officer: name, address });
      return "busy";
    }
    let right;
    try {
      right = await checking;
    } catch (e) {
      done(false);
      throw e;
    }
    // Right for the account it was checked against, which is still the officer's.
    const checked = stored && accountOf(name, stored);
    if (right && checked && account(name) === checked) {
      done(false);
      logEvent("login", { officer: name, address });
      return { account: checked };
    }
    done(true);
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
    health: () => sessions.missing(),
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
    /** @param {number} status */
    const stop = async (status) => {
      if (stopping) return;
      stopping = true;
      logEvent("server stop", { sessions: sessions.byId.size });
      clearInterval(looker);
      watcher?.close();
      server.close();
      sockets.announceStop();
      await sessions.stopAll();
      for (const ws of sockets.wss.clients) ws.close(1012, "server stopping");
      // The close messages out before the connections are cut.
      await new Promise((r) => setTimeout(r, 200));
      server.closeAllConnections?.();
      resolveServe(status);
    };
    process.once("SIGTERM", () => void stop(0));
    process.once("SIGINT", () => void stop(0));
    // The last resort, for a fault no handler expected: said, and the
    // server ends as at SIGTERM (every worksheet kept), with status 1 for
    // the service manager to start it again.
    /** @param {unknown} e */
    const fault = (e) => {
      logEvent("server fault", { error: String(/** @type {Error} */ (e)?.stack ?? e) });
      void stop(1);
    };
    process.on("uncaughtException", fault);
    process.on("unhandledRejection", fault);
  });
}
