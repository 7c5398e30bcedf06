// How sessions end: Q (the page offers to start again), a closed tab and
// the idle time-out (the program is hung up and keeps its worksheet as
// kavorin.save, which the next session tells about), SIGTERM to the server
// with several sessions running, and the caps on sessions.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.js";

const skip = h.haveChromium ? false : "no Chromium";

/** @type {import("puppeteer-core").Browser} */ let browser;
before(async () => {
  if (!skip) browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
});

/**
 * A server for the test, stopped and removed at its end.
 * @param {import("node:test").TestContext} t @param {Parameters<typeof h.startServer>[0]} [o]
 */
async function serverFor(t, o) {
  const server = await h.startServer(o);
  t.after(async () => {
    await server.stop();
    await h.removeServer(server);
  });
  return server;
}

describe("the end of a session", { skip }, () => {
  test("Q ends the program: the page says so and starts it again on request", async (t) => {
    const server = await serverFor(t);
    const page = await h.sessionPage(browser, server);
    await h.toSelection(page);
    await h.typeLine(page, "q");
    await h.waitFor("the notice", () => h.shown(page, "#notice"));
    assert.equal(await page.$eval("#notice-text", (e) => e.textContent), "The program has ended.");
    assert.equal(await page.$eval("#restart", (e) => e.textContent), "Start again");
    await h.waitFor("the log", () => /how=quit status=0/.test(server.log()));
    await page.click("#restart");
    await h.pageShows(page, "Press ENTER to continue");
    assert.equal(!(await h.shown(page, "#notice")), true);
    await page.browserContext().close();
  });

  test("a closed tab hangs the program up: kavorin.save.kvr holds the figures; the next session says so", async (t) => {
    const server = await serverFor(t, { args: ["--grace", "0"] });
    const page = await h.sessionPage(browser, server);
    await h.toSelection(page);
    await h.enterFigures(page, "30", "9", "SMITH, JOHN");
    const context = page.browserContext();
    await page.close({ runBeforeUnload: false });
    const home = join(server.data, "home/alice");
    await h.waitFor("the session's end", () =>
      /session end officer=alice .*how=hang-up status=129 rescue=kavorin.save\b/.test(server.log()),
    );
    const kept = h.worksheet(home, "kavorin.save");
    assert.deepEqual([kept.name, kept.years_financed, kept.interest_rate], ["SMITH, JOHN", 30, 9]);

    const next = await context.newPage();
    await next.goto(server.url);
    await h.waitFor("the kept message", () => h.shown(next, "#kept"));
    assert.equal(
      await next.$eval("#kept-text", (e) => e.textContent),
      "Your last session was hung up. The worksheet was kept as kavorin.save (SMITH, JOHN): open it with F, O.",
    );
    // Told once: the session after that says nothing.
    next.on("dialog", (d) => void d.accept());
    await next.reload();
    await h.waitFor("the program", () => next.evaluate(() => window.kavorin?.running));
    assert.equal(!(await h.shown(next, "#kept")), true);
    await context.close();
  });

  test("no key for the idle time: the program is hung up and keeps its worksheet", async (t) => {
    const server = await serverFor(t, { args: ["--idle-timeout", "4s"] });
    const page = await h.sessionPage(browser, server);
    await h.toSelection(page);
    await h.enterFigures(page, "15", "6", "IDLE");
    await h.waitFor("the notice", () => h.shown(page, "#notice"), 15_000);
    assert.equal(
      await page.$eval("#notice-text", (e) => e.textContent),
      "The session was hung up after a long time without a key. The worksheet was kept as kavorin.save (IDLE): open it with F, O.",
    );
    assert.match(server.log(), /how=idle status=129 rescue=kavorin.save/);
    assert.equal(h.worksheet(join(server.data, "home/alice"), "kavorin.save").name, "IDLE");
    await page.browserContext().close();
  });

  test("SIGTERM to the server with three sessions: three rescue files, then status 0", async (t) => {
    const server = await serverFor(t, {
      officers: { ann: "ann-secret", ben: "ben-secret", cy: "cy-secret" },
    });
    const names = ["ann", "ben", "cy"];
    const pages = [];
    for (const name of names) {
      const page = await h.sessionPage(browser, server, name, `${name}-secret`);
      await h.toSelection(page);
      await h.enterFigures(page, "20", "5", name.toUpperCase());
      pages.push(page);
    }
    assert.equal(await server.stop(), 0);
    for (const name of names)
      assert.equal(h.worksheet(join(server.data, "home", name), "kavorin.save").name, name.toUpperCase());
    for (const [i, page] of pages.entries())
      assert.equal(
        await page.$eval("#notice-text", (e) => e.textContent ?? ""),
        "The server is restarting: the page goes on by itself once it is back. " +
          `The worksheet was kept as kavorin.save (${names[i]?.toUpperCase()}): open it with F, O.`,
      );
    // Back on the same address and data: each page goes on by itself, logged
    // in as it was, and says where the worksheet was kept.
    const port = new URL(server.url).port;
    const again = await h.startServer({
      data: server.data,
      officers: {},
      args: ["--listen", `127.0.0.1:${port}`],
    });
    t.after(() => again.stop());
    for (const [i, page] of pages.entries()) {
      await h.waitFor("the page back", () => h.shown(page, "#kept"), 20_000);
      assert.equal(
        await page.$eval("#kept-text", (e) => e.textContent),
        `The server was restarted. The worksheet was kept as kavorin.save (${names[i]?.toUpperCase()}): open it with F, O.`,
      );
      await h.pageShows(page, "Press ENTER to continue");
    }
  });
});

