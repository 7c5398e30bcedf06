// Worksheets saved and opened in the page stay in the officer's folder:
// a plain name lands there, names that lead elsewhere (.., absolute paths,
// another officer's folder) never reach outside it, and officer A cannot
// open officer B's worksheet by any name.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, readdir, stat } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { randomBytes } from "node:crypto";
import * as h from "./harness.js";

const skip = !h.haveChromium ? "no Chromium" : !existsSync("/usr/bin/bwrap") ? "no bubblewrap" : false;
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;

before(async () => {
  if (skip) return;
  server = await h.startServer({ officers: { alice: "alice-secret", bob: "bob-secret" } });
  await mkdir(join(server.data, "home/bob"), { recursive: true });
  await copyFile(fixture, join(server.data, "home/bob/BOBS.kvr"));
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
  await h.toSelection(page);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
});

/** Every file below DIR, with its size and time. @param {string} dir @returns {Promise<string[]>} */
async function filesBelow(dir) {
  const out = [];
  for (const entry of await readdir(dir, { recursive: true, withFileTypes: true })) {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    const s = await stat(path);
    out.push(`${relative(dir, path)} ${s.size} ${s.mtimeMs}`);
  }
  return out.sort();
}

/** F, S and the name; back at the selection prompt. @param {string} name */
async function save(name) {
  await h.typeLine(page, "f");
  await h.pageShows(page, "Save File");
  await h.typeLine(page, "s");
  await h.pageShows(page, "Enter File Name");
  await h.typeLine(page, name);
  await h.waitFor("the selection prompt", async () => {
    const screen = (await h.pageScreen(page)).join("\n");
    return screen.includes("Your Selection Please") && !/SAVING FILE|Invalid Entry|File Exists/.test(screen);
  });
}

test("a worksheet saved in the page is in the officer's folder", { skip }, async () => {
  await h.enterFigures(page, "25", "7", "KEPT HERE");
  await save("CLIENT");
  const saved = h.worksheet(join(server.data, "home/alice"), "CLIENT");
  assert.deepEqual([saved.name, saved.years_financed, saved.interest_rate], ["KEPT HERE", 25, 7]);
});

test("names that lead out of the folder never reach outside it", { skip }, async () => {
  const outside = `/tmp/kavorin-web-${randomBytes(6).toString("hex")}`;
  const names = [
    "../other/X",
    "../X",
    outside,
    "/etc/passwd",
    "../bob/STOLEN",
    join(server.data, "home/bob/STOLEN"),
    `/data/../bob/STOLEN`,
  ];
  const others = await filesBelow(join(server.data, "home/bob"));
  for (const name of names) await save(name);
  // A save after them all: once it is there, they are done with.
  await save("LAST");
  await h.waitFor("LAST.kvr", () => existsSync(join(server.data, "home/alice/LAST.kvr")));
  assert.deepEqual(await filesBelow(join(server.data, "home/bob")), others);
  assert.deepEqual((await readdir(join(server.data, "home"))).sort(), ["alice", "bob"]);
  assert.equal(existsSync(`${outside}.kvr`), false);
  assert.equal(existsSync("/etc/passwd.kvr"), false);
  assert.deepEqual(
    (await readdir(server.data)).filter(
      (n) => !["home", "users", "logins", "kavorin.ini", "kept"].includes(n),
    ),
    [],
  );
});

test("officer alice cannot open officer bob's worksheet by any name", { skip }, async () => {
  const names = [
    "../bob/BOBS",
    "/data/../bob/BOBS",
    join(server.data, "home/bob/BOBS"),
    "BOBS",
    "../bob/BOBS.kvr",
  ];
  await h.typeLine(page, "f");
  await h.pageShows(page, "Open File");
  await h.typeLine(page, "o");
  for (const name of names) {
    await h.pageShows(page, "Enter File Name");
    await h.typeLine(page, name);
    await h.pageShows(page, "File Not Found");
  }
  await h.pageShows(page, "Enter File Name");
  await h.typeLine(page, "q");
  await h.pageShows(page, "Your Selection Please");
  const screen = (await h.pageScreen(page)).join("\n");
  assert.match(screen, /Name\(s\): KEPT HERE/);
  assert.doesNotMatch(screen, /Anna/);
});
