// Logging in and out: the form, the same answer for an unknown name and a
// wrong password, the limit on failed logins, the cookie, what answers
// without one, the Origin of the terminal's WebSocket, the size caps and
// the time-outs.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { connect } from "node:net";
import * as h from "./harness.js";

const noBrowser = h.haveChromium ? false : "no Chromium";

/** @type {h.Server} */ let server;
before(async () => {
  server = await h.startServer({ officers: { alice: "alice-secret", bob: "bob-secret" } });
});
after(async () => {
  await server.stop();
  await h.removeServer(server);
});

describe("without a login", () => {
  // path, what answers
  const cases = [
    ["/healthz", 200],
    ["/login", 200],
    ["/assets/login.css", 200],
    ["/assets/fonts/DejaVuSansMono.ttf", 200],
    ["/", 303],
    ["/assets/terminal.js", 401],
    ["/assets/xterm/xterm.mjs", 401],
    ["/prints", 401],
    ["/prints/kavorin-2026-01-01-000000.pdf", 401],
    ["/anything", 401],
  ];
  for (const [path, status] of cases)
    test(`GET ${path} answers ${status}`, async () => {
      const r = await fetch(`${server.url}${path}`, { redirect: "manual" });
      assert.equal(r.status, status);
      if (status === 303) assert.equal(r.headers.get("location"), "/login");
    });

  test("the font is DejaVu Sans Mono, served as a web font", async () => {
    const r = await fetch(`${server.url}/assets/fonts/DejaVuSansMono.ttf`);
    assert.equal(r.headers.get("content-type"), "font/ttf");
    assert.ok(Buffer.from(await r.arrayBuffer()).includes(Buffer.from("DejaVu Sans Mono")));
  });

  test("the terminal's WebSocket is refused with 401", async () => {
    assert.equal(await h.openSocket(server.url, { Origin: server.url }), 401);
  });
});

describe("the login form", () => {
  test("a good login answers 303 with a session cookie of 32 random bytes", async () => {
    const r = await fetch(`${server.url}/login`, {
      method: "POST",
      body: new URLSearchParams({ user: "bob", password: "bob-secret" }),
      redirect: "manual",
    });
    assert.equal(r.status, 303);
    assert.equal(r.headers.get("location"), "/");
    const cookie = /** @type {string} */ (r.headers.get("set-cookie"));
    const m = /^kavorin_session=([A-Za-z0-9_-]+); HttpOnly; SameSite=Strict; Path=\/$/.exec(cookie);
    assert.ok(m, cookie);
    assert.equal(Buffer.from(/** @type {string} */ (m[1]), "base64url").length, 32);
  });

  test("an unknown name and a wrong password get the same answer", async () => {
    /** @param {string} user @param {string} password */
    const attempt = async (user, password) => {
      const r = await fetch(`${server.url}/login`, {
        method: "POST",
        body: new URLSearchParams({ user, password }),
        redirect: "manual",
      });
      return { status: r.status, body: await r.text(), cookie: r.headers.get("set-cookie") };
    };
    const wrong = await attempt("bob", "not-it");
    const unknown = await attempt("nobody", "bob-secret");
    assert.equal(wrong.status, 401);
    assert.deepEqual(unknown, wrong);
    assert.equal(wrong.cookie, null);
    assert.match(wrong.body, /Wrong name or password\./);
  });

  test("a body over the cap is answered 413", async () => {
    const r = await fetch(`${server.url}/login`, {
      method: "POST",
      body: `user=bob&password=${"x".repeat(10_000)}`,
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
    });
    assert.equal(r.status, 413);
  });

  test("a request whose headers never end is cut off", async () => {
    const { port } = new URL(server.url);
    const socket = connect(Number(port), "127.0.0.1");
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n");
    const started = Date.now();
    await new Promise((resolve) => socket.once("close", resolve));
    const seconds = (Date.now() - started) / 1000;
    assert.ok(seconds < 15, `closed after ${seconds} s`);
  });
});

