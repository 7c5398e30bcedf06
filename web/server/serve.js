// kavorin-web's server, in its steps: check what it needs (the program,
// the data folder, TLS, the users file, the office directory's settings,
// bubblewrap), make its parts (the officers of the users file, the logins,
// the sign-in methods and the sign-on proxy's header, the sessions, the
// terminal's sockets, the officers' worksheets, the routes), watch DIR/users
// (a change is seen at once: the logins and sessions of an account that
// ended end with it), sweep the removed worksheets (at the start and daily),
// listen, and on SIGTERM hang every program up, wait for their rescue
// files and end with status 0. At the start the printed reports older than
// the office keeps them are cleared.

import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { accessSync, constants, readFileSync, watch } from "node:fs";
import { mkdir, readdir } from "node:fs/promises";
import { userInfo } from "node:os";
import { delimiter, isAbsolute, join, resolve } from "node:path";
import { say } from "./say.js";
import { ensureOfficeSettings, homeOf } from "./officer_home.js";
import { clearOldPrints } from "./prints.js";
import { sandboxProblem } from "./sandbox.js";
import { Logins } from "./logins.js";
import { SignIn } from "./sign_in.js";
import { UsersView, readUsersFile, badLineText, prepareDecoy, usersFileSignIn } from "./users.js";
import { httpHandler } from "./routes.js";
import { terminalSockets } from "./terminal_socket.js";
import { Sessions } from "./sessions.js";
import { Worksheets, scheduleSweeps } from "./worksheets.js";
import { validUserName } from "./options.js";
import { logEvent } from "./log.js";
import { openDirectory, DirectorySettingsError } from "./directory.js";
import { Accounts, accountKind, directorySignIn, directoryTies } from "./directory_sign_in.js";
import { HeaderSignIn } from "./header_sign_in.js";
import { forwardersOf } from "./trusted_proxy.js";
import { isLoopback, logoutTarget } from "./options.js";

/**
 * @typedef {import("./options.js").Settings} Settings
 * @typedef {{program: string, tls: {cert: Buffer, key: Buffer} | undefined,
 *   directory: import("./directory.js").Directory | undefined}} Prepared
 *   program: its absolute path; directory: the office directory's, under --ldap-url
 */

/**
 * The office directory of the --ldap-* options, its files read now.
 * @param {Settings} s
 * @throws {DirectorySettingsError} what is wrong with them
 */
function directoryOf(s) {
  if (s.ldapUrl === undefined) return undefined;
  return openDirectory({
    url: s.ldapUrl,
    startTls: s.ldapStartTls,
    caFile: s.ldapCa,
    bindDn: s.ldapBindDn,
    searchBase: s.ldapSearchBase,
    searchFilter: s.ldapSearchFilter,
    serviceDn: s.ldapServiceDn,
    servicePasswordFile: s.ldapServicePasswordFile,
    group: s.ldapGroup,
    managerGroup: s.ldapManagerGroup,
    membership: s.ldapMembership,
    timeoutMs: s.ldapTimeoutMs,
  });
}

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
 * Everything the server needs before it may listen, or what is missing
 * (said, and the server does not start).
 * @param {Settings} s @returns {Promise<Prepared | undefined>}
 */
