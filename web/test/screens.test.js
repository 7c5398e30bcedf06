// The program's screens in the page: every one of the 80x25 cells (its
// character and its colours) is what the same program shows in tmux, the
// PC palette colours them, and the blinking cells blink.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";
import { cellsFromTmux, cellsOfPage, differences } from "./cells.js";

const skip = !h.haveChromium ? "no Chromium" : !h.haveTmux ? "no tmux" : false;
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;
/** @type {h.TmuxProgram} */ let tmux;
/** @type {string} */ let tmuxDir;

before(async () => {
  if (skip) return;
  server = await h.startServer();
  // The officer's folder with a worksheet whose ratios are over the limits.
  await mkdir(join(server.data, "home/alice"), { recursive: true });
  await copyFile(fixture, join(server.data, "home/alice/Smith.kvr"));
  tmuxDir = await h.tempFolder("tmux");
  await writeFile(join(tmuxDir, "kavorin.ini"), '0,0,28,36,""\r\n');
  await copyFile(fixture, join(tmuxDir, "Smith.kvr"));
  tmux = new h.TmuxProgram(tmuxDir);
  // The terminal type the page's program has, so that both get the same
  // bytes and the colours can be compared too (the characters are the same
  // under tmux's own type as well).
  tmux.start("xterm-256color");
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
  await tmux?.remove();
});

/** Both screens once they agree (or the last pair). */
async function bothScreens() {
  return h.settledScreens(
    () => h.pageScreen(page),
    () => tmux.screen(),
  );
}

async function bothCells() {
  const deadline = Date.now() + 5000;
  for (;;) {
    const a = await page.evaluate(cellsOfPage);
    const b = cellsFromTmux(tmux.tm("capture-pane", "-p", "-e", "-N", "-t", "main"));
    if (differences(a, b).length === 0 || Date.now() > deadline) return { mine: a, theirs: b };
    await h.sleep(50);
  }
}

// Each step: what to do on both sides, what then shows.
const steps = [
  { screen: "the notice", keys: () => {}, shows: "Press ENTER to continue" },
  {
    screen: "the start-up choice",
    keys: async () => {
      await page.keyboard.press("Enter");
      tmux.keys("Enter");
    },
    shows: "Main Screen",
  },
  {
    screen: "the main worksheet screen",
    keys: async () => {
      await page.keyboard.press("Escape");
      tmux.keys("Escape");
    },
    shows: "Your Selection Please",
  },
  {
    screen: "a worksheet with its ratios over the limits",
    keys: async () => {
      for (const [line, prompt] of [
        ["f", "Open File"],
        ["o", "Enter File Name"],
        ["Smith", "Anna"],
      ]) {
        await h.typeLine(page, /** @type {string} */ (line));
        tmux.line(/** @type {string} */ (line));
        await h.pageShows(page, /** @type {string} */ (prompt));
        await tmux.shows(/** @type {string} */ (prompt));
      }
    },
    shows: "Ratio to High Adjust",
  },
];

for (const step of steps) {
  test(`${step.screen}: the page's 80x25 cells are tmux's`, { skip }, async () => {
    await step.keys();
    await h.pageShows(page, step.shows);
    await tmux.shows(step.shows);
    const [mine = [], theirs] = await bothScreens();
    assert.equal(mine.length, 25);
    assert.ok(mine.every((l) => l.length === 80));
    assert.deepEqual(mine, theirs);
    const { mine: a, theirs: b } = await bothCells();
    assert.deepEqual(differences(a, b), []);
  });
}

test(
  "the PC colours: a worksheet cell is drawn bright yellow on blue, as the PC drew it",
  { skip },
  async () => {
    await h.pageShows(page, "Ratio to High Adjust");
    const cell = await page.evaluate(() => {
      const c = window.kavorin.term.buffer.active.getLine(15)?.getCell(72);
      return c && { ch: c.getChars(), fg: c.getFgColor(), bg: c.getBgColor() };
    });
    // "55.00 %" of the mortgage ratio, in palette 11 on palette 4 (tmux reads the same).
    assert.deepEqual(cell, { ch: "5", fg: 11, bg: 4 });
    await page.evaluate(() => window.kavorin.blinker.hold(true));
    const shot = await h.screenPixels(page);
    const cw = shot.width / 80;
    const ch = shot.height / 25;
    /** The colours of the cell's pixels, brightest last. */
    const colours = new Set();
    for (let y = Math.ceil(15 * ch); y < Math.floor(16 * ch); ++y)
      for (let x = Math.ceil(72 * cw); x < Math.floor(73 * cw); ++x) {
        const i = (y * shot.width + x) * 4;
        colours.add(shot.pixels.slice(i, i + 3).join(","));
      }
    assert.ok(colours.has("0,0,170"), "the blue of the background");
    assert.ok(colours.has("255,255,85"), "the bright yellow of the glyph");
    await page.evaluate(() => window.kavorin.blinker.run());
  },
);

