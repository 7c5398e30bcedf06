// Sessions that survive their connection: after a dropped WebSocket, a
// network gone for longer than two pings, a reload, or from a second
// browser of the same officer, the page gets the exact screen back (every
// cell and colour, the cursor's place and shape) and the next keys act as
// they would have; another officer can neither see nor resume it; one page
// at a time; after the grace period the program keeps its worksheet.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import * as h from "./harness.js";
import { cellsOfPage } from "./cells.js";

const skip = h.haveChromium ? false : "no Chromium";

/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {h.Server} */ let server;
before(async () => {
  if (skip) return;
  browser = await h.launchBrowser();
  server = await h.startServer({
    officers: { alice: "alice-secret", bob: "bob-secret" },
    args: ["--ping", "1s"],
  });
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
});

/** Everything of the page's screen that must come back. @param {import("puppeteer-core").Page} page */
async function screenState(page) {
  await h.sleep(200); // the last output drawn
  return page.evaluate(() => {
    const t = window.kavorin.term;
    return {
      cursor: [t.buffer.active.cursorX, t.buffer.active.cursorY],
      shape: window.kavorin.cursorShape,
      drawn: document.querySelector(".xterm-cursor")?.className ?? "hidden",
      insert: t.modes.insertMode,
      keys: t.modes.applicationCursorKeysMode,
    };
  });
}

/** A page in the middle of typing a name, in insert mode (the bar cursor). */
async function midEntry() {
  const page = await h.sessionPage(browser, server);
  await h.toSelection(page);
  await h.enterFigures(page, "30", "9", "SMITH");
  await h.typeLine(page, "8");
  await h.pageShows(page, "Enter Client's Name");
  await page.keyboard.type("JONES");
  await page.keyboard.press("Home");
  await page.keyboard.press("Insert");
  await h.waitFor("the bar cursor", () => page.evaluate(() => window.kavorin.cursorShape === "bar"));
  return page;
}

/** @param {import("puppeteer-core").Page} page */
async function connected(page) {
  await h.waitFor("connected", () => page.$eval("#state", (e) => e.textContent === "connected"), 20_000);
}

/** Types the rest of the name and checks the outcome. @param {import("puppeteer-core").Page} page */
async function finishName(page) {
  await page.keyboard.type("MR ");
  await page.keyboard.press("Enter");
  await h.pageShows(page, "Name(s): MR JONES");
}

describe("resume", { skip, timeout: 180_000 }, () => {
  // How the connection goes away, and how the page comes back.
  const cases = [
    {
      how: "the WebSocket closed under the page",
      drop: async (/** @type {import("puppeteer-core").Page} */ page) => {
        const resumes = server.log().split("\nkavorin-web: resume ").length;
        await page.evaluate(() => window.kavorin.connection?.drop());
        await h.waitFor("the page back", () => server.log().split("\nkavorin-web: resume ").length > resumes);
        return page;
      },
    },
    {
      how: "the network gone for longer than two pings",
      drop: async (/** @type {import("puppeteer-core").Page} */ page) => {
        const offline = await h.networkSwitch(page);
        await offline(true);
        await h.waitFor(
          "the server to count it dropped",
          () => /session without a page officer=alice/.test(server.log()),
          15_000,
        );
        await offline(false);
        return page;
      },
    },
    {
      how: "a reload",
      drop: async (/** @type {import("puppeteer-core").Page} */ page) => {
        page.on("dialog", (d) => void d.accept());
        await page.reload();
        return page;
      },
    },
    {
      how: "a second browser of the same officer, after the first was closed",
      drop: async (/** @type {import("puppeteer-core").Page} */ page) => {
        await page.browserContext().close();
        await h.waitFor("no page", () =>
          /session without a page/.test(server.log().split("resume").at(-1) ?? ""),
        );
        const other = await browser.createBrowserContext();
        const next = await other.newPage();
        await next.setViewport({ width: 1000, height: 700 });
        await h.logIn(next, server.url, "alice", "alice-secret");
        return next;
      },
    },
  ];
  for (const c of cases)
    test(`after ${c.how}: the same screen, and the keys go on`, async () => {
      const page = await midEntry();
      const cells = await page.evaluate(cellsOfPage);
      const text = await h.pageScreen(page);
      const state = await screenState(page);
      assert.equal(state.shape, "bar");
      const back = await c.drop(page);
      await connected(back);
      await h.waitFor(
        "the screen back",
        async () => (await h.pageScreen(back)).join("\n") === text.join("\n"),
      );
      assert.deepEqual(await back.evaluate(cellsOfPage), cells);
      assert.deepEqual(await screenState(back), state);
      await finishName(back);
      await h.typeLine(back, "q");
      await h.waitFor("the end", async () => !(await back.evaluate(() => window.kavorin.running)));
      await back.browserContext().close();
    });
});