describe("the terminal's WebSocket", () => {
  // Origin header, what answers
  const cases = [
    ["the server's own", (/** @type {string} */ url) => url, "open"],
    ["another site", () => "http://evil.example", 403],
    ["the same host on another port", (/** @type {string} */ url) => url.replace(/:\d+$/, ":1"), 403],
    ["none", () => undefined, 403],
  ];
  for (const [what, origin, expected] of cases)
    test(`with the Origin of ${what}: ${expected}`, async () => {
      const cookie = await h.cookieFor(server.url, "bob", "bob-secret");
      const o = /** @type {(url: string) => string | undefined} */ (origin)(server.url);
      const result = await h.openSocket(server.url, { Cookie: cookie, ...(o ? { Origin: o } : {}) });
      if (expected === "open") {
        assert.equal(typeof result, "object");
        const ws = /** @type {import("ws").WebSocket} */ (result);
        const hello = await h.firstMessage(ws);
        assert.equal(/** @type {{type: string}} */ (hello).type, "hello");
        ws.close();
      } else assert.equal(result, expected);
    });

  test("a message over the cap closes it (1009)", async () => {
    const cookie = await h.cookieFor(server.url, "bob", "bob-secret");
    const ws = /** @type {import("ws").WebSocket} */ (
      await h.openSocket(server.url, { Cookie: cookie, Origin: server.url })
    );
    const closed = new Promise((resolve) => ws.once("close", (code) => resolve(code)));
    ws.send("x".repeat(100 * 1024));
    assert.equal(await closed, 1009);
  });
});

describe("in the browser", { skip: noBrowser }, () => {
  /** @type {import("puppeteer-core").Browser} */ let browser;
  before(async () => {
    browser = await h.launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("a wrong password and an unknown user show the same message on the login page", async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const answers = [];
    for (const [user, password] of [
      ["alice", "wrong"],
      ["nobody", "alice-secret"],
    ]) {
      const response = await h.logIn(
        page,
        server.url,
        /** @type {string} */ (user),
        /** @type {string} */ (password),
      );
      answers.push({
        status: response?.status(),
        url: new URL(page.url()).pathname,
        message: await page.$eval(".message", (e) => e.textContent),
      });
    }
    assert.deepEqual(answers[0], { status: 401, url: "/login", message: "Wrong name or password." });
    assert.deepEqual(answers[1], answers[0]);
    await context.close();
  });

  test("log in, the program runs, log out: the cookie no longer opens anything", async () => {
    const page = await h.sessionPage(browser, server, "alice", "alice-secret");
    assert.equal(await page.$eval("#officer", (e) => e.textContent), "alice");
    await h.pageShows(page, "Press ENTER to continue");
    const cookie = (await page.browserContext().cookies()).find((c) => c.name === "kavorin_session");
    assert.ok(cookie?.httpOnly);
    assert.equal(cookie?.sameSite, "Strict");
    // Logging out while the program runs asks first.
    page.once("dialog", (d) => void d.accept());
    await Promise.all([page.waitForNavigation(), page.click("#logout button")]);
    assert.equal(new URL(page.url()).pathname, "/login");
    const r = await fetch(`${server.url}/prints`, {
      headers: { Cookie: `kavorin_session=${cookie?.value}` },
    });
    assert.equal(r.status, 401);
    await h.waitFor("the session's end in the log", () =>
      /session end officer=alice .*how=logout/.test(server.log()),
    );
    await page.browserContext().close();
  });
});

/**
 * A server of the test's own with OFFICERS, and a browser's context, both
 * ended with the test.
 * @param {import("node:test").TestContext} t @param {Record<string, string>} officers
 */
async function serverAndBrowser(t, officers) {
  const s = await h.startServer({ officers });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await s.stop();
    await h.removeServer(s);
  });
  return { s, context: await browser.createBrowserContext() };
}

