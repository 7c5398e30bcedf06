// make bench-web, the page's load: from the navigation to the first frame
// of the program on the screen, with an empty cache (cold: a new browser
// profile each time) and again (warm: a reload), and the bytes on the wire
// of each (HTTP, headers and bodies, as the DevTools protocol counts them;
// the WebSocket apart). Beside it in the same run, the same for a bare
// xterm.js page served as plain files (no compression, validators only)
// whose WebSocket echoes: what a terminal page costs at the least.
//   BENCH_LOADS  loads of each kind (10)

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { createHash } from "node:crypto";
import { fileURLToPath } from "node:url";
import { WebSocketServer } from "ws";
import * as h from "../test/harness.js";

const loads = Number(process.env.BENCH_LOADS ?? 10);
const say = (/** @type {string} */ what) => process.stderr.write(`bench-web page load: ${what}\n`);

/** @param {number[]} values @param {number} q */
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}
const ms = (/** @type {number} */ v) => `${v.toFixed(1)} ms`;
const kb = (/** @type {number} */ v) => `${(v / 1000).toFixed(1)} KB`;

// The bare page: xterm.js, its style, a WebSocket whose echo is the first frame.
const bareHtml = `<!doctype html>
<html><head><meta charset="utf-8"><title>bare</title>
<link rel="stylesheet" href="/xterm.css">
<script type="importmap">{ "imports": { "@xterm/xterm": "/xterm.mjs" } }</script>
</head><body><div id="t"></div>
<script type="module">
import { Terminal } from "@xterm/xterm";
const term = new Terminal({ cols: 80, rows: 25, fontFamily: "monospace", scrollback: 0 });
term.open(document.getElementById("t"));
const ws = new WebSocket("ws://" + location.host + "/echo");
ws.onopen = () => ws.send("\\x1b[2J\\x1b[H" + "kavorin ".repeat(250));
ws.onmessage = (e) => term.write(e.data, () => (window.firstFrameAt ??= performance.now()));
</script></body></html>`;

/** A plain file server for the bare page, with an echoing WebSocket. */
async function bareServer() {
  const xterm = fileURLToPath(new URL("../node_modules/@xterm/xterm/", import.meta.url));
  /** @type {Record<string, [string | Buffer, string]>} */
  const files = {
    "/": [bareHtml, "text/html; charset=utf-8"],
    "/xterm.mjs": [await readFile(`${xterm}lib/xterm.mjs`), "text/javascript"],
    "/xterm.css": [await readFile(`${xterm}css/xterm.css`), "text/css"],
  };
  const server = createServer((req, res) => {
    const file = files[new URL(req.url ?? "/", "http://x").pathname];
    if (!file) return void res.writeHead(404).end();
    const etag = `"${createHash("sha256").update(file[0]).digest("hex").slice(0, 16)}"`;
    if (req.headers["if-none-match"] === etag) return void res.writeHead(304, { ETag: etag }).end();
    res.writeHead(200, { "Content-Type": file[1], ETag: etag, "Cache-Control": "no-cache" });
    res.end(file[0]);
  });
  const wss = new WebSocketServer({ server, path: "/echo" });
  wss.on("connection", (ws) => ws.on("message", (data) => ws.send(String(data))));
  await new Promise((r) => server.listen(0, "127.0.0.1", () => r(undefined)));
  const address = /** @type {import("node:net").AddressInfo} */ (server.address());
  return { url: `http://127.0.0.1:${address.port}`, close: () => server.close() };
}

/**
 * Bytes over HTTP while STEP runs, and the step's own answer.
 * @template T @param {import("puppeteer-core").Page} page @param {() => Promise<T>} step
 */
async function measured(page, step) {
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  let bytes = 0;
  cdp.on("Network.loadingFinished", (e) => (bytes += e.encodedDataLength));
  const result = await step();
  await cdp.detach();
  return { bytes, result };
}

/**
 * Cold and warm loads of a page.
 * @param {import("puppeteer-core").Browser} browser @param {string} url
 * @param {(page: import("puppeteer-core").Page) => Promise<void>} prepare e.g. the login's cookie
 * @param {(page: import("puppeteer-core").Page) => Promise<number>} firstFrame
 */
async function loadsOf(browser, url, prepare, firstFrame) {
  const cold = { times: /** @type {number[]} */ ([]), bytes: /** @type {number[]} */ ([]) };
  const warm = { times: /** @type {number[]} */ ([]), bytes: /** @type {number[]} */ ([]) };
  for (let i = 0; i < loads; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    page.on("dialog", (d) => void d.accept());
    await prepare(page);
    const first = await measured(page, async () => {
      await page.goto(url);
      return firstFrame(page);
    });
    cold.times.push(first.result);
    cold.bytes.push(first.bytes);
    const again = await measured(page, async () => {
      await page.reload();
      return firstFrame(page);
    });
    warm.times.push(again.result);
    warm.bytes.push(again.bytes);
    await context.close();
  }
  return { cold, warm };
}

const server = await h.startServer({ args: ["--sessions-per-officer", "50", "--grace", "1m"] });
const bare = await bareServer();
const browser = await h.launchBrowser();
/** @type {[string, string][]} */
const results = [];
try {
  const cookie = /** @type {string} */ (
    (await h.cookieFor(server.url, "alice", "alice-secret")).split("=")[1]
  );
  say("kavorin-web's page");
  const page = await loadsOf(
    browser,
    `${server.url}/`,
    (p) => p.setCookie({ name: "kavorin_session", value: cookie, url: server.url }),
    (p) => h.waitFor("the first frame", () => p.evaluate(() => window.kavorin?.firstFrameAt), 30_000),
  );
  say("the bare xterm.js page");
  const plain = await loadsOf(
    browser,
    `${bare.url}/`,
    async () => {},
    (p) =>
      h.waitFor("the first frame", () => p.evaluate(() => /** @type {any} */ (window).firstFrameAt), 30_000),
  );
  for (const [what, of] of /** @type {const} */ ([
    ["kavorin-web's page", page],
    ["a bare xterm.js page with a WebSocket echo", plain],
  ]))
    for (const kind of /** @type {const} */ (["cold", "warm"])) {
      const m = of[kind];
      results.push([
        `${what}, ${kind} (${loads} loads): load to the first frame; bytes over HTTP`,
        `median ${ms(quantile(m.times, 0.5))}, max ${ms(Math.max(...m.times))}; median ${kb(quantile(m.bytes, 0.5))}`,
      ]);
    }
  for (const kind of /** @type {const} */ (["cold", "warm"]))
    results.push([
      `kavorin-web's page against the bare page, ${kind}`,
      `${(quantile(page[kind].times, 0.5) / quantile(plain[kind].times, 0.5)).toFixed(2)}x the time`,
    ]);
} finally {
  await browser.close();
  bare.close();
  await server.stop();
  await h.removeServer(server);
}

for (const [what, figure] of results) process.stdout.write(`${what}:\n    ${figure}\n`);
