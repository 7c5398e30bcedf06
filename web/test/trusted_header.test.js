// The sign-on proxy's header through the real server: nginx as the README
// writes it (TLS, auth_basic, Remote-User) in front of kavorin-web --proxy,
// with the directory asked for the groups: the proxy's user logged in with
// the server's own cookie, a forged header replaced by nginx's, another
// site's Origin refused, a cookie of another user not taken; the same header
// sent straight to the server from another address ignored and logged; a
// page through the proxy whose Log out ends at the proxy's logout. And the
// header without a directory: the name as the proxy gives it.

import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer, request } from "node:http";
import { request as httpsRequest } from "node:https";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { messages } from "../server/directory.js";
import { unknownText } from "../server/header_sign_in.js";
import { programSocket } from "./program_socket.js";
import * as h from "./harness.js";
import * as n from "./support/nginx.js";
import * as s from "./support/slapd.js";

/**
 * @typedef {{status: number, headers: import("node:http").IncomingHttpHeaders, body: string}} Answer
 */

/**
 * A GET as a browser (or anyone) sends it.
 * @param {string} url @param {Record<string, string>} headers @param {string} [from] the local address
 * @returns {Promise<Answer>}
 */
function get(url, headers, from) {
  return call("GET", url, headers, from);
}

/**
 * A request without a body.
 * @param {string} method @param {string} url @param {Record<string, string>} headers
 * @param {string} [from] the local address
 * @returns {Promise<Answer>}
 */
function call(method, url, headers, from) {
  const send = url.startsWith("https:") ? httpsRequest : request;
  return new Promise((resolve, reject) => {
    send(url, { method, headers, localAddress: from, rejectUnauthorized: false }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (body += c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body }));
    })
      .on("error", reject)
      .end();
  });
}

/** @param {string} who name:password */
const basic = (who) => `Basic ${Buffer.from(who).toString("base64")}`;

/** The cookie an answer sets, as a request sends it back. @param {Answer} r */
const cookieOf = (r) => r.headers["set-cookie"]?.[0]?.split(";")[0];

/** @param {string} message */
const onPage = (message) => message.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/** The README's nginx block of the sign-on proxy. */
function readmeBlock() {
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const section = readme.slice(readme.indexOf("## Signing in with the office directory"));
  const block = /```nginx\n([\s\S]*?)```/.exec(section)?.[1];
  if (!block) throw new Error("no nginx example in the README's Signing in with the office directory");
  return block;
}

const skip = !n.nginxPath ? "no nginx" : !s.slapdPath ? "no slapd" : !s.haveOpenssl ? "no openssl" : false;