describe("log out with two tabs", { skip: noBrowser }, () => {
  test("the tab's own session is hung up; the other tab's goes on and is resumed after the next login", async (t) => {
    const { s, context } = await serverAndBrowser(t, { carl: "carl-secret" });
    /** @param {import("puppeteer-core").Page} page @param {string} name */
    const withName = async (page, name) => {
      await h.toSelection(page);
      await h.typeLine(page, "8");
      await h.pageShows(page, "Enter Client's Name");
      await h.typeLine(page, name);
      await h.pageShows(page, `Name(s): ${name}`);
      return /** @type {string} */ (await page.evaluate(() => sessionStorage.getItem("kavorin-session")));
    };
    const first = await context.newPage();
    await first.setViewport({ width: 1000, height: 700 });
    await h.logIn(first, s.url, "carl", "carl-secret");
    const firstId = await withName(first, "FIRST TAB");
    // A second tab of the same browser, so of the same login.
    const second = await context.newPage();
    await second.setViewport({ width: 1000, height: 700 });
    await second.goto(s.url);
    const secondId = await withName(second, "SECOND TAB");
    assert.notEqual(firstId, secondId);

    await first.bringToFront();
    first.once("dialog", (d) => {
      assert.match(d.message(), /Sessions in other windows go on\./);
      void d.accept();
    });
    await Promise.all([first.waitForNavigation(), first.click("#logout button")]);
    assert.equal(new URL(first.url()).pathname, "/login");
    await h.waitFor("the first tab's end", () =>
      new RegExp(
        `session end officer=carl session=${firstId} how=logout status=129 rescue=kavorin.save\\b`,
      ).test(s.log()),
    );
    // The other tab is told, and its program goes on without a page.
    await h.waitFor("the other tab's notice", () => h.shown(second, "#notice"));
    assert.equal(
      await second.$eval("#notice-text", (e) => e.textContent),
      "You logged out in another window. This session goes on for a while: log in again to resume it.",
    );
    assert.match(s.log(), new RegExp(`session without a page officer=carl session=${secondId} `));
    assert.doesNotMatch(s.log(), new RegExp(`session end officer=carl session=${secondId} `));

    await second.bringToFront();
    await Promise.all([second.waitForNavigation(), second.click("#restart")]);
    assert.equal(new URL(second.url()).pathname, "/login");
    await second.type("input[name=user]", "carl");
    await second.type("input[name=password]", "carl-secret");
    await Promise.all([second.waitForNavigation(), second.click("button[type=submit]")]);
    await h.waitFor("the session back", () => second.evaluate(() => window.kavorin?.running));
    await h.pageShows(second, "Name(s): SECOND TAB");
    assert.equal(await second.evaluate(() => sessionStorage.getItem("kavorin-session")), secondId);
    assert.match(s.log(), new RegExp(`resume officer=carl address=\\S+ session=${secondId}`));
    // And it takes keys again.
    await h.typeLine(second, "6");
    await h.pageShows(second, "Enter term in whole numbers");
    await context.close();
  });
});

describe("log out from a tab whose session went on in another", { skip: noBrowser }, () => {
  test("the session is the other tab's now: it goes on, and the tab that logged out asks nothing", async (t) => {
    const { s, context } = await serverAndBrowser(t, { dora: "dora-secret" });
    const first = await context.newPage();
    await first.setViewport({ width: 1000, height: 700 });
    await h.logIn(first, s.url, "dora", "dora-secret");
    await h.toSelection(first);
    await h.typeLine(first, "8");
    await h.pageShows(first, "Enter Client's Name");
    await h.typeLine(first, "MOVED ON");
    await h.pageShows(first, "Name(s): MOVED ON");
    const id = /** @type {string} */ (await first.evaluate(() => sessionStorage.getItem("kavorin-session")));

    // A second tab takes the session up (as Resume in its Sessions list does).
    const second = await context.newPage();
    await second.setViewport({ width: 1000, height: 700 });
    await second.evaluateOnNewDocument((i) => sessionStorage.setItem("kavorin-session", i), id);
    await second.goto(s.url);
    await h.pageShows(second, "Name(s): MOVED ON");
    await h.waitFor("the first tab told", () => h.shown(first, "#notice"));
    assert.match(
      /** @type {string} */ (await first.$eval("#notice-text", (e) => e.textContent)),
      /This session was continued in another window\./,
    );

    await first.bringToFront();
    /** @type {string[]} */
    const asked = [];
    first.on("dialog", (d) => {
      asked.push(d.message());
      void d.accept();
    });
    await Promise.all([first.waitForNavigation(), first.click("#logout button")]);
    assert.equal(new URL(first.url()).pathname, "/login");
    assert.deepEqual(asked, []);
    await h.waitFor("the logout in the log", () => /logout officer=dora /.test(s.log()));
    // The second tab still has its program, and it takes keys.
    await second.bringToFront();
    await h.waitFor("the second tab told", () => h.shown(second, "#notice"));
    assert.doesNotMatch(s.log(), new RegExp(`session end officer=dora session=${id} `));
    assert.match(
      /** @type {string} */ (await second.$eval("#notice-text", (e) => e.textContent)),
      /You logged out in another window\./,
    );
    await context.close();
  });
});