test(
  "blinking: two screenshots half a blink apart differ exactly in the blinking cells",
  { skip },
  async () => {
    await h.pageShows(page, "Ratio to High Adjust");
    // Blinking cells with a glyph: a blinking blank looks the same either way.
    const expected = await page.evaluate(() => {
      const t = window.kavorin.term;
      return window.kavorin.blinker
        .blinkingCells()
        .filter(([x, y]) => (t.buffer.active.getLine(y)?.getCell(x)?.getChars() ?? " ").trim() !== "")
        .map(([x, y]) => `${y + 1},${x + 1}`)
        .sort();
    });
    assert.ok(expected.includes("16,72"), "the mortgage ratio blinks");
    assert.ok(expected.length >= 20);

    // The phases come about 530 ms apart.
    const flips = await page.evaluate(async () => {
      /** @type {number[]} */
      const times = [];
      let last = window.kavorin.blinker.visible;
      const end = performance.now() + 2000;
      while (performance.now() < end) {
        await new Promise((r) => requestAnimationFrame(r));
        if (window.kavorin.blinker.visible !== last) {
          last = window.kavorin.blinker.visible;
          times.push(performance.now());
        }
      }
      return times.slice(1).map((t, i) => t - /** @type {number} */ (times[i]));
    });
    assert.ok(flips.length >= 2, `phases changed ${flips.length + 1} times in 2 s`);
    for (const gap of flips) assert.ok(gap > 430 && gap < 700, `a phase of ${gap} ms`);

    // Each phase held for its screenshot.
    /** @param {boolean} visible */
    const shotWhen = async (visible) => {
      await page.evaluate((v) => window.kavorin.blinker.hold(v), visible);
      return h.screenPixels(page);
    };
    const on = await shotWhen(true);
    const off = await shotWhen(false);
    const again = await shotWhen(true);
    assert.equal(on.width, off.width);
    const cw = on.width / 80;
    const ch = on.height / 25;
    const cellOf = (/** @type {number} */ p, /** @type {number} */ size) => {
      let n = Math.floor(p / size);
      while (Math.floor((n + 1) * size) <= p) ++n;
      while (n > 0 && Math.floor(n * size) > p) --n;
      return n;
    };
    /** @param {{pixels: number[], width: number}} a @param {{pixels: number[]}} b */
    const differing = (a, b) => {
      const cells = new Set();
      for (let i = 0; i < a.pixels.length; i += 4) {
        if (
          a.pixels[i] === b.pixels[i] &&
          a.pixels[i + 1] === b.pixels[i + 1] &&
          a.pixels[i + 2] === b.pixels[i + 2]
        )
          continue;
        const px = (i / 4) % a.width;
        const py = Math.floor(i / 4 / a.width);
        cells.add(`${cellOf(py, ch) + 1},${cellOf(px, cw) + 1}`);
      }
      return [...cells].sort();
    };
    assert.deepEqual(differing(on, off), expected);
    assert.deepEqual(differing(on, again), []);
  },
);

/**
 * The colours of each cell's pixels in a screenshot, as sets by "row,column".
 * @param {{pixels: number[], width: number, height: number}} shot
 * @param {[number, number][]} cells [column, row] from 0
 */
function cellColours(shot, cells) {
  const cw = shot.width / 80;
  const ch = shot.height / 25;
  /** @type {Map<string, Set<string>>} */
  const colours = new Map();
  for (const [x, y] of cells) {
    const set = new Set();
    for (let py = Math.ceil(y * ch); py < Math.floor((y + 1) * ch); ++py)
      for (let px = Math.ceil(x * cw); px < Math.floor((x + 1) * cw); ++px) {
        const i = (py * shot.width + px) * 4;
        set.add(shot.pixels.slice(i, i + 3).join(","));
      }
    colours.set(`${y + 1},${x + 1}`, set);
  }
  return colours;
}

test(
  "the blink's off phase takes each glyph away whole: a blinking cell shows its background alone",
  { skip },
  async () => {
    await h.pageShows(page, "Ratio to High Adjust");
    const cells = await page.evaluate(() => window.kavorin.blinker.blinkingCells());
    await page.evaluate(() => window.kavorin.blinker.hold(false));
    const off = cellColours(await h.screenPixels(page), cells);
    await page.evaluate(() => window.kavorin.blinker.run());
    const mixed = [...off]
      .filter(([, set]) => set.size !== 1)
      .map(([cell, set]) => `${cell}: ${[...set].join(" ")}`);
    assert.deepEqual(mixed, [], "blinking cells with more than their background in the off phase");
    // The pointer ► reaches past its cell in DejaVu Sans Mono: it is cut at its cell's edge.
    assert.deepEqual([...(off.get("21,52") ?? [])], ["0,0,170"]);
  },
);

test("the blink never paints over the notice above the screen", { skip }, async () => {
  await h.pageShows(page, "Ratio to High Adjust");
  await page.click("#sessions");
  await h.waitFor("the notice", () => h.shown(page, "#notice"));
  // A blinking cell (the mortgage ratio's blank, 16,77) and a blue one that
  // does not blink (16,70), both under the dimmed notice.
  const colours = async (/** @type {boolean} */ visible) => {
    await page.evaluate((v) => window.kavorin.blinker.hold(v), visible);
    const c = cellColours(await h.screenPixels(page), [
      [76, 15],
      [69, 15],
    ]);
    return [...(c.get("16,77") ?? [])].concat("|", [...(c.get("16,70") ?? [])]);
  };
  const on = await colours(true);
  const off = await colours(false);
  await page.evaluate(() => window.kavorin.blinker.run());
  await page.click("#notice-back");
  assert.equal(on.length, 3, `one colour each: ${on}`);
  assert.deepEqual(off, on);
  assert.notEqual(on[0], "0,0,170", "the cells are dimmed under the notice");
});