async function prepare(s) {
  const program = findProgram(s.kavorin);
  if (!program) {
    say(`cannot find the program '${s.kavorin}': install kavorin or give its path with --kavorin`);
    return undefined;
  }
  const usersPath = join(s.data, "users");
  /** @type {Prepared["tls"]} */
  let tls;
  /** @type {Prepared["directory"]} */
  let directory;
  try {
    directory = directoryOf(s);
  } catch (e) {
    if (!(e instanceof DirectorySettingsError)) throw e;
    say(`${e.message}; the server does not start`);
    return undefined;
  }
  if (directory && !directory.secure && !directory.startTls && !isLoopback(directory.host))
    say(
      `--ldap-url ${directory.url} without --ldap-starttls: the officers' passwords cross the network in clear`,
    );
  try {
    await ensureOfficeSettings(s.data);
    await mkdir(join(s.data, "home"), { recursive: true, mode: 0o700 });
    if (s.tlsCert && s.tlsKey) tls = { cert: readFileSync(s.tlsCert), key: readFileSync(s.tlsKey) };
    // A users file the server's user cannot read would fail every login.
    try {
      readUsersFile(usersPath);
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
    return undefined;
  }
  if (s.noSandbox) {
    say(
      "--no-sandbox: the programs run unconfined, and every officer's program can reach every officer's folder",
    );
  } else {
    const problem = await sandboxProblem({ program, home: join(s.data, "home") });
    if (problem) {
      say(
        `${problem}; the programs cannot be confined, so the server does not start (--no-sandbox starts it unconfined)`,
      );
      return undefined;
    }
  }
  // Unknown names are checked against it: made now, so the first such
  // login takes no longer than the others.
  await prepareDecoy();
  return { program, tls, directory };
}

/**
 * The parts of the server, wired together.
 * @param {Settings} s @param {Prepared} p @param {() => boolean} stopping
 */
function makeParts(s, p, stopping) {
  const usersPath = join(s.data, "users");
  // The officers of the users file, read again whenever it has changed.
  const users = new UsersView(
    usersPath,
    (bad) => bad.forEach((b) => say(badLineText(b, usersPath))),
    (e) => logEvent("users file unreadable", { error: e.message }),
  );
  users.current();
  const directory = p.directory;
  const ldapAccounts = s.auth.includes("ldap") ? new Accounts("ldap", directoryTies(s)) : undefined;
  // The groups of a header's user are the directory's to say.
  const groups = s.ldapGroup !== undefined || s.ldapManagerGroup !== undefined;
  const headerAccounts =
    s.authHeader === undefined
      ? undefined
      : new Accounts("header", [s.authHeader.toLowerCase(), s.authProxy, groups ? directoryTies(s) : []]);
  /**
   * The officer's account now, of the method that made WAS: a login of a
   * method the server was started without, or under other settings, ends.
   * @param {string} officer @param {string} was
   */
  const account = (officer, was) => {
    const kind = accountKind(was);
    if (kind === "local") return s.auth.includes("local") ? users.account(officer) : undefined;
    return (kind === "ldap" ? ldapAccounts : headerAccounts)?.holds(was) ? was : undefined;
  };
  // A login of the users file's has the role the file gives it now; one of
  // the directory's, the role its groups gave it at the login.
  const logins = new Logins(join(s.data, "logins"), account, (officer, acct) => users.role(officer, acct));
  // The sign-in methods in the order they are asked.
  const methods = s.auth.map((name) =>
    name === "local"
      ? usersFileSignIn(users)
      : directorySignIn(
          /** @type {import("./directory.js").Directory} */ (directory),
          /** @type {Accounts} */ (ldapAccounts),
        ),
  );
  const signIn = new SignIn({ methods, logins });
  const proxy = forwardersOf(s);
  const header =
    s.authHeader === undefined
      ? undefined
      : new HeaderSignIn({
          header: s.authHeader,
          proxies: /** @type {string} */ (s.authProxy),
          proxy,
          accounts: /** @type {Accounts} */ (headerAccounts),
          logins,
          directory: groups ? directory : undefined,
        });
  const agrees = header && header.agrees.bind(header);
  const sessions = new Sessions({ settings: s, program: p.program });
  const worksheets = new Worksheets({ program: p.program, sandbox: !s.noSandbox });
  // The office's officers: the users file's, and every one with a folder
  // (signed in another way, or removed from the file: the folder stays).
  const officers = async () => {
    const folders = await readdir(join(s.data, "home")).catch(() => /** @type {string[]} */ ([]));
    return [...new Set([...users.current().users.keys(), ...folders.filter(validUserName)])].sort();
  };
  const sockets = terminalSockets({
    settings: s,
    logins,
    sessions,
    stopping,
    account,
    agrees,
    proxy,
    worksheetFile: (officer, name) => worksheets.fileOf(homeOf(s.data, officer), name).catch(() => undefined),
    watchWorksheets: (officer, changed) => worksheets.watch(homeOf(s.data, officer), changed),
  });
  logins.onEnded = (digest) => sockets.loginEnded(digest);
  const handler = httpHandler({
    data: s.data,
    secure: p.tls !== undefined,
    proxy,
    logins,
    signIn: (name, password, address) => signIn.attempt(name, password, address),
    onLogout: (token, officer, session) => sockets.loggedOut(token, officer, session),
    sessionsOf: (officer) => sockets.listFor(officer),
    health: () => sessions.missing(),
    worksheets: { store: worksheets, officers, keepRemovedMs: s.keepRemovedMs },
    deepHealth: directory && directoryHealth(directory),
    header,
    logout: s.authLogoutUrl === undefined ? undefined : logoutTarget(s.authLogoutUrl),
  });
  return { users, logins, sessions, sockets, handler, worksheets };
}

/**
 * The deep health check of the office directory: whether it answers (and
 * takes the service account). Checks asked for at once share one.
 * @param {import("./directory.js").Directory} directory
 * @returns {() => Promise<string | undefined>}
 */
function directoryHealth(directory) {
  /** @type {Promise<string | undefined> | undefined} */
  let checking;
  return () => {
    checking ??= directory
      .check()
      .then((r) => {
        if (r.ok) return undefined;
        logEvent("directory unavailable", { why: r.why });
        return `the office directory does not answer: ${r.why}`;
      })
      .finally(() => (checking = undefined));
    return checking;
  };
}

/**
 * A user command changed DIR/users (it is replaced, so the folder is
 * watched): the ended accounts' logins and sessions end now. The look every
 * second is for file systems that tell no changes.
 * @param {string} data @param {ReturnType<typeof makeParts>} parts @returns {() => void} stops it
 */
function watchUsers(data, { users, logins, sockets }) {
  let seen = users.seen;
  const changed = () => {
    users.current();
    if (users.seen === seen) return;
    seen = users.seen;
    logins.prune();
    sockets.revokeEnded();
  };
  /** @type {import("node:fs").FSWatcher | undefined} */
  let watcher;
  try {
    watcher = watch(data, (_event, name) => {
      if (name === null || name === "users") changed();
    });
    watcher.on("error", () => watcher?.close());
  } catch {
    // looked at every second only
  }
  const looker = setInterval(changed, 1000);
  looker.unref();
  return () => {
    clearInterval(looker);
    watcher?.close();
  };
}

/**
 * The HTTP(S) server, cut off from slow or half-open requests.
 * @param {Prepared} p @param {ReturnType<typeof makeParts>} parts
 */
function makeServer(p, { handler, sockets }) {
  // Half-open requests are looked for every second.
  const serverOptions = { connectionsCheckingInterval: 1000 };
  const server = p.tls
    ? createTlsServer({ ...p.tls, ...serverOptions }, handler)
    : createServer(serverOptions, handler);
  server.headersTimeout = 10_000;
  server.requestTimeout = 20_000;
  server.keepAliveTimeout = 5_000;
  server.setTimeout(60_000);
  server.on("upgrade", sockets.upgrade);
  server.on("clientError", (_err, socket) => socket.destroy());
  return server;
}

/**
 * @param {import("node:http").Server} server @param {Settings} s @param {boolean} https
 * @returns {Promise<boolean>} whether it listens
 */
async function listen(server, s, https) {
  const { host, port } = s.listen;
  try {
    await new Promise((resolveListen, reject) => {
      server.once("error", reject);
      server.listen(port, host, () => resolveListen(undefined));
    });
  } catch (e) {
    say(`cannot listen on ${host}:${port}: ${/** @type {Error} */ (e).message}`);
    return false;
  }
  const address = /** @type {import("node:net").AddressInfo} */ (server.address());
  const shown = address.family === "IPv6" ? `[${address.address}]` : address.address;
  say(`listening on ${https ? "https" : "http"}://${shown}:${address.port}/`);
  return true;
}

/**
 * @param {Settings} s
 * @returns {Promise<number>} the exit status
 */
export async function serve(s) {
  const prepared = await prepare(s);
  if (!prepared) return 1;
  await clearOldPrints(s.data, s.keepPrintsDays);
  let stopping = false;
  const parts = makeParts(s, prepared, () => stopping);
  const stopWatching = watchUsers(s.data, parts);
  const server = makeServer(prepared, parts);
  if (!(await listen(server, s, prepared.tls !== undefined))) return 1;
  const sweeps = scheduleSweeps(parts.worksheets, s.data, {
    keepMs: s.keepRemovedMs,
    swept: (deleted) => {
      if (deleted > 0) logEvent("removed worksheets deleted", { count: deleted });
    },
  });

  const { sessions, sockets } = parts;
  return new Promise((resolveServe) => {
    /** @param {number} status */
    const stop = async (status) => {
      if (stopping) return;
      stopping = true;
      logEvent("server stop", { sessions: sessions.byId.size });
      stopWatching();
      sweeps.stop();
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