describe("behind the sign-on proxy, the directory asked for the groups", { skip, timeout: 240_000 }, () => {
  /** @type {s.TestDirectory} */ let d;
  /** @type {h.Server} */ let server;
  /** @type {n.TestProxy} */ let proxy;
  /** @type {import("node:http").Server} */ let signOut;
  /** @type {string} */ let signOutUrl;
  before(async () => {
    d = await s.startDirectory();
    const password = join(d.dir, "service-password");
    writeFileSync(password, `${s.servicePassword}\n`);
    chmodSync(password, 0o600);
    // The proxy's own logout page, at an origin of its own.
    signOut = createServer((_req, res) => res.end("signed out at the proxy"));
    await new Promise((r) => signOut.listen(0, "127.0.0.1", () => r(undefined)));
    signOutUrl = `http://127.0.0.1:${/** @type {import("node:net").AddressInfo} */ (signOut.address()).port}/signed-out`;
    server = await h.startServer({
      officers: { lena: "lena-local-pw" },
      args: [
        "--proxy",
        "--auth-header",
        "Remote-User",
        "--auth-proxy",
        "127.0.0.1",
        "--auth-logout-url",
        signOutUrl,
        "--ldap-url",
        d.url,
        "--ldap-search-base",
        s.people,
        "--ldap-service-dn",
        s.serviceDn,
        "--ldap-service-password-file",
        password,
        "--ldap-group",
        s.officersGroup,
        "--ldap-manager-group",
        s.managersGroup,
      ],
    });
    s.makeCa(d.dir, "proxy-ca", true);
    const block = readmeBlock();
    proxy = await n.startSignOnProxy({
      backend: server.url,
      users: { alice: "alice-sso", Bob: "bob-sso", carol: "carol-sso", zoe: "zoe-sso" },
      tls: true,
      block: (o) => {
        const ours = block
          .replace("listen 443 ssl;", `listen ${o.listen} ssl;`)
          .replace(/ssl_certificate\s+\S+;/, `ssl_certificate ${join(d.dir, "server.pem")};`)
          .replace(/ssl_certificate_key\s+\S+;/, `ssl_certificate_key ${join(d.dir, "server.key")};`)
          .replace(/auth_basic_user_file\s+\S+;/, `auth_basic_user_file ${o.passwords};`)
          .replace("http://127.0.0.1:8080", o.backend);
        assert.equal((ours.match(/127\.0\.0\.1:\d+/g) ?? []).length, 2, "listen and proxy_pass taken");
        return ours;
      },
    });
  });
  after(async () => {
    await proxy?.stop();
    if (server) {
      await server.stop();
      await h.removeServer(server);
    }
    signOut?.close();
    if (d) await s.removeDirectory(d);
  });

  /** The server's log from now on, while FN runs. @param {() => Promise<Answer>} fn */
  async function withLog(fn) {
    const from = server.log().length;
    const r = await fn();
    return { ...r, log: server.log().slice(from) };
  }

  test("through the proxy: the proxy's user is logged in, as the directory's groups allow", async () => {
    /** @type {[string, Record<string, string>, number, string | undefined, RegExp][]} */
    const table = [
      // what, headers, status, the page's message, the log line
      [
        "an officer",
        { Authorization: basic("alice:alice-sso") },
        303,
        undefined,
        /login officer=alice address=127\.0\.0\.1 via=header role=officer\n/,
      ],
      [
        "a manager, spelt Bob",
        { Authorization: basic("Bob:bob-sso") },
        303,
        undefined,
        /login officer=bob address=127\.0\.0\.1 via=header role=manager\n/,
      ],
      [
        "a forged Remote-User is replaced by the proxy's",
        { Authorization: basic("alice:alice-sso"), "Remote-User": "Bob" },
        303,
        undefined,
        /login officer=alice address=127\.0\.0\.1 via=header role=officer\n/,
      ],
      [
        "outside the group",
        { Authorization: basic("carol:carol-sso") },
        403,
        messages.outside,
        /refused why="not in the officers' group" officer=carol address=127\.0\.0\.1 via=header detail="not a member of /,
      ],
      [
        "not in the directory",
        { Authorization: basic("zoe:zoe-sso") },
        403,
        unknownText,
        /refused why="not in the office directory" officer=zoe address=127\.0\.0\.1 via=header detail="no such user"/,
      ],
      [
        "another site's page",
        { Authorization: basic("alice:alice-sso"), Origin: "https://elsewhere.example" },
        403,
        undefined,
        /refused why="header login from another origin" officer=alice address=127\.0\.0\.1 via=header\n/,
      ],
    ];
    for (const [what, headers, status, message, line] of table) {
      const r = await withLog(() => get(`${proxy.url}/login`, headers));
      assert.equal(r.status, status, `${what}: ${r.body}`);
      assert.match(r.log, line, what);
      if (message) assert.ok(r.body.includes(onPage(message)), `${what}: ${r.body}`);
      const cookie = r.headers["set-cookie"]?.[0];
      if (status !== 303) {
        assert.equal(cookie, undefined, what);
        continue;
      }
      // The server's own cookie, Secure since the proxy is reached by HTTPS.
      assert.equal(r.headers.location, "/", what);
      assert.match(
        String(cookie),
        /^kavorin_session=[\w-]{43}; HttpOnly; SameSite=Strict; Path=\/; Secure$/,
        what,
      );
      const page = await get(`${proxy.url}/`, { ...headers, Cookie: String(cookieOf(r)) });
      assert.equal(page.status, 200, what);
    }
  });

  test("the cookie of one user is not another's, whom the proxy now names", async () => {
    const alice = { Authorization: basic("alice:alice-sso") };
    const cookie = String(cookieOf(await get(`${proxy.url}/login`, alice)));
    assert.equal((await get(`${proxy.url}/prints`, { ...alice, Cookie: cookie })).status, 200);
    // Alice's session, its socket as the proxy passes it on (from its address).
    const session = await programSocket(server.url, cookie, "new=1", { "Remote-User": "alice" });
    await session.shows("Press ENTER to continue");
    await assert.rejects(
      programSocket(server.url, cookie, "new=1", { "Remote-User": "Bob" }),
      /refused: 401/,
    );

    const bob = { Authorization: basic("Bob:bob-sso"), Cookie: cookie };
    assert.equal((await get(`${proxy.url}/prints`, bob)).status, 401);
    assert.equal((await get(`${proxy.url}/`, bob)).headers.location, "/login");
    const again = await withLog(() => get(`${proxy.url}/login`, bob));
    assert.equal(again.status, 303);
    assert.match(again.log, /login officer=bob address=127\.0\.0\.1 via=header role=manager\n/);
    // Alice's login ended there, as at a logout from another window: her
    // cookie opens nothing, her page is told, and her session waits for her
    // next login.
    assert.equal((await get(`${proxy.url}/prints`, { ...alice, Cookie: cookie })).status, 401);
    await session.closed;
    assert.doesNotMatch(server.log(), /session end officer=alice/);
    const next = String(cookieOf(await get(`${proxy.url}/login`, alice)));
    const listed = await get(`${proxy.url}/sessions`, { ...alice, Cookie: next });
    assert.equal(JSON.parse(listed.body).length, 1, listed.body);
  });

  test("straight to the server from another address the header is ignored, and logged", async () => {
    for (const path of ["/login", "/"]) {
      const r = await withLog(() => get(`${server.url}${path}`, { "Remote-User": "alice" }, "127.0.0.2"));
      assert.equal(r.headers["set-cookie"], undefined, path);
      if (path === "/login") {
        assert.equal(r.status, 200);
        assert.match(r.body, /<form method="post" action="\/login">/);
        assert.match(
          r.log,
          /refused why="Remote-User from an address not of --auth-proxy, ignored" officer=alice address=127\.0\.0\.2\n/,
        );
      } else assert.deepEqual([r.status, r.headers.location], [303, "/login"]);
    }
    // The login form still works there, for the users file's officers.
    const form = await fetch(`${server.url}/login`, {
      method: "POST",
      body: new URLSearchParams({ user: "lena", password: "lena-local-pw" }),
      redirect: "manual",
    });
    assert.equal(form.status, 303);
  });

  test(
    "a page through the proxy: the program runs, and Log out ends at the proxy's logout",
    { skip: h.haveChromium ? false : "no Chromium", timeout: 120_000 },
    async (t) => {
      const browser = await h.launchBrowser({ args: ["--ignore-certificate-errors"] });
      t.after(() => browser.close());
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.authenticate({ username: "alice", password: "alice-sso" });
      await page.goto(`${proxy.url}/`);
      await h.waitFor("the program to run", () => page.evaluate(() => window.kavorin?.running));
      await h.pageShows(page, "Press ENTER to continue");
      await page.keyboard.press("Enter");
      await h.pageShows(page, "Main Screen");
      assert.match(server.log(), /session start officer=alice address=127\.0\.0\.1/);
      page.on("dialog", (dialog) => void dialog.accept());
      await Promise.all([page.waitForNavigation(), page.click("#logout button")]);
      assert.equal(page.url(), signOutUrl);
      assert.match(await page.evaluate(() => document.body.textContent ?? ""), /signed out at the proxy/);
      await h.waitFor("the logout", () => /logout officer=alice address=127\.0\.0\.1\n/.test(server.log()));
    },
  );
});

