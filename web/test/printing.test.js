// Printing in the page: each print of a session is a PDF of its own in the
// officer's folder, offered in the page as a download named with its date
// and time, served only to its owner, as an attachment.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, writeFile, readdir } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";

const pdfModule = join(h.kavorin, "..", "lib/kavorin/pdf.so");
const skip = !h.haveChromium
  ? "no Chromium"
  : !existsSync(pdfModule)
    ? "the program was built without its PDF printer (cairo)"
    : !h.commandExists("pdfinfo")
      ? "no pdfinfo (poppler-utils)"
      : false;
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;
/** @type {string} */ let work;

before(async () => {
  if (skip) return;
  server = await h.startServer({ officers: { alice: "alice-secret", bob: "bob-secret" } });
  work = await h.tempFolder("prints");
  await mkdir(join(server.data, "home/alice"), { recursive: true });
  await copyFile(fixture, join(server.data, "home/alice/Smith.kvr"));
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
  await h.toSelection(page);
  for (const [line, prompt] of [
    ["f", "Open File"],
    ["o", "Enter File Name"],
    ["Smith", "Anna"],
  ]) {
    await h.typeLine(page, /** @type {string} */ (line));
    await h.pageShows(page, /** @type {string} */ (prompt));
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
  if (work) await (await import("node:fs/promises")).rm(work, { recursive: true, force: true });
});

/** P, 4 (all three pages): the download that appears. */
async function printAll() {
  const before = await page.$$eval("#prints a", (links) => links.length);
  await h.typeLine(page, "p");
  await h.pageShows(page, "Page:");
  await h.typeLine(page, "4");
  await h.waitFor(
    "the download",
    async () => (await page.$$eval("#prints a", (links) => links.length)) > before,
    20_000,
  );
  return page.$eval("#prints a", (a) => ({
    href: a.getAttribute("href") ?? "",
    download: a.getAttribute("download"),
  }));
}

/** The download through the page's own login. @param {string} href */
function fetchInPage(href) {
  return page.evaluate(async (url) => {
    const r = await fetch(url);
    const bytes = new Uint8Array(await r.arrayBuffer());
    return {
      status: r.status,
      type: r.headers.get("content-type"),
      disposition: r.headers.get("content-disposition"),
      body: Array.from(bytes),
    };
  }, href);
}

test("a print is a 3-page PDF with the client's name, offered as a dated download", { skip }, async () => {
  const link = await printAll();
  const name = /** @type {string} */ (link.download);
  assert.match(name, /^kavorin-\d{4}-\d\d-\d\d-\d{6}\.pdf$/);
  assert.equal(link.href, `/prints/${name}`);
  const r = await fetchInPage(link.href);
  assert.equal(r.status, 200);
  assert.equal(r.type, "application/pdf");
  assert.equal(r.disposition, `attachment; filename="${name}"`);
  const pdf = join(work, name);
  await writeFile(pdf, Buffer.from(r.body));
  assert.match(execFileSync("pdfinfo", [pdf]).toString(), /^Pages:\s+3$/m);
  assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /Anna Müller/);
});

test("a second print never replaces the first", { skip }, async () => {
  const first = await page.$eval("#prints a", (a) => a.getAttribute("download"));
  const second = await printAll();
  assert.notEqual(second.download, first);
  const names = (await readdir(join(server.data, "home/alice/prints")))
    .filter((n) => n.endsWith(".pdf"))
    .sort();
  assert.deepEqual(names, [first, second.download].sort());
});

test("the downloads are their owner's only", { skip }, async () => {
  const name = await page.$eval("#prints a", (a) => a.getAttribute("download"));
  const bob = await h.cookieFor(server.url, "bob", "bob-secret");
  // path, what bob gets
  const cases = [
    [`/prints/${name}`, 404],
    [`/prints/..%2falice%2fprints%2f${name}`, 404],
    [`/prints/..%2f..%2fusers`, 404],
  ];
  for (const [path, status] of cases) {
    const r = await fetch(`${server.url}${path}`, { headers: { Cookie: bob } });
    assert.equal(r.status, status, String(path));
  }
  const list = await fetch(`${server.url}/prints`, { headers: { Cookie: bob } });
  assert.deepEqual(await list.json(), []);
  // A new page of alice's lists both prints.
  const again = await page.browserContext().newPage();
  again.on("dialog", (d) => void d.accept());
  await again.goto(server.url);
  await h.waitFor("the list", async () => (await again.$$eval("#prints a", (links) => links.length)) === 2);
  await again.close({ runBeforeUnload: false });
});
