// The whole 80x25 screen on every window: at each viewport from 800x600 to
// 3840x2160, at device pixel ratios 1 and 2, rows 1 to 25 lie inside the
// frame after a load, after a resize to it, and after full screen and back;
// the screen fills the frame as far as whole-pixel cells allow. The full
// screen button and the hint beside the terminal follow full screen.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.js";

const skip = h.haveChromium ? false : "no Chromium";

/** @type {[number, number][]} */
const viewports = [
  [800, 600],
  [1024, 600],
  [1280, 720],
  [1280, 757],
  [1366, 768],
  [1440, 900],
  [1920, 1080],
  [3840, 2160],
];
const ratios = [1, 2];

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;

before(async () => {
  if (skip) return;
  server = await h.startServer();
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
  page.on("dialog", (d) => void d.accept());
  await h.pageShows(page, "Press ENTER to continue");
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
});

/**
 * Where rows 1 and 25 lie against the frame's inside, once the fit has
 * settled (the font size the same over a few frames).
 */
async function placement() {
  let last = "";
  return h.waitFor("the fit to settle", async () => {
    const now = await page.evaluate(async () => {
      for (let i = 0; i < 3; ++i) await new Promise((r) => requestAnimationFrame(r));
      const frame = /** @type {HTMLElement} */ (document.getElementById("frame"));
      const f = frame.getBoundingClientRect();
      const inside = {
        left: f.left + frame.clientLeft,
        top: f.top + frame.clientTop,
        right: f.left + frame.clientLeft + frame.clientWidth,
        bottom: f.top + frame.clientTop + frame.clientHeight,
      };
      const rows = document.querySelectorAll(".xterm-rows > div");
      const box = (/** @type {number} */ i) => {
        const r = /** @type {Element} */ (rows[i]).getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      const screen = /** @type {Element} */ (document.querySelector(".xterm-screen")).getBoundingClientRect();
      return {
        rows: rows.length,
        inside,
        first: box(0),
        last: box(24),
        fill: Math.max(screen.width / frame.clientWidth, screen.height / frame.clientHeight),
        size: window.kavorin.term.options.fontSize,
        ratio: devicePixelRatio,
        full: !!document.fullscreenElement,
      };
    });
    const key = JSON.stringify(now);
    if (key === last) return now;
    last = key;
    return undefined;
  });
}

/** @param {Awaited<ReturnType<typeof placement>>} p @param {string} when */
function assertInside(p, when) {
  assert.equal(p.rows, 25, when);
  for (const [name, row] of /** @type {const} */ ([
    ["row 1", p.first],
    ["row 25", p.last],
  ])) {
    const where = `${when}: ${name} ${JSON.stringify(row)} in ${JSON.stringify(p.inside)}`;
    assert.ok(row.left >= p.inside.left && row.right <= p.inside.right, where);
    assert.ok(row.top >= p.inside.top && row.bottom <= p.inside.bottom, where);
  }
  // Not a screen that fits by being small: the frame is filled in one direction.
  assert.ok(p.fill > 0.85, `${when}: the screen fills ${p.fill} of the frame`);
}

describe("the screen in the frame", { skip, timeout: 240_000 }, () => {
  for (const ratio of ratios)
    for (const [width, height] of viewports)
      test(`${width}x${height} at device pixel ratio ${ratio}`, async () => {
        const when = `${width}x${height}@${ratio}`;
        // A resize to it (from the case before).
        await page.setViewport({ width, height, deviceScaleFactor: ratio });
        const resized = await placement();
        assert.equal(resized.ratio, ratio);
        assertInside(resized, `${when} after a resize`);
        // A load at it.
        await page.reload();
        await h.waitFor("the program", () => page.evaluate(() => window.kavorin?.running));
        await h.pageShows(page, "Press ENTER to continue");
        const loaded = await placement();
        assertInside(loaded, `${when} after a load`);
        assert.equal(loaded.size, resized.size, `${when}: the same size after a load as after a resize`);
        // Full screen and back.
        await page.click("#fullscreen");
        const full = await h.waitFor("full screen", async () => {
          const p = await placement();
          return p.full && p;
        });
        assertInside(full, `${when} in full screen`);
        await page.click("#fullscreen");
        const back = await h.waitFor("back from full screen", async () => {
          const p = await placement();
          return !p.full && p;
        });
        assertInside(back, `${when} back from full screen`);
        assert.equal(back.size, resized.size, `${when}: the same size back from full screen`);
      });
});

describe("full screen on the page", { skip }, () => {
  test("the button says what it does, and the hint shows outside full screen only", async () => {
    await page.setViewport({ width: 1280, height: 720 });
    const state = () =>
      page.evaluate(() => ({
        button: document.getElementById("fullscreen")?.textContent,
        hint: getComputedStyle(/** @type {Element} */ (document.getElementById("hint"))).display !== "none",
        hintText: document.getElementById("hint")?.textContent,
      }));
    assert.deepEqual(await state(), {
      button: "Full screen",
      hint: true,
      hintText: "Full screen gives Ctrl-W, Ctrl-N and Ctrl-T to the program",
    });
    // The state once the page has heard of the change (its own handler runs first).
    const changed = () =>
      page.evaluate(() => {
        Object.assign(window, {
          fullScreenChanged: new Promise((r) =>
            document.addEventListener("fullscreenchange", r, { once: true }),
          ),
        });
      });
    const afterChange = () => page.evaluate(() => /** @type {any} */ (window).fullScreenChanged);
    await changed();
    await page.click("#fullscreen");
    await afterChange();
    assert.equal(await page.evaluate(() => !!document.fullscreenElement), true);
    assert.deepEqual(await state(), {
      button: "Leave full screen",
      hint: false,
      hintText: "Full screen gives Ctrl-W, Ctrl-N and Ctrl-T to the program",
    });
    await changed();
    await page.click("#fullscreen");
    await afterChange();
    assert.equal(await page.evaluate(() => !!document.fullscreenElement), false);
    assert.equal((await state()).button, "Full screen");
  });
});