describe("the header without a directory", () => {
  /** @type {h.Server} */ let server;
  before(async () => {
    server = await h.startServer({
      officers: {},
      args: ["--auth-header", "X-Forwarded-User", "--auth-proxy", "127.0.0.1/32,::1"],
    });
  });
  after(async () => {
    await server.stop();
    await h.removeServer(server);
  });

  test("the proxy's name, in lower case, is the officer's; one that cannot be a folder's is refused", async () => {
    /** @type {[string, string, number, RegExp][]} header, from, status, the log line */
    const table = [
      ["Ann", "127.0.0.1", 303, /login officer=ann address=127\.0\.0\.1 via=header role=officer\n/],
      [
        "a/b",
        "127.0.0.1",
        403,
        /refused why="not a valid officer name" officer=a\/b address=127\.0\.0\.1 via=header\n/,
      ],
      [
        "ann",
        "127.0.0.3",
        200,
        /refused why="X-Forwarded-User from an address not of --auth-proxy, ignored" officer=ann address=127\.0\.0\.3\n/,
      ],
    ];
    for (const [name, from, status, line] of table) {
      const logFrom = server.log().length;
      const r = await get(`${server.url}/login`, { "X-Forwarded-User": name }, from);
      assert.equal(r.status, status, `${name} from ${from}`);
      assert.match(server.log().slice(logFrom), line);
      if (status === 403) assert.ok(r.body.includes(onPage(messages.badName(name))), r.body);
      if (status === 303) {
        const cookie = String(cookieOf(r));
        // A login like any other: the officer's sessions list answers.
        const list = await get(`${server.url}/sessions`, { Cookie: cookie, "X-Forwarded-User": name }, from);
        assert.deepEqual([list.status, list.body], [200, "[]"]);
      }
    }
  });
});

