// A page that loads at once: the files compressed (brotli, else gzip) with
// a strong validator each, so that a reload moves only a few hundred bytes
// per file (304); the font cut to the glyphs the program draws (every one
// of code page 437), and the screen drawn from it alone; the bytes on the
// wire of a cold load and of a reload, from the DevTools protocol. And the
// login page keeps the name typed after a failed login.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { request } from "node:http";
import * as h from "./harness.js";

const skip = h.haveChromium ? false : "no Chromium";

/** @type {h.Server} */ let server;
/** @type {string} */ let cookie;
/** @type {import("puppeteer-core").Browser | undefined} */ let browser;
before(async () => {
  server = await h.startServer();
  cookie = await h.cookieFor(server.url, "alice", "alice-secret");
  if (!skip) browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
  await server.stop();
  await h.removeServer(server);
});

/**
 * A GET as it went over the wire (fetch would undo the compression).
 * @param {string} path @param {Record<string, string>} headers @param {string} [method]
 * @returns {Promise<{status: number, headers: import("node:http").IncomingHttpHeaders, body: Buffer}>}
 */
function raw(path, headers, method = "GET") {
  return new Promise((resolve, reject) => {
    const req = request(`${server.url}${path}`, { method, headers }, (res) => {
      /** @type {Buffer[]} */
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () =>
        resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }),
      );
    });
    req.on("error", reject);
    req.end();
  });
}

describe("the files of the page over HTTP", () => {
  const xterm = fileURLToPath(new URL("../node_modules/@xterm/xterm/lib/xterm.mjs", import.meta.url));

  // What the browser accepts, the coding it gets, how to undo it.
  const codings = [
    { accept: "gzip, deflate, br, zstd", coding: "br", undo: brotliDecompressSync },
    { accept: "gzip, deflate", coding: "gzip", undo: gunzipSync },
    { accept: "br;q=0, gzip", coding: "gzip", undo: gunzipSync },
    { accept: "", coding: undefined, undo: (/** @type {Buffer} */ b) => b },
    { accept: "identity", coding: undefined, undo: (/** @type {Buffer} */ b) => b },
  ];
  test("gzip at once, brotli when it is made", async () => {
    // The first answers may be gzip, while brotli is made in the background.
    const first = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie, "Accept-Encoding": "br, gzip" });
    assert.match(String(first.headers["content-encoding"]), /^(gzip|br)$/);
    await h.waitFor("brotli", async () => {
      const r = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie, "Accept-Encoding": "br, gzip" });
      return r.headers["content-encoding"] === "br";
    });
  });

  for (const c of codings)
    test(`Accept-Encoding "${c.accept}": ${c.coding ?? "as it is"}, the same bytes, a validator of its own`, async () => {
      const r = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie, "Accept-Encoding": c.accept });
      assert.equal(r.status, 200);
      assert.equal(r.headers["content-encoding"], c.coding);
      assert.equal(r.headers["cache-control"], "private, no-cache");
      assert.equal(r.headers.vary, "Accept-Encoding");
      assert.match(String(r.headers.etag), /^"[A-Za-z0-9_-]+(\.br|\.gz)?"$/);
      assert.equal(Number(r.headers["content-length"]), r.body.length);
      assert.deepEqual(c.undo(r.body), await readFile(xterm));
    });

  test("the validators: 304 without a body for the form the browser has, 200 for another", async () => {
    const br = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie, "Accept-Encoding": "br" });
    const plain = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie });
    const gz = await raw("/assets/xterm/xterm.mjs", { Cookie: cookie, "Accept-Encoding": "gzip" });
    assert.notEqual(br.headers.etag, plain.headers.etag);
    // [If-None-Match, Accept-Encoding, status]
    const cases = [
      [br.headers.etag, "br", 304],
      [`W/${br.headers.etag}`, "br", 304],
      [`"other", ${br.headers.etag}`, "br", 304],
      [br.headers.etag, "", 200],
      [plain.headers.etag, "", 304],
      // The gzip form, held from before the brotli one was made: still good.
      [gz.headers.etag, "br, gzip", 304],
      [gz.headers.etag, "br", 200],
      ['"other"', "br", 200],
    ];
    for (const [etag, accept, status] of cases) {
      const r = await raw("/assets/xterm/xterm.mjs", {
        Cookie: cookie,
        "If-None-Match": String(etag),
        "Accept-Encoding": String(accept),
      });
      assert.equal(r.status, status, `If-None-Match ${etag} with ${accept || "no coding"}`);
      if (status === 304) {
        assert.equal(r.body.length, 0);
        assert.equal(r.headers.etag, etag?.toString().match(/"[^"]+"$/)?.[0]);
      }
    }
  });

  test("HEAD: the headers of the GET, no body; without a login the modules still answer 401", async () => {
    const head = await raw("/assets/page.css", { Cookie: cookie, "Accept-Encoding": "br" }, "HEAD");
    const get = await raw("/assets/page.css", { Cookie: cookie, "Accept-Encoding": "br" });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    assert.equal(head.headers["content-length"], get.headers["content-length"]);
    assert.equal(head.headers.etag, get.headers.etag);
    assert.equal((await raw("/assets/session.js", { "Accept-Encoding": "br" })).status, 401);
    const font = await raw("/assets/fonts/DejaVuSansMono.ttf", { "Accept-Encoding": "br" });
    assert.equal(font.status, 200);
    assert.equal(font.headers["cache-control"], "no-cache");
  });
});