describe("the limit on failed logins", () => {
  // Which key the failures share, and the logins of the failures.
  const cases = [
    { key: "a name", failures: ["carol", "carol", "carol", "carol", "carol"], then: "carol" },
    { key: "an address", failures: ["d1", "d2", "d3", "d4", "d5"], then: "dave" },
  ];
  for (const c of cases)
    test(`after 5 failures of ${c.key} in a minute, even the right password gets 429`, async () => {
      const s = await h.startServer({ officers: { carol: "carol-secret", dave: "dave-secret" } });
      try {
        /** @param {string} user @param {string} password */
        const attempt = async (user, password) =>
          (
            await fetch(`${s.url}/login`, {
              method: "POST",
              body: new URLSearchParams({ user, password }),
              redirect: "manual",
            })
          ).status;
        for (const name of c.failures) assert.equal(await attempt(name, "wrong"), 401);
        assert.equal(await attempt(c.then, `${c.then}-secret`), 429);
        assert.match(s.log(), /refused why="too many failed logins"/);
        assert.doesNotMatch(s.log(), /secret/);
      } finally {
        await s.stop();
        await h.removeServer(s);
      }
    });
});

describe("the log", () => {
  test("one line per event, with the officer and the address, never a password or a cookie", async (t) => {
    const s = await h.startServer({ officers: { erin: "erin-secret-pw" } });
    t.after(async () => {
      await s.stop();
      await h.removeServer(s);
    });
    const post = (/** @type {string} */ password) =>
      fetch(`${s.url}/login`, {
        method: "POST",
        body: new URLSearchParams({ user: "erin", password }),
        redirect: "manual",
      });
    await post("wrong-pw-typed");
    const cookie = await h.cookieFor(s.url, "erin", "erin-secret-pw");
    const ws = /** @type {import("ws").WebSocket} */ (
      await h.openSocket(s.url, { Cookie: cookie, Origin: s.url })
    );
    const { session } = await h.firstMessage(ws);
    await h.openSocket(s.url, { Cookie: cookie, Origin: "http://elsewhere.example" });
    await fetch(`${s.url}/logout`, {
      method: "POST",
      headers: { Cookie: cookie },
      body: new URLSearchParams({ session }),
      redirect: "manual",
    });
    await h.waitFor("the session's end", () => /session end/.test(s.log()));
    const lines = s.log().split("\n");
    // event, what its line holds
    const events = [
      ["login failed", /^kavorin-web: login failed officer=erin address=127\.0\.0\.1$/],
      ["login", /^kavorin-web: login officer=erin address=127\.0\.0\.1 via=local role=officer$/],
      ["session start", /^kavorin-web: session start officer=erin address=127\.0\.0\.1 session=\S+ pid=\d+$/],
      [
        "refused",
        /^kavorin-web: refused why="terminal from another origin" officer=erin address=127\.0\.0\.1 origin=http:\/\/elsewhere\.example$/,
      ],
      ["logout", /^kavorin-web: logout officer=erin address=127\.0\.0\.1$/],
      [
        "session end",
        /^kavorin-web: session end officer=erin session=\S+ how=logout status=129 rescue=none$/,
      ],
    ];
    for (const [event, line] of events)
      assert.equal(
        lines.filter((l) => /** @type {RegExp} */ (line).test(l)).length,
        1,
        `${event}:\n${s.log()}`,
      );
    const value = cookie.split("=")[1] ?? "";
    for (const secret of ["erin-secret-pw", "wrong-pw-typed", value])
      assert.ok(!s.log().includes(secret), secret);
  });
});