describe("whose session", { skip, timeout: 120_000 }, () => {
  test("another officer neither sees nor resumes it", async () => {
    const page = await h.sessionPage(browser, server);
    const id = /** @type {string} */ (await page.evaluate(() => sessionStorage.getItem("kavorin-session")));
    const bob = await h.cookieFor(server.url, "bob", "bob-secret");
    const list = await (await fetch(`${server.url}/sessions`, { headers: { Cookie: bob } })).json();
    assert.deepEqual(list, []);
    const ws = await h.openSocket(server.url, { Cookie: bob, Origin: server.url }, `resume=${id}`);
    assert.equal(typeof ws, "object");
    const news = await h.firstMessage(/** @type {object} */ (ws));
    assert.deepEqual(news, { type: "gone" });
    // alice's session goes on as it was.
    await h.pageShows(page, "Press ENTER to continue");
    assert.equal(await page.$eval("#state", (e) => e.textContent), "connected");
    await page.browserContext().close();
  });

  test("two pages on one session: the second takes it, the first says so, no key lost or doubled", async () => {
    const first = await h.sessionPage(browser, server);
    await h.toSelection(first);
    await h.typeLine(first, "8");
    await h.pageShows(first, "Enter Client's Name");
    await first.keyboard.type("AB");
    const second = await h.sessionPage(browser, server);
    await second.click("#sessions");
    await h.waitFor("the list", async () => (await second.$$(".sessions li button")).length === 1);
    await second.click(".sessions li button");
    await connected(second);
    await h.waitFor("the first told", () =>
      first.$eval("#notice-text", (e) => e.textContent === "This session was continued in another window."),
    );
    await second.keyboard.type("CD");
    await second.keyboard.press("Enter");
    await h.pageShows(second, "Name(s): ABCD ");
    assert.equal(await first.evaluate(() => window.kavorin.running), false);
    // The second page's own new session, left without a page, and this one.
    await first.browserContext().close();
    await second.browserContext().close();
  });

  test("the Sessions list tells the sessions apart: each one's client and its last key", async (t) => {
    const s = await h.startServer();
    t.after(async () => {
      await s.stop();
      await h.removeServer(s);
    });
    /** @type {Record<string, {id: string, before: number, after: number}>} */
    const typed = {};
    const pages = [];
    for (const client of ["ANN", "BEN"]) {
      const page = await h.sessionPage(browser, s);
      await h.toSelection(page);
      await h.typeLine(page, "8");
      await h.pageShows(page, "Enter Client's Name");
      await page.keyboard.type(client);
      const before = Date.now();
      await page.keyboard.press("Enter");
      await h.pageShows(page, `Name(s): ${client}`);
      const id = /** @type {string} */ (await page.evaluate(() => sessionStorage.getItem("kavorin-session")));
      typed[client] = { id, before, after: Date.now() };
      pages.push(page);
    }
    const third = await h.sessionPage(browser, s);
    /** @type {import("../protocol.js").SessionSummary[]} */
    const list = await third.evaluate(async () => (await fetch("/sessions")).json());
    for (const [client, k] of Object.entries(typed)) {
      const entry = list.find((e) => e.id === k.id);
      assert.equal(entry?.client, client);
      assert.ok(entry && entry.lastKeyAt >= k.before && entry.lastKeyAt <= k.after, JSON.stringify(entry));
    }
    // The third one's own worksheet has no name yet.
    assert.equal(list.find((e) => !Object.values(typed).some((k) => k.id === e.id))?.client, undefined);
    await third.click("#sessions");
    await h.waitFor("the list", async () => (await third.$$(".sessions li")).length === 2);
    const items = await third.$$eval(".sessions li", (lis) => lis.map((li) => li.textContent ?? ""));
    // The browser's own way of writing a time of day.
    const time = "\\d\\d:\\d\\d(?: [AP]M)?";
    for (const client of ["ANN", "BEN"])
      assert.ok(
        items.some((i) =>
          new RegExp(
            `^${client}: started ${time}, last key ${time} \\(open in another window\\) Resume$`,
          ).test(i),
        ),
        items.join("\n"),
      );
    for (const page of [...pages, third]) await page.browserContext().close();
  });

  test("after the grace period the program is hung up and keeps the figures", async (t) => {
    const s = await h.startServer({ args: ["--grace", "2s"] });
    t.after(async () => {
      await s.stop();
      await h.removeServer(s);
    });
    const page = await h.sessionPage(browser, s);
    await h.toSelection(page);
    await h.enterFigures(page, "12", "4", "GRACE");
    await page.browserContext().close();
    await h.waitFor(
      "the hang-up",
      () => /session end officer=alice .*how=hang-up status=129 rescue=kavorin.save/.test(s.log()),
      15_000,
    );
    assert.match(s.log(), /session without a page officer=alice/);
    assert.equal(h.worksheet(join(s.data, "home/alice"), "kavorin.save").name, "GRACE");
  });
});