describe("the caps on sessions", { skip }, () => {
  // options, the sessions to open (by officer), which one is refused
  const cases = [
    {
      args: ["--sessions-per-officer", "2"],
      open: ["ann", "ann", "ann"],
      reason: /You have 2 sessions running already/,
    },
    { args: ["--max-sessions", "2"], open: ["ann", "ben", "ann"], reason: /as many sessions as it may/ },
  ];
  for (const c of cases)
    test(`${c.args.join(" ")}: the last of ${c.open.join(", ")} is refused`, async (t) => {
      const server = await serverFor(t, {
        officers: { ann: "ann-secret", ben: "ben-secret" },
        args: [...c.args, "--grace", "0"],
      });
      const opened = [];
      for (const name of c.open.slice(0, -1))
        opened.push(await h.sessionPage(browser, server, name, `${name}-secret`));
      const last = /** @type {string} */ (c.open.at(-1));
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await h.logIn(page, server.url, last, `${last}-secret`);
      await h.waitFor("the refusal", () => h.shown(page, "#notice"));
      assert.match(await page.$eval("#notice-text", (e) => e.textContent ?? ""), c.reason);
      // The officer's running sessions are offered to resume.
      const mine = c.open.slice(0, -1).filter((n) => n === last).length;
      assert.equal((await page.$$(".sessions li")).length, mine);
      // One ending makes room.
      await opened[0]?.close({ runBeforeUnload: false });
      await h.waitFor("the first session's end", () => /session end/.test(server.log()));
      await page.click("#restart");
      await h.waitFor("the program", () => page.evaluate(() => window.kavorin.running));
      await context.close();
      for (const p of opened.slice(1)) await p.browserContext().close();
    });
});

test("no rescue file when there was nothing to keep", { skip }, async (t) => {
  const server = await serverFor(t, { args: ["--grace", "0"] });
  const page = await h.sessionPage(browser, server);
  await h.pageShows(page, "Press ENTER to continue");
  await page.close({ runBeforeUnload: false });
  await h.waitFor("the end", () => /how=hang-up status=129 rescue=none/.test(server.log()));
  assert.equal(existsSync(join(server.data, "home/alice/kavorin.save.kvr")), false);
});
