// Officers of the office directory through the real server, against slapd
// of the test's own: the login form's table (its answer, its page's text
// and its log line; no bind for an empty password or a NUL), the limit on
// failed logins counted before the bind, the order of --auth, a direct bind
// over StartTLS with the test CA and groups by memberOf, settings that keep
// the server from starting, a directory that has stopped, and a directory
// officer's first session in the page (the folder with the office's
// kavorin.ini, keys, a print, the cap on sessions).

import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { chmodSync, existsSync, writeFileSync } from "node:fs";
import { mkdir, readFile, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { messages } from "../server/directory.js";
import { programSocket } from "./program_socket.js";
import * as h from "./harness.js";
import * as s from "./support/slapd.js";

const skip = s.slapdPath ? false : "no slapd";

/**
 * A login posted through the form from the loopback address FROM (each
 * case from its own, so that the limit per address stays out of the way).
 * @param {string} url @param {string} user @param {string} password @param {string} from
 * @returns {Promise<{status: number, body: string, cookie: string | undefined}>}
 */
function postLogin(url, user, password, from) {
  const body = new URLSearchParams({ user, password }).toString();
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: hostname,
        port,
        method: "POST",
        path: "/login",
        localAddress: from,
        headers: { "Content-Type": "application/x-www-form-urlencoded", "Content-Length": body.length },
      },
      (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (c) => (text += c));
        res.on("end", () =>
          resolve({
            status: res.statusCode ?? 0,
            body: text,
            cookie: res.headers["set-cookie"]?.[0]?.split(";")[0],
          }),
        );
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

/** The login page's text for MESSAGE, as the page writes it. @param {string} message */
const onPage = (message) => message.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/** A file of DIR with TEXT and MODE. @param {string} dir @param {string} name @param {string} text @param {number} mode */
function file(dir, name, text, mode) {
  const path = join(dir, name);
  writeFileSync(path, text);
  chmodSync(path, mode);
  return path;
}

/** The log lines of the server's from FROM on. @param {h.Server} server @param {number} from */
const linesSince = (server, from) =>
  server
    .log()
    .slice(from)
    .split("\n")
    .filter((l) => l !== "");

/**
 * A login and what the directory and the log saw of it.
 * @param {s.TestDirectory} d @param {h.Server} server
 * @param {string} user @param {string} password @param {string} from
 */
async function loginSeen(d, server, user, password, from) {
  const logFrom = server.log().length;
  /** @type {Awaited<ReturnType<typeof postLogin>> | undefined} */
  let answer;
  const seen = await s.seenDuring(
    d,
    async () => (answer = await postLogin(server.url, user, password, from)),
  );
  const r = /** @type {Awaited<ReturnType<typeof postLogin>>} */ (answer);
  return { ...r, from, seen, logged: (/** @type {RegExp} */ line) => loggedSince(server, logFrom, line) };
}

/**
 * The lines of the server's log from FROM on that match LINE, once there
 * is one (the log comes through a pipe of its own, after the answer maybe).
 * @param {h.Server} server @param {number} from @param {RegExp} line
 */
async function loggedSince(server, from, line) {
  const matching = () => linesSince(server, from).filter((l) => line.test(l.replace(/^kavorin-web: /, "")));
  try {
    await h.waitFor(`${line} in the log`, () => matching().length > 0, 10_000);
  } catch {
    assert.fail(`no line ${line} in:\n${linesSince(server, from).join("\n")}`);
  }
  return matching();
}

/**
 * Whether the directory was asked: a connection or a bind (the service
 * account's, or the officer's) before the marker's.
 * @param {{connections: number, text: string}} seen
 */
const asked = (seen) => seen.connections > 0 || /BIND dn="/.test(seen.text);

const escaped = (/** @type {string} */ text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

describe("the office directory through the login form", { skip, timeout: 240_000 }, () => {
  /** @type {s.TestDirectory} */ let d;
  /** @type {h.Server} */ let searching;
  /** @type {h.Server} */ let directTls;
  /** @type {string} */ let servicePasswordFile;
  before(async () => {
    d = await s.startDirectory({ tls: s.haveOpenssl });
    servicePasswordFile = file(d.dir, "service-password", `${s.servicePassword}\n`, 0o600);
    const groups = ["--ldap-group", s.officersGroup, "--ldap-manager-group", s.managersGroup];
    // Search-then-bind, the users file asked first; bob is also a local
    // officer, with a password of his own.
    searching = await h.startServer({
      officers: { lena: "lena-local-pw", bob: "bob-local-pw" },
      args: [
        "--auth",
        "local,ldap",
        "--ldap-url",
        d.url,
        "--ldap-search-base",
        s.people,
        "--ldap-search-filter",
        "(&(objectClass=inetOrgPerson)(uid={user}))",
        "--ldap-service-dn",
        s.serviceDn,
        "--ldap-service-password-file",
        servicePasswordFile,
        ...groups,
        "--sessions-per-officer",
        "1",
      ],
    });
    // A direct bind over StartTLS, the groups read from the officer's
    // memberOf, the directory asked first.
    if (s.haveOpenssl)
      directTls = await h.startServer({
        officers: { lena: "lena-local-pw", bob: "bob-local-pw" },
        args: [
          "--auth",
          "ldap,local",
          "--ldap-url",
          d.url,
          "--ldap-starttls",
          "--ldap-ca",
          /** @type {string} */ (d.caFile),
          "--ldap-bind-dn",
          `uid={user},${s.people}`,
          "--ldap-membership",
          "memberOf",
          ...groups,
        ],
      });
  });
  after(async () => {
    for (const server of [searching, directTls]) {
      if (!server) continue;
      await server.stop();
      await h.removeServer(server);
    }
    if (d) await s.removeDirectory(d);
  });

  test("the login table: each answer, its page and its log line", async () => {
    /**
     * what, user, password, status, the page's message, the log line (after
     * "kavorin-web: "), whether the directory must not even be asked
     * @type {[string, string, string, number, string | undefined, RegExp, boolean][]}
     */
    const table = [
      [
        "right password",
        "alice",
        "alice-pw",
        303,
        undefined,
        /^login officer=alice address=A via=ldap role=officer$/,
        false,
      ],
      [
        "a manager, typed in capitals",
        "BOB",
        "bob-pw",
        303,
        undefined,
        /^login officer=bob address=A via=ldap role=manager$/,
        false,
      ],
      [
        "wrong password",
        "alice",
        "alice-wrong",
        401,
        "Wrong name or password.",
        /^login failed officer=alice address=A detail="the directory refused the bind: result 49/,
        false,
      ],
      [
        "unknown user",
        "zoe",
        "zoe-pw",
        401,
        "Wrong name or password.",
        /^login failed officer=zoe address=A detail="no such user"$/,
        false,
      ],
      [
        "empty password",
        "alice",
        "",
        401,
        "Wrong name or password.",
        /^login failed officer=alice address=A detail="an empty password"$/,
        true,
      ],
      [
        "outside the group",
        "carol",
        "carol-pw",
        403,
        messages.outside,
        /^refused why="not in the officers' group" officer=carol address=A detail="not a member of cn=officers,ou=groups,dc=example,dc=org"$/,
        false,
      ],
      [
        "*",
        "*",
        "alice-pw",
        401,
        "Wrong name or password.",
        /^login failed officer="\*" address=A detail="no such user"$/,
        false,
      ],
      [
        ")( widening the filter",
        "*)(uid=alice",
        "alice-pw",
        401,
        "Wrong name or password.",
        /^login failed officer="\*\)\(uid=alice" address=A detail="no such user"$/,
        false,
      ],
      [
        ", adding an RDN",
        "alice,ou=people",
        "alice-pw",
        401,
        "Wrong name or password.",
        /^login failed officer="alice,ou=people" address=A detail="no such user"$/,
        false,
      ],
      [
        "= naming another attribute",
        "uid=alice",
        "alice-pw",
        401,
        "Wrong name or password.",
        /^login failed officer="uid=alice" address=A detail="no such user"$/,
        false,
      ],
      [
        "a NUL",
        "alice\0",
        "alice-pw",
        401,
        "Wrong name or password.",
        /^login failed officer="alice\\u0000" address=A detail="a NUL in the name"$/,
        true,
      ],
      [
        "not a valid officer name",
        "jürgen",
        "jurgen-pw",
        403,
        messages.badName("jürgen"),
        /^refused why="not a valid officer name" officer="jürgen" address=A detail="'jürgen' is not a valid officer name"$/,
        false,
      ],
      // The users file first: its officers are its own, the directory is never asked.
      [
        "a local officer",
        "lena",
        "lena-local-pw",
        303,
        undefined,
        /^login officer=lena address=A via=local role=officer$/,
        true,
      ],
      [
        "a local officer's name with the directory's password",
        "bob",
        "bob-pw",
        401,
        "Wrong name or password.",
        /^login failed officer=bob address=A$/,
        true,
      ],
    ];
    for (const [i, [what, user, password, status, message, line, unseen]] of table.entries()) {
      const from = `127.0.1.${i + 1}`;
      const r = await loginSeen(d, searching, user, password, from);
      assert.equal(r.status, status, `${what}: ${r.body}`);
      assert.equal(r.cookie !== undefined, status === 303, `${what}: a cookie only for a login`);
      if (message !== undefined) assert.ok(r.body.includes(onPage(message)), `${what}: ${r.body}`);
      const wanted = new RegExp(line.source.replace("address=A", `address=${escaped(from)}`));
      assert.equal((await r.logged(wanted)).length, 1, what);
      assert.equal(
        asked(r.seen),
        !unseen,
        `${what}: the directory was${unseen ? "" : " not"} asked:\n${r.seen.text}`,
      );
    }
  });

  test("the limit on failed logins is counted before the bind", async () => {
    const from = "127.0.2.1";
    for (let i = 0; i < 5; ++i)
      assert.equal((await postLogin(searching.url, "alice", "no", from)).status, 401);
    const sixth = await loginSeen(d, searching, "alice", "alice-pw", from);
    assert.equal(sixth.status, 429);
    assert.equal(asked(sixth.seen), false, `a bind was made:\n${sixth.seen.text}`);
    await sixth.logged(/^refused why="too many failed logins" officer=alice address=127\.0\.2\.1$/);
  });

  test("a directory officer's login is the directory's: its role, and no users file entry", async () => {
    const cookie = /** @type {string} */ (
      (await postLogin(searching.url, "dave", "dave-pw", "127.0.3.1")).cookie
    );
    assert.ok(cookie);
    // A manager's login, and a login that holds like a local one.
    assert.equal((await fetch(`${searching.url}/prints`, { headers: { Cookie: cookie } })).status, 200);
    assert.doesNotMatch(await readFile(join(searching.data, "users"), "utf8"), /^dave:/m);
    // Kept across a restart, tied to the directory's entry, with its role.
    await h.waitFor("the login kept in DIR/logins", async () =>
      / dave \d+ ldap-[0-9a-f]+-[0-9a-f]+ manager\n/.test(
        await readFile(join(searching.data, "logins"), "utf8"),
      ),
    );
    // The role is the manager's at the office's view too; a directory
    // officer's login is refused there, and lists only its own folder.
    const officer = /** @type {string} */ (
      (await postLogin(searching.url, "alice", "alice-pw", "127.0.3.2")).cookie
    );
    await mkdir(join(searching.data, "home/dave"), { recursive: true });
    await writeFile(join(searching.data, "home/dave/Dave.kvr"), "not a worksheet\r\n");
    /** @type {[string, string, number][]} who, what, status */
    const table = [
      ["dave", "/office", 200],
      ["dave", "/office.csv", 200],
      ["alice", "/office", 403],
      ["alice", "/office.csv", 403],
      ["alice", "/office/dave/Dave/json", 403],
    ];
    for (const [who, path, status] of table) {
      const r = await fetch(`${searching.url}${path}`, {
        headers: { Cookie: who === "dave" ? cookie : officer },
      });
      assert.equal(r.status, status, `${who} ${path}`);
    }
    const office = await (await fetch(`${searching.url}/office`, { headers: { Cookie: cookie } })).json();
    assert.deepEqual(
      office.officers
        .find((/** @type {{officer: string}} */ o) => o.officer === "dave")
        ?.worksheets.map((/** @type {{name: string}} */ w) => w.name),
      ["Dave"],
    );
    const own = await (await fetch(`${searching.url}/worksheets`, { headers: { Cookie: officer } })).json();
    assert.deepEqual([own.officer, own.role], ["alice", "officer"]);
    assert.ok(!own.worksheets.some((/** @type {{name: string}} */ w) => w.name === "Dave"));
  });

  test(
    "a direct bind over StartTLS with the test CA, groups by memberOf, the directory asked first",
    { skip: s.haveOpenssl ? false : "no openssl" },
    async () => {
      const alice = await loginSeen(d, directTls, "alice", "alice-pw", "127.0.4.1");
      assert.equal(alice.status, 303);
      assert.match(alice.seen.text, /EXT oid=1\.3\.6\.1\.4\.1\.1466\.20037/);
      assert.match(
        alice.seen.text,
        /BIND dn="uid=alice,ou=people,dc=example,dc=org" mech=SIMPLE bind_ssf=0 ssf=(?!0\b)\d+/,
      );
      /** @type {[string, string, number, RegExp][]} user, password, status, the log line */
      const table = [
        ["Bob", "bob-pw", 303, /login officer=bob address=\S+ via=ldap role=manager$/],
        ["carol", "carol-pw", 403, /refused why="not in the officers' group" officer=carol/],
        // Refused by the directory, then right for the users file.
        ["bob", "bob-local-pw", 303, /login officer=bob address=\S+ via=local role=officer$/],
        ["lena", "lena-local-pw", 303, /login officer=lena address=\S+ via=local role=officer$/],
        ["lena", "wrong", 401, /login failed officer=lena address=\S+$/],
      ];
      for (const [i, [user, password, status, line]] of table.entries()) {
        const r = await loginSeen(d, directTls, user, password, `127.0.4.${i + 2}`);
        assert.equal(r.status, status, `${user}/${password}`);
        await r.logged(new RegExp(line.source.replace("address=\\S+", `address=${escaped(r.from)}`)));
        assert.ok(asked(r.seen), `${user}/${password}: the directory was not asked first:\n${r.seen.text}`);
      }
    },
  );

  test(
    "a directory officer's first session: the folder with the office's kavorin.ini, keys, a print, the cap",
    { skip: h.haveChromium ? false : "no Chromium", timeout: 120_000 },
    async (t) => {
      const home = join(searching.data, "home/alice");
      assert.equal(existsSync(home), false);
      const browser = await h.launchBrowser();
      t.after(() => browser.close());
      const page = await h.sessionPage(browser, searching, "alice", "alice-pw");
      assert.deepEqual(
        await readFile(join(home, "kavorin.ini")),
        await readFile(join(searching.data, "kavorin.ini")),
      );
      await h.toSelection(page);
      await h.typeLine(page, "8");
      await h.pageShows(page, "Enter Client's Name");
      await h.typeLine(page, "Directory");
      await h.pageShows(page, "Name(s): Directory");
      const pdfModule = join(h.kavorin, "..", "lib/kavorin/pdf.so");
      if (existsSync(pdfModule)) {
        await h.typeLine(page, "p");
        await h.pageShows(page, "Page:");
        await h.typeLine(page, "4");
        const href = await h.waitFor(
          "the download",
          () => page.$eval("#prints", (list) => list.querySelector("a")?.getAttribute("href")),
          30_000,
        );
        // The print itself, not its label (.NAME.label) or the session's printer.
        const [print] = (await readdir(join(home, "prints"))).filter((n) => n.startsWith("kavorin-"));
        assert.equal(href, `/prints/${print}`);
        const got = await page.evaluate(async (url) => {
          const r = await fetch(url);
          return { status: r.status, head: new TextDecoder().decode((await r.arrayBuffer()).slice(0, 5)) };
        }, href);
        assert.deepEqual(got, { status: 200, head: "%PDF-" });
      }
      // Its cap on sessions, --sessions-per-officer 1, as a local officer's.
      const cookie = (await page.browserContext().cookies()).find((c) => c.name === "kavorin_session");
      const second = await programSocket(searching.url, `kavorin_session=${cookie?.value}`);
      const refused = await second.told("refused");
      assert.match(refused.reason, /You have 1 sessions running already/);
      assert.match(searching.log(), /session start officer=alice address=127\.0\.0\.1/);
    },
  );
});

describe("settings the directory cannot work with", () => {
  test("the server does not start, and says why", async () => {
    const data = await h.tempFolder("directory-settings");
    try {
      const open = file(data, "open-password", "secret\n", 0o644);
      /** @type {[string[], RegExp][]} */
      const table = [
        [["--ldap-url", "ldap://127.0.0.1:1"], /the directory needs --ldap-bind-dn or --ldap-search-base/],
        [
          ["--ldap-url", "ftp://127.0.0.1", "--ldap-bind-dn", "uid={user}"],
          /--ldap-url: 'ftp:\/\/127\.0\.0\.1' is not ldap:\/\//,
        ],
        [
          [
            "--ldap-url",
            "ldap://127.0.0.1:1",
            "--ldap-search-base",
            s.people,
            "--ldap-service-dn",
            s.serviceDn,
            "--ldap-service-password-file",
            open,
          ],
          /--ldap-service-password-file: .*open-password is mode 0644, which lets every user of this machine read/,
        ],
      ];
      for (const [args, message] of table) {
        const r = h.runCli([
          "--data",
          data,
          "--listen",
          "127.0.0.1:0",
          "--kavorin",
          h.kavorin,
          "--auth",
          "ldap",
          ...args,
        ]);
        assert.equal(r.status, 1, r.stderr);
        assert.match(
          r.stderr,
          new RegExp(`^kavorin-web: ${message.source}.*; the server does not start$`, "m"),
        );
      }
    } finally {
      await (await import("node:fs/promises")).rm(data, { recursive: true, force: true });
    }
  });

  test("a directory reached without TLS off this machine is said at the start", async (t) => {
    const server = await h.startServer({
      args: [
        "--auth",
        "local,ldap",
        "--ldap-url",
        "ldap://192.0.2.1",
        "--ldap-bind-dn",
        `uid={user},${s.people}`,
      ],
    });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    assert.match(
      server.log(),
      /^kavorin-web: --ldap-url ldap:\/\/192\.0\.2\.1 without --ldap-starttls: the officers' passwords cross the network in clear$/m,
    );
  });
});

describe("a directory that has stopped", { skip, timeout: 120_000 }, () => {
  test("the login page says so, /healthz?deep=1 is 503, the users file's officers log in", async (t) => {
    const d = await s.startDirectory();
    t.after(() => s.removeDirectory(d));
    const server = await h.startServer({
      officers: { lena: "lena-local-pw" },
      args: ["--auth", "ldap,local", "--ldap-url", d.url, "--ldap-bind-dn", `uid={user},${s.people}`],
    });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    const deep = async () => {
      const r = await fetch(`${server.url}/healthz?deep=1`);
      return { status: r.status, text: await r.text() };
    };
    assert.deepEqual(await deep(), { status: 200, text: "ok\n" });
    const before = await postLogin(server.url, "alice", "alice-pw", "127.0.5.1");
    assert.equal(before.status, 303);

    await d.stop();
    const logFrom = server.log().length;
    const r = await postLogin(server.url, "alice", "alice-pw", "127.0.5.2");
    assert.equal(r.status, 503);
    assert.ok(r.body.includes("The office directory does not answer; try again or ask IT"), r.body);
    await loggedSince(
      server,
      logFrom,
      /^refused why="the office directory does not answer" officer=alice address=127\.0\.5\.2 detail="[^"]*ECONNREFUSED/,
    );
    const health = await deep();
    assert.equal(health.status, 503);
    assert.match(health.text, /^the office directory does not answer: .*ECONNREFUSED/);
    assert.equal((await fetch(`${server.url}/healthz`)).status, 200, "sessions can start all the same");
    // The directory asked first, and not answering: the users file still is.
    const lena = await postLogin(server.url, "lena", "lena-local-pw", "127.0.5.3");
    assert.equal(lena.status, 303);
    // A directory login made before holds.
    assert.equal(
      (await fetch(`${server.url}/prints`, { headers: { Cookie: /** @type {string} */ (before.cookie) } }))
        .status,
      200,
    );
  });
});
