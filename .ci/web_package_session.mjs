// The browser part of the check of the installed kavorin-web package (run by
// .ci/web_package_check.sh, with puppeteer-core from the tree's
// web/node_modules, which make web installs): against the installed server,
// /healthz and the login form's 303 with its cookie; then in headless
// Chromium, a login, the real program through the notice to the worksheet
// screen with the office's limits, a client's name and figures typed, a save
// and a print of all pages (the download read back); then SIGTERM to the
// server while the page is still on, and the page's word that the server is
// restarting (the shell script then finds the rescue file; the page's word
// that it was kept comes once a server answers again, which the web tests
// check).
//
//   node web_package_session.mjs URL OFFICER PASSWORD LIMITS SERVER_PID OUT_DIR
// LIMITS: the ratio limits the worksheet screen shows, as "30/40 %".
// The printed PDF goes to OUT_DIR/print.pdf for the shell script to read.

import { createRequire } from "node:module";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";

const [url, officer, password, officeLimits, serverPid, outDir] = process.argv.slice(2);
if (!url || !officer || !password || !officeLimits || !serverPid || !outDir) {
  process.stderr.write("usage: web_package_session.mjs URL OFFICER PASSWORD LIMITS SERVER_PID OUT_DIR\n");
  process.exit(2);
}
const require = createRequire(new URL("../web/package.json", import.meta.url));
/** @type {import("puppeteer-core")} */
const puppeteer = require("puppeteer-core");
const chromium = process.env.CHROMIUM ?? "/usr/lib/chromium/chromium";
const client = "PACKAGE CHECK";

/** @param {string} text */
function say(text) {
  process.stdout.write(`web package check: ${text}\n`);
}

/** @param {string} text */
function fail(text) {
  throw new Error(text);
}

/** @param {number} ms */
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * @template T @param {string} what @param {() => Promise<T> | T} check @param {number} [timeout]
 * @returns {Promise<T>}
 */
async function waitFor(what, check, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const last = await check();
    if (last) return last;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The fixed interface, without a browser.
const health = await fetch(`${url}/healthz`);
if (health.status !== 200) fail(`GET /healthz answered ${health.status}`);
say("GET /healthz: 200");
const login = await fetch(`${url}/login`, {
  method: "POST",
  body: new URLSearchParams({ user: officer, password }),
  redirect: "manual",
});
const cookie = login.headers.get("set-cookie") ?? "";
if (login.status !== 303 || !/HttpOnly/i.test(cookie)) {
  fail(`POST /login answered ${login.status} with the cookie "${cookie}"`);
}
say("POST /login: 303 with an HttpOnly session cookie");
const wrong = await fetch(`${url}/login`, {
  method: "POST",
  body: new URLSearchParams({ user: officer, password: `${password}-not` }),
  redirect: "manual",
});
if (wrong.status === 303) fail("POST /login with a wrong password answered 303");
say(`POST /login with a wrong password: ${wrong.status}`);

const root = process.getuid?.() === 0;
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // Chromium's own sandbox cannot run as root.
  args: root ? ["--no-sandbox"] : [],
  protocolTimeout: 60_000,
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(`${url}/login`);
  await page.type("input[name=user]", officer);
  await page.type("input[name=password]", password);
  await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
  await waitFor("the program to run in the page", () =>
    page.evaluate(() => /** @type {any} */ (window).kavorin?.running),
  );
  say(`logged in as ${officer} in Chromium: the program runs`);

  /** The page's 80x25 cells, 25 lines. @returns {Promise<string[]>} */
  const screen = () =>
    page.evaluate(() => {
      const t = /** @type {any} */ (window).kavorin.term;
      const b = t.buffer.active;
      const lines = [];
      for (let y = 0; y < t.rows; ++y) lines.push(b.getLine(b.viewportY + y)?.translateToString(false) ?? "");
      return lines;
    });
  /** @param {string} text */
  const shows = (text) =>
    waitFor(`"${text}" in the page`, async () => (await screen()).join("\n").includes(text));
  /** @param {string} text */
  const typeLine = async (text) => {
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
  };

  await shows("Press ENTER to continue");
  await page.keyboard.press("Enter");
  await shows("Main Screen");
  await page.keyboard.press("Escape");
  await shows("Your Selection Please");
  // The limits of /etc/kavorin-web/kavorin.ini, which the officer's new
  // folder started with.
  const limits = (await screen())[18]?.slice(71, 78);
  if (limits !== officeLimits)
    fail(`the worksheet shows the limits "${limits}", not the office's "${officeLimits}"`);
  say(`the worksheet screen, with the office's limits ${limits}`);

  for (const [line, prompt] of [
    ["8", "Enter Client's Name"],
    [client, `Name(s): ${client}`],
    ["6", "Enter term in whole numbers"],
    ["30", "Your Selection Please"],
    ["7", "Enter rate in whole numbers"],
    ["9", "Your Selection Please"],
  ]) {
    await typeLine(/** @type {string} */ (line));
    await shows(/** @type {string} */ (prompt));
  }
  await waitFor("the rate shown", async () => (await screen())[16]?.slice(21, 26) === " 9.00");
  say("a client's name, a term and a rate typed in");

  for (const [line, prompt] of [
    ["f", "Open File"],
    ["s", "Enter File Name"],
    ["checked", "SAVING FILE"],
  ]) {
    await typeLine(/** @type {string} */ (line));
    await shows(/** @type {string} */ (prompt));
  }
  await waitFor("the save to end", async () => !(await screen()).join("\n").includes("SAVING FILE"));
  await shows("Your Selection Please");
  say("saved as checked");

  await typeLine("p");
  await shows("Page:");
  await typeLine("4");
  const link = await waitFor(
    "the printed report in the page",
    () =>
      page
        .$eval("#prints a", (a) => /** @type {HTMLAnchorElement} */ (a).getAttribute("href"))
        .catch(() => null),
    60_000,
  );
  const pdf = await page.evaluate(async (href) => {
    const r = await fetch(href);
    const bytes = new Uint8Array(await r.arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return { status: r.status, type: r.headers.get("content-type"), base64: btoa(text) };
  }, /** @type {string} */ (link));
  if (pdf.status !== 200 || pdf.type !== "application/pdf") {
    fail(`the download ${link} answered ${pdf.status} (${pdf.type})`);
  }
  await writeFile(join(outDir, "print.pdf"), Buffer.from(pdf.base64, "base64"));
  say(
    `printed: the page offers ${link}, ${Buffer.from(pdf.base64, "base64").length} bytes of application/pdf`,
  );

  // One more figure after the save, which only the rescue file can keep.
  await typeLine("6");
  await shows("Enter term in whole numbers");
  await typeLine("25");
  await shows("Your Selection Please");

  process.kill(Number(serverPid), "SIGTERM");
  say(`SIGTERM to the server (process ${serverPid})`);
  const notice = await waitFor("the page's word on the stop", () =>
    page.$eval("#notice", (n) => (/** @type {HTMLElement} */ (n).hidden ? "" : (n.textContent ?? ""))),
  );
  if (!/The server is restarting/.test(notice)) {
    fail(`after SIGTERM the page says "${notice.trim()}"`);
  }
  say(`the page says: ${notice.replace(/\s+/g, " ").replace("Start again", "").trim()}`);
} finally {
  await browser.close();
}
