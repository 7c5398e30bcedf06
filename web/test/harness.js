// What the tests share: a kavorin-web server of their own on a free
// loopback port with a data folder under the system's temporary folder,
// headless Chromium through puppeteer-core, the page's terminal read back,
// and the same program in a private tmux server to compare with.

import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const webDir = fileURLToPath(new URL("..", import.meta.url));
export const serverBin = join(webDir, "bin/kavorin-web");
/** The program under test: ctest names the one it built. */
export const kavorin = resolve(process.env.KAVORIN ?? join(webDir, "../build/kavorin"));
export const chromium = process.env.CHROMIUM ?? "/usr/lib/chromium/chromium";
export const haveChromium = existsSync(chromium);
export const haveTmux = commandExists("tmux");

/** @param {string} name */
export function commandExists(name) {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/**
 * For root: the command prefix that runs a server as another user (uid
 * 12345), where that user can reach the tree (node's modules, the
 * program); undefined where it cannot, or the tests do not run as root.
 */
export function asOtherUser() {
  if (otherUser === null) {
    otherUser = undefined;
    const prefix = ["setpriv", "--reuid", "12345", "--regid", "12345", "--clear-groups"];
    const reaches = (/** @type {string[]} */ command) =>
      spawnSync(/** @type {string} */ (prefix[0]), [...prefix.slice(1), ...command]).status === 0;
    if (
      process.getuid?.() === 0 &&
      commandExists("setpriv") &&
      reaches([process.execPath, serverBin, "--version"]) &&
      reaches(["test", "-x", kavorin])
    )
      otherUser = prefix;
  }
  return otherUser;
}
/** @type {string[] | undefined | null} null: not looked at yet */
let otherUser = null;

/** @param {number} ms */
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Polls until CHECK gives something truthy (at most TIMEOUT ms).
 * @template T @param {string} what @param {() => Promise<T> | T} check @param {number} [timeout]
 * @returns {Promise<NonNullable<Exclude<T, false>>>}
 */
export async function waitFor(what, check, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return /** @type {NonNullable<Exclude<T, false>>} */ (last);
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

/** A folder of the test's own under the system's temporary folder. @param {string} name */
export async function tempFolder(name) {
  return mkdtemp(join(tmpdir(), `kavorin-web-${name}-`));
}

/**
 * @param {string[]} args @param {{input?: string, env?: NodeJS.ProcessEnv, prefix?: string[]}} [o]
 * @returns {{status: number | null, stdout: string, stderr: string}}
 */
export function runCli(args, o = {}) {
  const [command = serverBin, ...rest] = [...(o.prefix ?? []), serverBin, ...args];
  const r = spawnSync(command, rest, {
    input: o.input ?? "",
    env: o.env ?? process.env,
    stdio: ["pipe", "pipe", "pipe"],
    timeout: 30_000,
  });
  return { status: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString() };
}

/** @param {string} data @param {string} name @param {string} password */
export function addUser(data, name, password) {
  const r = runCli(["user", "add", name, "--data", data, "--password-stdin"], { input: `${password}\n` });
  if (r.status !== 0) throw new Error(`user add ${name}: ${r.stderr}`);
}

/**
 * @typedef {object} Server
 * @property {string} url
 * @property {string} data
 * @property {import("node:child_process").ChildProcess} process
 * @property {() => string} log what it wrote to standard error so far
 * @property {() => Promise<number | null>} stop SIGTERM, and its exit status
 */

/**
 * A server of the test's own, with the officers given (NAME: PASSWORD).
 * @param {{officers?: Record<string, string>, args?: string[], data?: string, prefix?: string[]}} [o]
 *   prefix: the command the server runs under (e.g. setpriv as another user)
 * @returns {Promise<Server>}
 */
export async function startServer(o = {}) {
  const data = o.data ?? (await tempFolder("data"));
  try {
    return await startServerIn(data, o);
  } catch (e) {
    // A server that did not start leaves no folder of the test's behind.
    if (o.data === undefined) await rm(data, { recursive: true, force: true });
    throw e;
  }
}

/**
 * @param {string} data @param {{officers?: Record<string, string>, args?: string[], prefix?: string[]}} o
 * @returns {Promise<Server>}
 */
async function startServerIn(data, o) {
  for (const [name, password] of Object.entries(o.officers ?? { alice: "alice-secret" }))
    addUser(data, name, password);
  const [command = serverBin, ...rest] = [
    ...(o.prefix ?? []),
    serverBin,
    "--data",
    data,
    "--listen",
    "127.0.0.1:0",
    "--kavorin",
    kavorin,
    ...(o.args ?? []),
  ];
  const child = spawn(command, rest, { stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  child.stderr?.setEncoding("utf8");
  child.stderr?.on("data", (t) => (log += t));
  const exited = new Promise((r) =>
    child.once("exit", (code, signal) => {
      log += `[the server ended: status ${code}, signal ${signal}]\n`;
      r(code);
    }),
  );
  /** @type {string} */
  let url;
  try {
    url = await waitFor("the server to listen", () => {
      if (child.exitCode !== null) throw new Error(`the server ended: ${log}`);
      return /listening on (http\S+)\//.exec(log)?.[1];
    });
  } catch (e) {
    child.kill("SIGKILL");
    await exited;
    throw e;
  }
  return {
    url,
    data,
    process: child,
    log: () => log,
    stop: async () => {
      if (child.exitCode === null) child.kill("SIGTERM");
      return /** @type {Promise<number | null>} */ (exited);
    },
  };
}

/** Removes what a server left (after it stopped). @param {Server} server */
export async function removeServer(server) {
  if (server.process.exitCode === null && server.process.signalCode === null) {
    server.process.kill("SIGKILL");
    await sleep(100);
  }
  await rm(server.data, { recursive: true, force: true });
}

/** @param {{headless?: boolean, env?: NodeJS.ProcessEnv, args?: string[]}} [o] */
export function launchBrowser(o = {}) {
  const root = process.getuid?.() === 0;
  return puppeteer.launch({
    executablePath: chromium,
    headless: o.headless ?? true,
    // Chromium's own sandbox cannot run as root.
    args: [
      ...(root ? ["--no-sandbox"] : []),
      "--autoplay-policy=no-user-gesture-required",
      ...(o.args ?? []),
    ],
    env: o.env,
    protocolTimeout: 60_000,
  });
}

/**
 * Logs in through the form; resolves once the page after it has loaded.
 * @param {import("puppeteer-core").Page} page @param {string} url @param {string} name @param {string} password
 */
export async function logIn(page, url, name, password) {
  await page.goto(`${url}/login`);
  await page.type("input[name=user]", name);
  await page.type("input[name=password]", password);
  const [response] = await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
  return response;
}

/**
 * A page logged in with its program running (the hello received).
 * @param {import("puppeteer-core").Browser} browser @param {Server} server
 * @param {string} [name] @param {string} [password]
 */
export async function sessionPage(browser, server, name = "alice", password = "alice-secret") {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  await logIn(page, server.url, name, password);
  await waitFor("the program to run", () => page.evaluate(() => window.kavorin?.running));
  return page;
}

/**
 * The page's 80x25 cells as 25 lines of 80 characters.
 * @param {import("puppeteer-core").Page} page @returns {Promise<string[]>}
 */
export function pageScreen(page) {
  return page.evaluate(() => {
    const t = window.kavorin.term;
    const b = t.buffer.active;
    const lines = [];
    for (let y = 0; y < t.rows; ++y) lines.push(b.getLine(b.viewportY + y)?.translateToString(false) ?? "");
    return lines;
  });
}

/** @param {import("puppeteer-core").Page} page @param {string} text */
export function pageShows(page, text) {
  return waitFor(`"${text}" in the page`, async () => (await pageScreen(page)).join("\n").includes(text));
}

/**
 * Types into the terminal as a user would (xterm.js turns the key events
 * into what the program reads).
 * @param {import("puppeteer-core").Page} page @param {string} text
 */
export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

/** The program in a private tmux server at 80x25, for the screens to compare with. */
export class TmuxProgram {
  /** @param {string} dir the program's folder */
  constructor(dir) {
    this.socket = `kavorin-web-test-${process.pid}-${Math.random().toString(36).slice(2)}`;
    this.dir = dir;
  }

  /** @param {string[]} args */
  tm(...args) {
    return execFileSync("tmux", ["-L", this.socket, "-f", "/dev/null", ...args], {
      env: { ...process.env, TMUX: "", TMUX_TMPDIR: this.dir },
    }).toString();
  }

  /** @param {string} [term] the pane's TERM (tmux's own by default, as the tmux tests run) */
  start(term) {
    const more = term ? [";", "set", "-g", "default-terminal", term] : [];
    this.tm(
      "start-server",
      ";",
      "set",
      "-s",
      "exit-empty",
      "off",
      ";",
      "set",
      "-g",
      "status",
      "off",
      ";",
      "set",
      "-g",
      "escape-time",
      "0",
      ...more,
    );
    this.tm(
      "new-session",
      "-d",
      "-s",
      "main",
      "-x",
      "80",
      "-y",
      "25",
      "-c",
      this.dir,
      "-e",
      "LANG=C.UTF-8",
      "-e",
      "LC_ALL=C.UTF-8",
      "-e",
      "KAVORIN_PRINTER=file:/dev/null",
      kavorin,
    );
  }

  /** @returns {string[]} 25 lines of 80 characters */
  screen() {
    const lines = this.tm("capture-pane", "-p", "-N", "-t", "main").split("\n").slice(0, 25);
    return lines.map((l) => l.padEnd(80, " "));
  }

  /** @param {string} text */
  shows(text) {
    return waitFor(`"${text}" in tmux`, () => this.screen().join("\n").includes(text));
  }

  /** @param {string[]} keys tmux key names or -l TEXT */
  keys(...keys) {
    this.tm("send-keys", "-t", "main", ...keys);
  }

  /** @param {string} text */
  line(text) {
    this.tm("send-keys", "-t", "main", "-l", text);
    this.tm("send-keys", "-t", "main", "Enter");
  }

  stop() {
    try {
      this.tm("kill-server");
    } catch {
      // gone already
    }
  }

  /**
   * Stops it and removes its folder, once the program has ended: hung up
   * with tmux, it writes its rescue file there.
   */
  async remove() {
    let pid = NaN;
    try {
      pid = Number(this.tm("display-message", "-p", "-t", "main", "#{pane_pid}").trim());
    } catch {
      // no pane any more
    }
    this.stop();
    const running = () => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    if (pid > 0) await waitFor("the program in tmux to end", () => !running(), 10_000).catch(() => {});
    await rm(this.dir, { recursive: true, force: true });
  }
}

/**
 * Waits until the two screens are equal (both are still drawing); the
 * last pair when they never are.
 * @param {() => Promise<string[]>} a @param {() => string[]} b
 */
export async function settledScreens(a, b, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const [x, y] = [await a(), b()];
    if (x.join("\n") === y.join("\n") || Date.now() > deadline) return [x, y];
    await sleep(50);
  }
}

/**
 * The PNG of the page's 80x25 screen, decoded in the page: its pixels and
 * the size of a cell.
 * @param {import("puppeteer-core").Page} page
 */
export async function screenPixels(page) {
  const screen = await page.$(".xterm-screen");
  if (!screen) throw new Error("no terminal on the page");
  const png = await screen.screenshot({ encoding: "base64" });
  return page.evaluate(async (/** @type {string} */ data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.width;
    canvas.height = img.height;
    const g = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
    g.drawImage(img, 0, 0);
    return {
      width: img.width,
      height: img.height,
      pixels: Array.from(g.getImageData(0, 0, img.width, img.height).data),
    };
  }, png);
}

/**
 * A login through the form without a browser: the cookie's header.
 * @param {string} url @param {string} name @param {string} password
 */
export async function cookieFor(url, name, password) {
  const r = await fetch(`${url}/login`, {
    method: "POST",
    body: new URLSearchParams({ user: name, password }),
    redirect: "manual",
  });
  const cookie = r.headers.get("set-cookie");
  if (r.status !== 303 || !cookie) throw new Error(`login of ${name}: ${r.status}`);
  return /** @type {string} */ (cookie.split(";")[0]);
}

/** @type {WeakMap<object, Promise<unknown>>} */
const firstMessages = new WeakMap();

/**
 * The first message the server sent on a socket of openSocket's.
 * @param {object} ws @returns {Promise<any>}
 */
export function firstMessage(ws) {
  return firstMessages.get(ws) ?? Promise.reject(new Error("not a socket of openSocket's"));
}

/**
 * Opens the terminal's WebSocket as a page would; resolves with the
 * socket once open, or the HTTP status it was refused with.
 * @param {string} url @param {Record<string, string>} headers @param {string} [query]
 * @returns {Promise<import("ws").WebSocket | number>}
 */
export async function openSocket(url, headers, query = "new=1") {
  const { WebSocket } = await import("ws");
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${url.replace(/^http/, "ws")}/session?${query}`, { headers });
    // The first message may come with the opening itself.
    firstMessages.set(ws, new Promise((r) => ws.once("message", (d) => r(JSON.parse(String(d))))));
    ws.once("open", () => resolve(ws));
    ws.once("unexpected-response", (_req, res) => resolve(res.statusCode ?? 0));
    ws.once("error", reject);
  });
}

/**
 * Items 6, 7 and 8 at the selection prompt: the term, the rate, the name.
 * @param {import("puppeteer-core").Page} page @param {string} term @param {string} rate @param {string} name
 */
export async function enterFigures(page, term, rate, name) {
  for (const [item, prompt, value] of [
    ["6", "Enter term in whole numbers", term],
    ["7", "Enter rate in whole numbers", rate],
    ["8", "Enter Client's Name", name],
  ]) {
    await typeLine(page, /** @type {string} */ (item));
    await pageShows(page, /** @type {string} */ (prompt));
    await typeLine(page, /** @type {string} */ (value));
    await waitFor("the selection prompt", async () => {
      const s = (await pageScreen(page)).join("\n");
      return s.includes("Your Selection Please") && !s.includes(/** @type {string} */ (prompt));
    });
  }
  await pageShows(page, `Name(s): ${name}`);
}

/** From the page's start to the selection prompt. @param {import("puppeteer-core").Page} page */
export async function toSelection(page) {
  await pageShows(page, "Press ENTER to continue");
  await page.keyboard.press("Enter");
  await pageShows(page, "Main Screen");
  await page.keyboard.press("Escape");
  await pageShows(page, "Your Selection Please");
}

/**
 * A worksheet's figures as the program reads them (kavorin --export).
 * @param {string} dir @param {string} name
 * @returns {{name: string, years_financed: number, interest_rate: number}}
 */
export function worksheet(dir, name) {
  return JSON.parse(execFileSync(kavorin, ["--export", name], { cwd: dir }).toString());
}

/** Whether the element is shown. @param {import("puppeteer-core").Page} page @param {string} selector */
export function shown(page, selector) {
  return page.$eval(selector, (e) => !(/** @type {HTMLElement} */ (e).hidden));
}

/**
 * The page's network, to be switched off and on again as DevTools does it
 * (the socket then sees nothing, not even its close).
 * @param {import("puppeteer-core").Page} page
 * @returns {Promise<(off: boolean) => Promise<unknown>>}
 */
export async function networkSwitch(page) {
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  return (off) =>
    cdp.send("Network.emulateNetworkConditions", {
      offline: off,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: -1,
    });
}