describe("a sign-on proxy on another machine, which ends TLS", () => {
  // 127.0.0.3 stands for the proxy's machine: no --proxy, so only
  // --auth-proxy makes its forwarding headers believed.
  /** @type {h.Server} */ let server;
  before(async () => {
    server = await h.startServer({
      officers: {},
      args: ["--auth-header", "X-Forwarded-User", "--auth-proxy", "127.0.0.3"],
    });
  });
  after(async () => {
    await server.stop();
    await h.removeServer(server);
  });

  test("its client's address and https are believed from it, and from nobody else", async () => {
    const https = { "X-Forwarded-Proto": "https", "X-Forwarded-For": "10.1.2.3" };
    const logFrom = server.log().length;
    const login = await get(`${server.url}/login`, { ...https, "X-Forwarded-User": "ann" }, "127.0.0.3");
    assert.equal(login.status, 303);
    assert.match(String(login.headers["set-cookie"]), /; Secure$/);
    assert.match(
      server.log().slice(logFrom),
      /login officer=ann address=10\.1\.2\.3 via=header role=officer\n/,
    );
    const cookie = String(cookieOf(login));
    const origin = `https://${new URL(server.url).host}`;
    const removal = { ...https, Cookie: cookie, Origin: origin, "X-Forwarded-User": "ann" };
    // through the proxy: the browser's https:// origin is the server's own
    // (404: there is no such print), the same request from elsewhere is not
    // (403), whatever it says of https
    const print = `${server.url}/prints/kavorin-2026-01-01-000000.pdf`;
    assert.equal((await call("DELETE", print, removal, "127.0.0.3")).status, 404);
    const { "X-Forwarded-User": _, ...straight } = removal;
    assert.equal((await call("DELETE", print, straight, "127.0.0.2")).status, 403);
  });
});
