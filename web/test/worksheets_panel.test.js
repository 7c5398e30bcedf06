// The Worksheets panel in Chromium, against the real program: a worksheet
// uploaded through the panel (its button, or dropped onto it, with "keep
// both" or "replace" for a taken name) opens in a session of its own with
// its client and figures on the main screen, and at the session cap the
// tab says so and lists the sessions; a worksheet saved in the program
// shows in the list with its figures; the downloads arrive named and whole
// (the file's bytes, the program's export, three pages with the client's
// name, a CSV row per worksheet, of those chosen or all); removed and
// restored through the page, a worksheet leaves the program's file menu and
// comes back; the filter; an office manager's view.

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";
import { sandboxProblem } from "../server/sandbox.js";
import { csvRecords } from "../server/worksheets.js";

const skip = !h.haveChromium
  ? "no Chromium"
  : ((await sandboxProblem({ program: h.kavorin, home: tmpdir() })) ?? false);
const pdfSkip = !existsSync(join(h.kavorin, "..", "lib/kavorin/pdf.so")) || !h.commandExists("pdfinfo");
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));

/** @type {h.Server} */ let server;
/** @type {import("puppeteer-core").Browser} */ let browser;
/** @type {import("puppeteer-core").Page} */ let page;
/** @type {string} */ let files;
/** @type {string} */ let downloads;

before(async () => {
  if (skip) return;
  server = await h.startServer({
    officers: { alice: "alice-secret", maria: "maria-secret" },
    args: ["--sessions-per-officer", "2"],
  });
  assert.equal(h.runCli(["user", "set", "maria", "--manager", "--data", server.data]).status, 0);
  await mkdir(join(server.data, "home/alice"), { recursive: true });
  await copyFile(join(server.data, "kavorin.ini"), join(server.data, "home/alice/kavorin.ini"));
  await copyFile(fixture, join(server.data, "home/alice/Smith.kvr"));
  files = await h.tempFolder("panel-files");
  downloads = await h.tempFolder("panel-downloads");
  const json = JSON.parse(execFileSync(h.kavorin, ["--export", fixture]).toString());
  json.name = "Bob Jones";
  await writeFile(join(files, "Jones.json"), JSON.stringify(json));
  json.name = "Cy Young";
  await writeFile(join(files, "Smith.json"), JSON.stringify(json));
  await writeFile(join(files, "Broken.kvr"), "12,34\r\n");
  browser = await h.launchBrowser();
  page = await h.sessionPage(browser, server);
  page.on("dialog", (d) => void d.accept());
  await page.setViewport({ width: 1400, height: 800 });
  const cdp = await page.createCDPSession();
  await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await h.toSelection(page);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (server) await h.removeServer(server);
  for (const dir of [files, downloads]) if (dir) await rm(dir, { recursive: true, force: true });
});

const home = () => join(server.data, "home/alice");

/**
 * The panel's list as the officer sees it: each shown worksheet's name,
 * client, figures and which ratios are marked.
 * @param {import("puppeteer-core").Page} [p]
 */
function panelList(p = page) {
  return p.$$eval("#worksheets-list li.worksheet:not([hidden])", (items) =>
    items.map((li) => {
      const text = (/** @type {string} */ s) => li.querySelector(s)?.textContent ?? "";
      return {
        name: /** @type {HTMLElement} */ (li).dataset.name,
        client: text(".client"),
        loan: text(".loan"),
        sale: text(".sale"),
        mortgage: text(".ratio.mortgage"),
        total: text(".ratio.total"),
        over: [...li.querySelectorAll(".ratio.over")].map((r) =>
          r.classList.contains("mortgage") ? "mortgage" : "total",
        ),
        problem: text(".problem"),
      };
    }),
  );
}

/** @param {string} name @param {import("puppeteer-core").Page} [p] */
function listed(name, p = page) {
  return h.waitFor(`${name} in the panel`, async () => (await panelList(p)).find((w) => w.name === name));
}

/** The worksheet's action button. @param {string} name @param {string} label */
async function clickAction(name, label) {
  const clicked = await page.$$eval(
    "#worksheets-list li.worksheet",
    (items, n, l) => {
      const li = items.find((i) => /** @type {HTMLElement} */ (i).dataset.name === n);
      const b = [...(li?.querySelectorAll(".actions button") ?? [])].find((x) => x.textContent === l);
      /** @type {HTMLElement | undefined} */ (b)?.click();
      return b !== undefined;
    },
    name,
    label,
  );
  assert.ok(clicked, `${label} of ${name}`);
}

