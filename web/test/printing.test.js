// Printing in the page: each print of a session is a PDF of its own in the
// officer's folder, offered in the page as a download labelled with the
// client's name and its time, served only to its owner, as an attachment;
// removed into the removed prints; cleared by its age at the server's start.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, writeFile, readdir, utimes, readFile, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";
import { newestFirst, removePrint } from "../server/prints.js";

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
    name: a.getAttribute("title") ?? "",
    label: a.textContent ?? "",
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

test("a print is a 3-page PDF, offered labelled with the client's name and its time", { skip }, async () => {
  const link = await printAll();
  const name = link.name;
  assert.match(name, /^kavorin-\d{4}-\d\d-\d\d-\d{6}\.pdf$/);
  assert.equal(link.href, `/prints/${name}`);
  const [, date, hh, mm, ss] = /** @type {RegExpExecArray} */ (
    /^kavorin-(.{10})-(..)(..)(..)\.pdf$/.exec(name)
  );
  assert.equal(link.label, `Anna Müller, ${date} ${hh}:${mm}:${ss}`);
  const r = await fetchInPage(link.href);
  assert.equal(r.status, 200);
  assert.equal(r.type, "application/pdf");
  assert.equal(
    r.disposition,
    `attachment; filename="${name}"; filename*=UTF-8''Anna%20M%C3%BCller%20${date}%20${hh}.${mm}.${ss}.pdf`,
  );
  const pdf = join(work, name);
  await writeFile(pdf, Buffer.from(r.body));
  assert.match(execFileSync("pdfinfo", [pdf]).toString(), /^Pages:\s+3$/m);
  assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /Anna Müller/);
});

test("a second print never replaces the first", { skip }, async () => {
  const first = await page.$eval("#prints a", (a) => a.getAttribute("title"));
  const second = await printAll();
  assert.notEqual(second.name, first);
  const names = (await readdir(join(server.data, "home/alice/prints")))
    .filter((n) => n.endsWith(".pdf") && !n.startsWith("."))
    .sort();
  assert.deepEqual(names, [first, second.name].sort());
});

test("the downloads are their owner's only", { skip }, async () => {
  const name = await page.$eval("#prints a", (a) => a.getAttribute("title"));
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

test(
  "Remove moves a print to the removed prints: gone from every list, kept on the disk",
  { skip },
  async () => {
    const prints = join(server.data, "home/alice/prints");
    const listed = async () =>
      /** @type {{name: string, client: string}[]} */ (
        await page.evaluate(async () => (await fetch("/prints")).json())
      ).map((p) => p.name);
    const before = await listed();
    const newest = /** @type {string} */ (before[0]);
    const bytes = await readFile(join(prints, newest));
    await page.click("#prints li:first-child .remove");
    await h.waitFor(
      "the list without it",
      async () => !(await page.$$eval("#prints a", (as) => as.map((a) => a.title))).includes(newest),
    );
    assert.deepEqual(await listed(), before.slice(1));
    assert.equal((await fetchInPage(`/prints/${newest}`)).status, 404);
    assert.deepEqual(await readFile(join(prints, "removed", newest)), bytes);
    assert.equal(await readFile(join(prints, "removed", `.${newest}.label`), "utf8"), "Anna Müller");
    assert.match(server.log(), new RegExp(`print removed officer=alice address=\\S+ print=${newest}`));
  },
);

test("the list is newest first, also for prints of the same second", () => {
  const names = [
    "kavorin-2026-05-03-140211.pdf",
    "kavorin-2026-05-03-140211-10.pdf",
    "kavorin-2026-05-03-140212.pdf",
    "kavorin-2026-05-03-140211-2.pdf",
    "kavorin-2025-12-31-235959-3.pdf",
  ];
  assert.deepEqual(names.sort(newestFirst), [
    "kavorin-2026-05-03-140212.pdf",
    "kavorin-2026-05-03-140211-10.pdf",
    "kavorin-2026-05-03-140211-2.pdf",
    "kavorin-2026-05-03-140211.pdf",
    "kavorin-2025-12-31-235959-3.pdf",
  ]);
});

test("removing a print that is not there finds nothing and makes nothing", async (t) => {
  const home = await h.tempFolder("remove");
  t.after(() => rm(home, { recursive: true, force: true }));
  await mkdir(join(home, "prints"));
  await writeFile(join(home, "prints", "kavorin-2026-01-01-000000.pdf"), "%PDF-1.4\n");
  // an officer who never printed; a name that is not among the prints
  const cases = [
    { dir: "never-printed/prints", name: "kavorin-2026-01-01-000000.pdf" },
    { dir: "prints", name: "kavorin-2026-01-02-000000.pdf" },
  ];
  for (const c of cases) {
    assert.equal(await removePrint(join(home, c.dir), c.name), false, c.dir);
    assert.deepEqual(await readdir(join(home, "prints")), ["kavorin-2026-01-01-000000.pdf"], c.dir);
    assert.deepEqual(await readdir(home), ["prints"], c.dir);
  }
});

describe("prints cleared at the start by their age", () => {
  const day = 24 * 3600 * 1000;
  // where, its age in days, --keep-prints (none: the default, 90), whether it stays
  const cases = [
    { file: "kavorin-2026-01-01-000000.pdf", age: 91, keep: undefined, stays: false },
    { file: "kavorin-2026-01-02-000000.pdf", age: 89, keep: undefined, stays: true },
    { file: "removed/kavorin-2026-01-03-000000.pdf", age: 91, keep: undefined, stays: false },
    { file: "removed/kavorin-2026-01-04-000000.pdf", age: 89, keep: undefined, stays: true },
    { file: "kavorin-2026-01-05-000000.pdf", age: 2, keep: "1", stays: false },
    { file: "removed/kavorin-2026-01-06-000000~2.pdf", age: 2, keep: "1", stays: false },
    { file: "kavorin-2026-01-07-000000.pdf", age: 0, keep: "1", stays: true },
    // Not a print's name: the folder's other files are left alone.
    { file: "notes.pdf", age: 400, keep: undefined, stays: true },
    { file: ".session-abc.pdf", age: 400, keep: undefined, stays: true },
  ];
  for (const keep of [undefined, "1"])
    test(`--keep-prints ${keep ?? "(default 90)"}`, async (t) => {
      const data = await h.tempFolder("prune");
      const prints = join(data, "home/alice/prints");
      await mkdir(join(prints, "removed"), { recursive: true });
      const mine = cases.filter((c) => c.keep === keep);
      for (const c of mine) {
        await writeFile(join(prints, c.file), "%PDF-1.4\n");
        if (!c.file.includes("/") && c.file.startsWith("kavorin-"))
          await writeFile(join(prints, `.${c.file}.label`), "X");
        const when = new Date(Date.now() - c.age * day - 60_000);
        await utimes(join(prints, c.file), when, when);
      }
      const s = await h.startServer({ data, args: keep ? ["--keep-prints", keep] : [] });
      t.after(async () => {
        await s.stop();
        await h.removeServer(s);
      });
      for (const c of mine) assert.equal(existsSync(join(prints, c.file)), c.stays, c.file);
      for (const c of mine.filter((c) => !c.file.includes("/") && c.file.startsWith("kavorin-")))
        assert.equal(existsSync(join(prints, `.${c.file}.label`)), c.stays, `the label of ${c.file}`);
      assert.match(s.log(), /prints cleared officer=alice prints=\d removed=\d days=\d+/);
    });
});