/**
 * The characters a TrueType font maps (its Unicode cmap, format 4 or 12).
 * @param {Buffer} font @returns {Set<number>}
 */
function mappedCharacters(font) {
  const tables = font.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; ++i)
    if (font.toString("latin1", 12 + i * 16, 16 + i * 16) === "cmap")
      cmap = font.readUInt32BE(12 + i * 16 + 8);
  assert.ok(cmap >= 0, "the font has a cmap");
  const mapped = new Set();
  for (let i = 0; i < font.readUInt16BE(cmap + 2); ++i) {
    const at = cmap + font.readUInt32BE(cmap + 4 + i * 8 + 4);
    const format = font.readUInt16BE(at);
    if (format === 4) {
      const segments = font.readUInt16BE(at + 6) / 2;
      const ends = at + 14;
      const starts = ends + segments * 2 + 2;
      const deltas = starts + segments * 2;
      const ranges = deltas + segments * 2;
      for (let s = 0; s < segments; ++s) {
        const [end, start] = [font.readUInt16BE(ends + s * 2), font.readUInt16BE(starts + s * 2)];
        const delta = font.readInt16BE(deltas + s * 2);
        const range = font.readUInt16BE(ranges + s * 2);
        for (let c = start; c <= end && c !== 0xffff; ++c) {
          const glyph = range
            ? font.readUInt16BE(ranges + s * 2 + range + (c - start) * 2)
            : (c + delta) & 0xffff;
          if (glyph) mapped.add(c);
        }
      }
    } else if (format === 12) {
      const groups = font.readUInt32BE(at + 12);
      for (let g = 0; g < groups; ++g) {
        const [start, end] = [font.readUInt32BE(at + 16 + g * 12), font.readUInt32BE(at + 20 + g * 12)];
        for (let c = start; c <= end; ++c) mapped.add(c);
      }
    }
  }
  return mapped;
}

describe("the font", () => {
  test("both faces draw every glyph of code page 437 and the page's punctuation, and are small", async () => {
    const table = await readFile(new URL("../../src/console/cp437.h", import.meta.url), "utf8");
    const glyphs =
      /kCp437Glyphs = \{([^}]*)\}/
        .exec(table)?.[1]
        ?.match(/0x[0-9A-Fa-f]{4}/g)
        ?.map(Number) ?? [];
    assert.equal(glyphs.length, 256);
    for (const path of ["/assets/fonts/DejaVuSansMono.ttf", "/assets/fonts/DejaVuSansMono-Bold.ttf"]) {
      const r = await raw(path, {});
      assert.equal(r.headers["content-type"], "font/ttf");
      const mapped = mappedCharacters(r.body);
      const missing = [...glyphs, 0x2014, 0x2026].filter((c) => !mapped.has(c));
      assert.deepEqual(
        missing.map((c) => c.toString(16)),
        [],
        path,
      );
      assert.ok(r.body.length < 60_000, `${path} is ${r.body.length} bytes`);
    }
  });
});

/**
 * The bytes a page received over HTTP (headers and bodies, as the DevTools
 * protocol counts them) while STEP ran, and over its WebSocket.
 * @param {import("puppeteer-core").Page} page @param {() => Promise<unknown>} step
 */
async function bytesOf(page, step) {
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  let http = 0;
  let socket = 0;
  /** @type {string[]} */
  const urls = [];
  /** @type {Map<string, string>} */
  const requests = new Map();
  cdp.on("Network.requestWillBeSent", (e) => requests.set(e.requestId, e.request.url));
  cdp.on("Network.loadingFinished", (e) => {
    http += e.encodedDataLength;
    urls.push(requests.get(e.requestId) ?? "?");
  });
  cdp.on("Network.webSocketFrameReceived", (e) => (socket += e.response.payloadData.length));
  await step();
  await cdp.detach();
  return { http, socket, urls };
}