/** The keys to the terminal again, as a click on it gives them. */
const toTerminal = () => page.evaluate(() => window.kavorin.term.focus());

/** The panel's line for the officer. */
const panelSays = () => page.$eval("#worksheets-message", (e) => e.textContent ?? "");

/** The figures as the panel shows them. @param {number} v */
const money = (v) =>
  new Intl.NumberFormat("en-US", { style: "currency", currency: "USD", maximumFractionDigits: 0 }).format(v);

/** The program's figures of a worksheet of alice's. @param {string} name */
const derivedOf = (name) =>
  JSON.parse(execFileSync(h.kavorin, ["--export", name], { cwd: home() }).toString()).derived;

/** Drops FILES (from the folder of files) onto the panel, as a file manager does. @param {string[]} names */
async function drop(names) {
  const contents = await Promise.all(names.map(async (n) => [n, [...(await readFile(join(files, n)))]]));
  await page.evaluate((/** @type {[string, number[]][]} */ list) => {
    const transfer = new DataTransfer();
    for (const [name, bytes] of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
    const panel = /** @type {HTMLElement} */ (document.getElementById("worksheets"));
    for (const type of ["dragenter", "dragover", "drop"])
      panel.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, /** @type {any} */ (contents));
}

/** A file that arrived in the downloads folder, whole. @param {string} name */
function downloaded(name) {
  return h.waitFor(`${name} downloaded`, async () => {
    const names = await readdir(downloads);
    return (
      names.includes(name) && !names.some((n) => n.endsWith(".crdownload")) && readFile(join(downloads, name))
    );
  });
}

describe("the Worksheets panel", { skip, timeout: 240_000 }, () => {
  test("the list: the program's figures, the ratios over their limits marked, the last saved first", async () => {
    const smith = await listed("Smith");
    const d = derivedOf("Smith");
    assert.deepEqual(smith, {
      name: "Smith",
      client: "Anna Müller",
      loan: money(d.loan_amount),
      sale: money(d.sale_price),
      mortgage: `${d.mortgage_ratio.toFixed(1)}%`,
      total: `${d.total_ratio.toFixed(1)}%`,
      over: ["mortgage", "total"],
      problem: "",
    });
  });

  test("uploaded by the button: a JSON becomes a worksheet, a damaged file is refused in the program's words", async () => {
    const input = /** @type {import("puppeteer-core").ElementHandle<HTMLInputElement>} */ (
      await page.$("#worksheets input[type=file]")
    );
    await input.uploadFile(join(files, "Jones.json"), join(files, "Broken.kvr"));
    const jones = await listed("Jones");
    assert.equal(jones.client, "Bob Jones");
    assert.equal(jones.loan, money(derivedOf("Jones").loan_amount));
    await h.waitFor("the refusal", async () => /kavorin: Broken\.kvr: /.test(await panelSays()));
    assert.match(await panelSays(), /Jones\.json is kept as Jones\./);
    assert.equal(existsSync(join(home(), "Broken.kvr")), false);
    // The list is the last saved first.
    assert.deepEqual(
      (await panelList()).map((w) => w.name),
      ["Jones", "Smith"],
    );
  });

  test("dropped onto the panel over a taken name: keep both, then replace", async () => {
    await drop(["Smith.json"]);
    await page.waitForSelector("#worksheets-taken[open]");
    assert.match(
      await page.$eval("#worksheets-taken-text", (e) => e.textContent ?? ""),
      /A worksheet "Smith" is there already \(Smith\.kvr\)\. Keep both \(the upload becomes "Smith-2"\)/,
    );
    await page.click("#worksheets-keep-both");
    assert.equal((await listed("Smith-2")).client, "Cy Young");
    assert.equal((await listed("Smith")).client, "Anna Müller");
    await drop(["Smith.json"]);
    await page.waitForSelector("#worksheets-taken[open]");
    await page.click("#worksheets-replace");
    await h.waitFor("Smith replaced", async () => (await listed("Smith")).client === "Cy Young");
    assert.match(
      await panelSays(),
      /Smith\.json is Smith now; the one before is among the removed worksheets\./,
    );
    // The one replaced is among the removed, for its restore.
    await page.click("#worksheets-removed-box summary");
    await h.waitFor("the removed one listed", () =>
      page.$$eval("#worksheets-removed li .name", (names) =>
        names.map((n) => n.textContent).includes("Smith"),
      ),
    );
    await page.$eval("#worksheets-removed li button", (b) => /** @type {HTMLElement} */ (b).click());
    assert.equal((await listed("Smith-3")).client, "Anna Müller");
    assert.match(await panelSays(), /Smith is back as Smith-3 \(its name was taken meanwhile\)\./);
  });

  test("Open: the worksheet in a session of its own, its client and figures on the main screen", async () => {
    const created = new Promise((resolve) => browser.once("targetcreated", resolve));
    await clickAction("Jones", "Open");
    const target = /** @type {import("puppeteer-core").Target} */ (await created);
    const tab = /** @type {import("puppeteer-core").Page} */ (await target.page());
    await tab.setViewport({ width: 1400, height: 800 });
    await h.waitFor("the program in the new tab", () => tab.evaluate(() => window.kavorin?.running));
    await h.pageShows(tab, "Press ENTER to continue");
    await tab.keyboard.press("Enter");
    await h.pageShows(tab, "Name(s): Bob Jones");
    const d = derivedOf("Jones");
    const screen = (await h.pageScreen(tab)).join("\n");
    assert.match(screen, new RegExp(`PLUS: Loan Amount +${d.loan_amount.toFixed(2)}`));
    assert.match(screen, new RegExp(`SALE PRICE to Consider +${d.sale_price.toFixed(2)}`));
    // A reload of that tab comes back to its session, not to a new one.
    assert.equal(await tab.evaluate(() => location.search), "");

    // At the cap (2 sessions here): the tab says so and lists the sessions.
    const next = new Promise((resolve) => browser.once("targetcreated", resolve));
    await clickAction("Smith", "Open");
    const third = /** @type {import("puppeteer-core").Page} */ (
      await /** @type {import("puppeteer-core").Target} */ (await next).page()
    );
    await h.waitFor("the refusal", async () =>
      /You have 2 sessions running already/.test(
        await third.$eval("#notice-text", (e) => e.textContent ?? "").catch(() => ""),
      ),
    );
    assert.equal(await third.$$eval("#notice-sessions li", (items) => items.length), 2);
    await third.close();
    await tab.keyboard.press("Escape");
    await h.pageShows(tab, "Your Selection Please");
    await h.typeLine(tab, "q");
    await h.waitFor("the session's end", () => tab.evaluate(() => window.kavorin.phase === "over"));
    await tab.close();
  });

  test("a worksheet saved in the program shows in the list with its figures", async () => {
    await toTerminal();
    await h.enterFigures(page, "20", "6", "Dana Saved");
    await h.typeLine(page, "f");
    await h.pageShows(page, "Save File");
    await h.typeLine(page, "s");
    await h.pageShows(page, "Enter File Name");
    await h.typeLine(page, "Saved");
    const saved = await listed("Saved");
    const d = derivedOf("Saved");
    assert.deepEqual(
      [saved.client, saved.loan, saved.sale, saved.total],
      ["Dana Saved", money(d.loan_amount), money(d.sale_price), `${d.total_ratio.toFixed(1)}%`],
    );
    assert.equal((await panelList())[0]?.name, "Saved", "the last saved first");
  });

  test("downloads arrive named after the worksheet and whole; the CSV of the chosen or all", async () => {
    await clickAction("Smith-3", ".kvr");
    assert.deepEqual(await downloaded("Smith-3.kvr"), await readFile(join(home(), "Smith-3.kvr")));
    await clickAction("Jones", "JSON");
    assert.deepEqual(
      await downloaded("Jones.json"),
      execFileSync(h.kavorin, ["--export", "Jones.kvr"], { cwd: home() }),
    );
    if (!pdfSkip) {
      await clickAction("Smith-3", "PDF");
      await downloaded("Smith-3.pdf");
      const pdf = join(downloads, "Smith-3.pdf");
      assert.match(execFileSync("pdfinfo", [pdf]).toString(), /^Pages:\s+3$/m);
      assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /Anna Müller/);
    }
    await page.click("#worksheets-csv");
    const all = csvRecords((await downloaded("worksheets.csv")).toString());
    assert.deepEqual(
      all.slice(1).map((r) => r.fields[0]),
      ["Jones.kvr", "Saved.kvr", "Smith-2.kvr", "Smith-3.kvr", "Smith.kvr"],
    );
    // Two chosen.
    for (const name of ["Jones", "Smith"])
      await page.$$eval(
        "#worksheets-list li.worksheet",
        (items, n) =>
          /** @type {HTMLElement | null | undefined} */ (
            items.find((i) => /** @type {HTMLElement} */ (i).dataset.name === n)?.querySelector("input")
          )?.click(),
        name,
      );
    assert.equal(await page.$eval("#worksheets-csv", (b) => b.textContent), "CSV of 2 chosen");
    await rm(join(downloads, "worksheets.csv"));
    await page.click("#worksheets-csv");
    const chosen = csvRecords((await downloaded("worksheets.csv")).toString());
    assert.deepEqual(
      chosen.map((r) => r.fields[0]),
      ["file", "Jones.kvr", "Smith.kvr"],
    );
  });

  test("the filter keeps the worksheets whose name or client holds what is typed", async () => {
    await page.type("#worksheets-filter", "jon");
    await h.waitFor("the filter", async () => (await panelList()).length === 1);
    assert.deepEqual(
      (await panelList()).map((w) => w.name),
      ["Jones"],
    );
    await page.$eval("#worksheets-filter", (e) => {
      /** @type {HTMLInputElement} */ (e).value = "young";
      e.dispatchEvent(new Event("input"));
    });
    assert.deepEqual(
      (await panelList()).map((w) => w.name),
      ["Smith", "Smith-2"],
    );
    await page.$eval("#worksheets-filter", (e) => {
      /** @type {HTMLInputElement} */ (e).value = "";
      e.dispatchEvent(new Event("input"));
    });
  });

  test("removed through the page, a worksheet leaves the program's file menu; restored, it is back", async () => {
    await clickAction("Jones", "Remove");
    await h.waitFor(
      "Jones gone from the list",
      async () => !(await panelList()).some((w) => w.name === "Jones"),
    );
    /** F, O and a name, back at the selection prompt; what the program said of it. @param {string} name */
    const open = async (name) => {
      await h.typeLine(page, "f");
      await h.pageShows(page, "Open File");
      await h.typeLine(page, "o");
      await h.pageShows(page, "Enter File Name");
      await h.typeLine(page, name);
      return h.waitFor("the open's outcome", async () => {
        const screen = (await h.pageScreen(page)).join("\n");
        if (screen.includes("File Not Found")) return "not found";
        if (screen.includes("Name(s): Bob Jones") && screen.includes("Your Selection Please"))
          return "opened";
        return undefined;
      });
    };
    await toTerminal();
    assert.equal(await open("Jones"), "not found");
    await h.pageShows(page, "Enter File Name");
    await h.typeLine(page, "q");
    await h.pageShows(page, "Your Selection Please");
    await h.waitFor("the removed Jones", () =>
      page.$$eval("#worksheets-removed li .name", (names) =>
        names.map((n) => n.textContent).includes("Jones"),
      ),
    );
    await page.$$eval("#worksheets-removed li", (items) => {
      const li = items.find((i) => i.querySelector(".name")?.textContent === "Jones");
      /** @type {HTMLElement | null | undefined} */ (li?.querySelector("button"))?.click();
    });
    assert.equal((await listed("Jones")).client, "Bob Jones");
    await toTerminal();
    assert.equal(await open("Jones"), "opened");
  });
});

describe("an office manager's panel", { skip, timeout: 120_000 }, () => {
  test("every officer's worksheets by officer, read-only; an officer's page has no such part", async () => {
    assert.equal(await page.$eval("#office-box", (e) => /** @type {HTMLElement} */ (e).hidden), true);
    const manager = await h.sessionPage(browser, server, "maria", "maria-secret");
    await manager.setViewport({ width: 1400, height: 800 });
    await manager.waitForSelector("#office-box:not([hidden])");
    await manager.click("#office-box summary");
    const groups = await h.waitFor("the office's list", async () => {
      const g = await manager.$$eval("#office-officers section.officer", (sections) =>
        sections.map((s) => ({
          officer: /** @type {HTMLElement} */ (s).dataset.officer,
          names: [...s.querySelectorAll("li.worksheet")].map(
            (li) => /** @type {HTMLElement} */ (li).dataset.name,
          ),
          buttons: [...new Set([...s.querySelectorAll("button")].map((b) => b.textContent))],
        })),
      );
      return g.length > 0 && g;
    });
    assert.deepEqual(
      groups.map((g) => g.officer),
      ["alice", "maria"],
    );
    assert.deepEqual(groups[0]?.names?.slice().sort(), ["Jones", "Saved", "Smith", "Smith-2", "Smith-3"]);
    assert.deepEqual(groups[0]?.buttons, ["JSON", "PDF"], "read-only: no Open, no .kvr, no Remove");
    assert.match(server.log(), /login officer=maria/);
    await manager.close();
  });
});
