// Keys from the page reach the program as a terminal sends them: a line
// edited with F1-F12, Ins, Del, Home, End, Backspace, Esc and the arrows
// comes out as the same keys give in tmux; Ins changes the cursor's shape;
// a refused key rings the bell, which the page plays.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import * as h from "./harness.js";

const skip = !h.haveChromium ? "no Chromium" : !h.haveTmux ? "no tmux" : false;

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;
/** @type {h.TmuxProgram} */ let tmux;

before(async () => {
  if (skip) return;
  server = await h.startServer();
  const dir = await h.tempFolder("tmux");
  await writeFile(join(dir, "kavorin.ini"), '0,0,28,36,""\r\n');
  tmux = new h.TmuxProgram(dir);
  // tmux's own terminal type, as the tmux tests run the program: tmux
  // sends its keys in that type's form.
  tmux.start();
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
  await h.toSelection(page);
  await tmux.shows("Press ENTER to continue");
  tmux.keys("Enter");
  await tmux.shows("Main Screen");
  tmux.keys("Escape");
  await tmux.shows("Your Selection Please");
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
  await tmux?.remove();
});

// Each key as puppeteer names it and as tmux does; text is typed as it is.
/** @type {([string, string] | string)[]} */
const edit = [
  "junk",
  ["Escape", "Escape"],
  "SMITH",
  ["Home", "Home"],
  "X",
  ["End", "End"],
  ["Backspace", "BSpace"],
  ["ArrowLeft", "Left"],
  ["ArrowLeft", "Left"],
  ["Delete", "DC"],
  ["Insert", "IC"],
  "Y",
  ["Insert", "IC"],
  ...Array.from({ length: 12 }, (_, i) => /** @type {[string, string]} */ ([`F${i + 1}`, `F${i + 1}`])),
  ["ArrowRight", "Right"],
  ["ArrowRight", "Right"],
  ["ArrowRight", "Right"],
  "Z",
  ["ArrowUp", "Up"],
  ["ArrowDown", "Down"],
  ["Home", "Home"],
  ["ArrowRight", "Right"],
  "-",
];

test("a name edited with the editing keys and F1-F12 comes out as in tmux", { skip }, async () => {
  await h.typeLine(page, "8");
  tmux.line("8");
  await h.pageShows(page, "Enter Client's Name");
  await tmux.shows("Enter Client's Name");
  for (const step of edit) {
    if (typeof step === "string") {
      await page.keyboard.type(step);
      tmux.keys("-l", step);
    } else {
      await page.keyboard.press(/** @type {import("puppeteer-core").KeyInput} */ (step[0]));
      tmux.keys(step[1]);
      // The program reads Esc and a key within 25 ms as one key with Alt;
      // the server keeps the page's keys apart, tmux's send-keys does not.
      if (step[1] === "Escape") await h.sleep(60);
    }
  }
  await page.keyboard.press("Enter");
  tmux.keys("Enter");
  await tmux.shows("Name(s): ");
  await h.pageShows(page, "Name(s): ");
  const [mine, theirs] = await h.settledScreens(
    () => h.pageScreen(page),
    () => tmux.screen(),
  );
  const nameRow = (/** @type {string[] | undefined} */ s) => s?.find((l) => l.includes("Name(s):"));
  // Typed over, inserted, deleted and moved about: not what was typed.
  assert.notEqual(nameRow(mine)?.trim(), "◄8► Name(s): SMITH");
  assert.equal(nameRow(mine), nameRow(theirs));
  assert.deepEqual(mine, theirs);
});

test("Ins turns the cursor into a bar and back, as the program asks", { skip }, async () => {
  await h.typeLine(page, "8");
  await h.pageShows(page, "Enter Client's Name");
  const drawn = () =>
    page.evaluate(() => ({
      asked: window.kavorin.cursorShape,
      drawn: [...(document.querySelector(".xterm-cursor")?.classList ?? [])].find((c) =>
        /^xterm-cursor-(block|bar|underline)$/.test(c),
      ),
    }));
  await page.keyboard.type("A");
  const before = await drawn();
  await page.keyboard.press("Insert");
  await page.keyboard.type("B");
  const inserting = await h.waitFor("the cursor to change", async () => {
    const now = await drawn();
    return now.asked !== before.asked && now.drawn !== before.drawn ? now : undefined;
  });
  assert.deepEqual(inserting, { asked: "bar", drawn: "xterm-cursor-bar" });
  assert.notEqual(before.asked, "bar");
  assert.equal(before.drawn, `xterm-cursor-${before.asked}`);
  await page.keyboard.press("Insert");
  await page.keyboard.type("C");
  await h.waitFor("the cursor back", async () => (await drawn()).drawn === before.drawn);
  await page.keyboard.press("Enter");
  await h.pageShows(page, "Your Selection Please");
});

test("a refused key rings the bell: a tone and a flash; muted, only the flash", { skip }, async () => {
  const bell = () =>
    page.evaluate(() => ({ rings: window.kavorin.bell.rings, tones: window.kavorin.bell.tones }));
  const start = await bell();
  await page.evaluate(() => {
    const frame = /** @type {HTMLElement} */ (document.getElementById("frame"));
    new MutationObserver(() => {
      if (frame.classList.contains("flash")) frame.dataset.flashed = "yes";
    }).observe(frame, { attributeFilter: ["class"] });
  });
  // Not a selection: the program beeps with "Select Again!".
  await h.typeLine(page, "x");
  const rung = await h.waitFor("the bell", async () => {
    const b = await bell();
    return b.rings > start.rings ? b : undefined;
  });
  assert.ok(rung.tones > start.tones, "a tone was played");
  assert.equal(await page.$eval("#frame", (e) => /** @type {HTMLElement} */ (e).dataset.flashed), "yes");
  await h.pageShows(page, "Select Again!");
  await page.click("#mute");
  await page.click(".xterm-screen");
  const muted = await bell();
  await h.typeLine(page, "x");
  const after = await h.waitFor("the bell", async () => {
    const b = await bell();
    return b.rings > muted.rings ? b : undefined;
  });
  assert.equal(after.tones, muted.tones, "no tone while muted");
  await page.click("#mute");
});