describe("in the browser", { skip, timeout: 120_000 }, () => {
  test("a cold load moves at most 400 KB, a reload at most 10 KB", async (t) => {
    const context = await /** @type {import("puppeteer-core").Browser} */ (browser).createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    page.on("dialog", (d) => void d.accept());
    const firstFrame = () =>
      h.waitFor("the first frame", () => page.evaluate(() => window.kavorin?.firstFrameAt));
    const cold = await bytesOf(page, async () => {
      await h.logIn(page, server.url, "alice", "alice-secret");
      await firstFrame();
      await h.pageShows(page, "Press ENTER to continue");
    });
    const reload = await bytesOf(page, async () => {
      await page.reload();
      await firstFrame();
      await h.pageShows(page, "Press ENTER to continue");
    });
    t.diagnostic(
      `cold load: ${cold.http} bytes over HTTP (${cold.urls.length} requests), ${cold.socket} over the WebSocket`,
    );
    t.diagnostic(
      `reload: ${reload.http} bytes over HTTP (${reload.urls.length} requests), ${reload.socket} over the WebSocket`,
    );
    assert.ok(
      cold.urls.some((u) => u.endsWith("/assets/xterm/xterm.mjs")),
      "xterm.js was loaded",
    );
    assert.ok(
      cold.urls.some((u) => u.endsWith("/assets/fonts/DejaVuSansMono.ttf")),
      "the font was loaded",
    );
    assert.ok(cold.http <= 400_000, `a cold load moved ${cold.http} bytes`);
    assert.ok(reload.urls.length >= 5, "the reload asked again for the page's files");
    assert.ok(reload.http <= 10_000, `a reload moved ${reload.http} bytes`);
    await context.close();
  });

  test("box-drawing, a pointer and the sun are drawn, and every row only from the page's own font", async () => {
    const page = await h.sessionPage(/** @type {import("puppeteer-core").Browser} */ (browser), server);
    const cdp = await page.createCDPSession();
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    /**
     * The fonts that drew each of the screen's rows.
     * @returns {Promise<{familyName: string, isCustomFont: boolean}[]>}
     */
    /** @type {() => Promise<{familyName: string, isCustomFont: boolean}[]>} */
    const fontsOfRows = async () => {
      // A row drawn again meanwhile takes its runs' nodes away: once more.
      for (;;)
        try {
          return await fontsOfRuns();
        } catch (e) {
          if (!/Could not find node/.test(String(e))) throw e;
        }
    };
    const fontsOfRuns = async () => {
      const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
      const { nodeIds } = await cdp.send("DOM.querySelectorAll", {
        nodeId: root.nodeId,
        selector: ".xterm-rows > div > span",
      });
      const fonts = [];
      for (const nodeId of nodeIds)
        fonts.push(...(await cdp.send("CSS.getPlatformFontsForNode", { nodeId })).fonts);
      return fonts;
    };
    /**
     * The distinct colours of the cell that shows CH (the first one).
     * @param {string} ch
     */
    const inkOf = async (ch) => {
      const at = await page.evaluate((c) => {
        const b = window.kavorin.term.buffer.active;
        for (let y = 0; y < 25; ++y) {
          const x = b.getLine(y)?.translateToString(false).indexOf(c) ?? -1;
          if (x >= 0) return [x, y];
        }
        return undefined;
      }, ch);
      assert.ok(at, `${ch} is on the screen`);
      const [cx, cy] = /** @type {[number, number]} */ (at);
      await page.evaluate(() => window.kavorin.blinker.hold(true));
      const shot = await h.screenPixels(page);
      const [cw, chh] = [shot.width / 80, shot.height / 25];
      /** @type {Set<string>} */
      const colours = new Set();
      for (let y = Math.ceil(cy * chh); y < Math.floor((cy + 1) * chh); ++y)
        for (let x = Math.ceil(cx * cw); x < Math.floor((cx + 1) * cw); ++x) {
          const i = (y * shot.width + x) * 4;
          colours.add(shot.pixels.slice(i, i + 3).join(","));
        }
      await page.evaluate(() => window.kavorin.blinker.run());
      return colours;
    };
    /** @param {{familyName: string, isCustomFont: boolean}[]} fonts */
    const onlyOurs = (fonts) => {
      assert.ok(fonts.length > 0);
      assert.deepEqual(
        [
          ...new Set(
            fonts.map((f) => `${f.familyName}${f.isCustomFont ? " (the page's)" : " (the system's)"}`),
          ),
        ],
        ["DejaVu Sans Mono (the page's)"],
      );
    };
    // The notice's frame, then the main screen's pointers, then item 4's sun.
    await h.pageShows(page, "Press ENTER to continue");
    onlyOurs(await fontsOfRows());
    assert.ok((await inkOf("═")).size >= 2, "the double line has ink on its background");
    await h.toSelection(page);
    assert.ok((await inkOf("◄")).size >= 2, "the pointer has ink");
    await h.typeLine(page, "4");
    await h.pageShows(page, "☼");
    onlyOurs(await fontsOfRows());
    assert.ok((await inkOf("☼")).size >= 2, "the sun has ink");
    await page.browserContext().close();
  });

  test("a failed login keeps the name typed, and the password is typed again", async () => {
    const context = await /** @type {import("puppeteer-core").Browser} */ (browser).createBrowserContext();
    const page = await context.newPage();
    const response = await h.logIn(page, server.url, "alice", "not-the-password");
    assert.equal(response?.status(), 401);
    const form = await page.evaluate(() => ({
      name: /** @type {HTMLInputElement} */ (document.querySelector("input[name=user]")).value,
      password: /** @type {HTMLInputElement} */ (document.querySelector("input[name=password]")).value,
      focused: document.activeElement?.getAttribute("name"),
    }));
    assert.deepEqual(form, { name: "alice", password: "", focused: "password" });
    await page.type("input[name=password]", "alice-secret");
    await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
    assert.equal(new URL(page.url()).pathname, "/");
    await context.close();
  });
});
