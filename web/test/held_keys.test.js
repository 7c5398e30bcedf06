// Keys typed while the connection is down: the page dims the screen and
// says the keys are held; once the same session is back they reach the
// program once each, in their order; when the session is gone meanwhile
// they go nowhere (not to the next session either) and the page says so;
// past the limit a key is refused with a tone.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.js";
import { HeldKeys, heldKeysLimit, droppedKeysText } from "../page/keys.js";

const skip = h.haveChromium ? false : "no Chromium";

describe("the held keys themselves", () => {
  test("held in order for their session, at most the limit, given back in front", () => {
    const held = new HeldKeys();
    for (let i = 0; i < heldKeysLimit; ++i) assert.equal(held.hold("a", String(i)), true);
    assert.equal(held.hold("a", "one too many"), false);
    assert.equal(held.count, heldKeysLimit);
    const keys = held.take("a");
    assert.deepEqual(keys.slice(0, 3), ["0", "1", "2"]);
    assert.equal(keys.at(-1), String(heldKeysLimit - 1));
    held.hold("a", "later");
    held.giveBack("a", ["first", "second"]);
    assert.deepEqual(held.take("a"), ["first", "second", "later"]);
  });

  test("keys held for one session are never taken for another", () => {
    const held = new HeldKeys();
    held.hold("a", "1");
    assert.deepEqual(held.take("b"), []);
    assert.equal(held.count, 0);
    held.hold("a", "1");
    held.hold("b", "2");
    assert.deepEqual(held.take("b"), ["2"]);
  });

  test("what the page says of keys thrown away", () => {
    assert.equal(droppedKeysText(1), "The key typed while reconnecting was not sent.");
    assert.equal(droppedKeysText(4), "The 4 keys typed while reconnecting were not sent.");
  });
});

/** @type {import("puppeteer-core").Browser} */ let browser;
before(async () => {
  if (!skip) browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
});

/**
 * A page logged in, recording every message it sends on a WebSocket.
 * @param {h.Server} server
 */
async function recordingPage(server) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    /** @type {{url: string, data: string}[]} */
    const sent = [];
    Object.assign(window, { sent });
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (/** @type {any} */ data) {
      sent.push({ url: this.url, data: String(data) });
      return send.call(this, data);
    };
  });
  await page.setViewport({ width: 1000, height: 700 });
  await h.logIn(page, server.url, "alice", "alice-secret");
  await h.waitFor("the program to run", () => page.evaluate(() => window.kavorin?.running));
  return page;
}

/** @param {import("puppeteer-core").Page} page @returns {Promise<{url: string, data: string}[]>} */
const sent = (page) => page.evaluate(() => /** @type {any} */ (window).sent);

/**
 * The network gone (DevTools' offline) and the page's socket dropped.
 * @param {import("puppeteer-core").Page} page
 */
async function goOffline(page) {
  const offline = await h.networkSwitch(page);
  await offline(true);
  await page.evaluate(() => window.kavorin.connection?.drop());
  await h.waitFor("the page to see it lost", () => page.evaluate(() => window.kavorin.phase === "lost"));
  return () => offline(false);
}

/** What the page shows while the keys are held. @param {import("puppeteer-core").Page} page */
function holding(page) {
  return page.evaluate(() => ({
    text: document.getElementById("held")?.hidden ? null : document.getElementById("held")?.textContent,
    dimmed: document.getElementById("frame")?.classList.contains("held"),
    held: window.kavorin.held,
  }));
}

describe("keys in a blip", { skip, timeout: 120_000 }, () => {
  test("the same session back: the program has 123 once, in order", async (t) => {
    const server = await h.startServer({ args: ["--ping", "1s"] });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    const page = await recordingPage(server);
    await h.toSelection(page);
    await h.typeLine(page, "8");
    await h.pageShows(page, "Enter Client's Name");
    await page.keyboard.type("AB");
    const online = await goOffline(page);
    const before = (await sent(page)).length;
    await page.keyboard.type("123");
    assert.deepEqual(await holding(page), { text: "reconnecting — keys are held", dimmed: true, held: 3 });
    await online();
    await h.waitFor("the session back", () => page.evaluate(() => window.kavorin.phase === "live"), 30_000);
    await page.keyboard.press("Enter");
    await h.pageShows(page, "Name(s): AB123 ");
    assert.deepEqual(await holding(page), { text: null, dimmed: false, held: 0 });
    // Each key went once, on the resumed socket, in order.
    const after = (await sent(page)).slice(before);
    assert.deepEqual(
      after.map((m) => m.data),
      ["1", "2", "3", "\r"],
    );
    assert.ok(after.every((m) => /resume=/.test(m.url)));
    assert.match(server.log(), /resume officer=alice/);
    await page.browserContext().close();
  });

  test("the session gone meanwhile: nothing reaches a new session, and the page says so", async (t) => {
    const server = await h.startServer({ args: ["--ping", "1s", "--grace", "1s"] });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    const page = await recordingPage(server);
    await h.toSelection(page);
    const online = await goOffline(page);
    const before = (await sent(page)).length;
    await page.keyboard.type("123");
    await page.keyboard.press("Enter");
    // Up to the limit; the key after it is refused with a tone (and the flash).
    await page.keyboard.type("x".repeat(heldKeysLimit - 4));
    assert.equal((await holding(page)).held, heldKeysLimit);
    const refusals = await page.evaluate(() => window.kavorin.bell.refusals);
    await page.keyboard.type("y");
    assert.equal(await page.evaluate(() => window.kavorin.bell.refusals), refusals + 1);
    assert.equal((await holding(page)).held, heldKeysLimit);
    // The server hangs the program up after the grace period.
    await h.waitFor(
      "the hang-up",
      () => /session end officer=alice .*how=hang-up/.test(server.log()),
      30_000,
    );
    await online();
    await h.waitFor("the notice", () => h.shown(page, "#notice"), 30_000);
    assert.equal(
      await page.$eval("#notice-text", (e) => e.textContent),
      `The session has ended. The ${heldKeysLimit} keys typed while reconnecting were not sent.`,
    );
    assert.deepEqual(await holding(page), { text: null, dimmed: false, held: 0 });
    await page.click("#restart");
    await h.pageShows(page, "Press ENTER to continue");
    await h.waitFor("the new session", () => page.evaluate(() => window.kavorin.phase === "live"));
    // Not one of the held keys was sent, to the old session or the new one.
    assert.deepEqual((await sent(page)).slice(before), []);
    await page.browserContext().close();
  });
});
