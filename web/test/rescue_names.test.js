// Each session names its own rescue file, and only when its program wrote
// one: sessions of one officer that end together (hung up at once, the
// server stopped, the server killed), one with an empty worksheet among
// them, and Q before a save. Each page, each log line and the officer's
// next session name exactly the file that holds that session's client; a
// session without a worksheet names none, and the next session after that
// names nothing again.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.js";

const skip = h.haveChromium ? false : "no Chromium";

/** @type {import("puppeteer-core").Browser} */ let browser;
before(async () => {
  if (!skip) browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
});

/**
 * @typedef {{name: string, client: string}} Named a rescue file's name, with the client a text names with it
 */

/** Every "NAME (CLIENT)" or bare NAME a page's text names as kept. @param {string} text @returns {Named[]} */
function namedIn(text) {
  const kept = /kept as (.*): open/.exec(text)?.[1];
  if (!kept) return [];
  return kept.split(/, | and /).map((part) => {
    const m = /^(kavorin\.save(?:\.\d+)?)(?: \((.*)\))?$/.exec(part);
    assert.ok(m, `"${part}" in "${text}"`);
    return { name: /** @type {string} */ (m[1]), client: m[2] ?? "" };
  });
}

/** The client's name in the rescue file NAME. @param {string} home @param {string} name */
const clientIn = (home, name) => h.worksheet(home, name).name;

/** The rescue files in the officer's folder. @param {string} home */
const rescueFiles = (home) => readdirSync(home).filter((n) => /^kavorin\.save(\.\d+)?\.kvr$/i.test(n));

/**
 * A page at the selection prompt with CLIENT as the worksheet's name (or
 * none); its session's id.
 * @param {h.Server} server @param {string} client
 */
async function sessionWith(server, client) {
  const page = await h.sessionPage(browser, server);
  await h.toSelection(page);
  if (client) {
    await h.typeLine(page, "8");
    await h.pageShows(page, "Enter Client's Name");
    await h.typeLine(page, client);
    await h.pageShows(page, `Name(s): ${client}`);
  }
  const id = /** @type {string} */ (await page.evaluate(() => sessionStorage.getItem("kavorin-session")));
  return { page, id, client };
}

/** The log's end line of session ID, its rescue: the name, "none", or "" for no word. @param {string} log @param {string} id */
function loggedRescue(log, id) {
  const line = log.split("\n").find((l) => l.includes(`session end officer=alice session=${id} `));
  assert.ok(line, `no end of ${id} in the log:\n${log}`);
  return /rescue=(\S+)/.exec(line)?.[1] ?? "";
}

/**
 * The banner of a new page's session: what it names as kept.
 * @param {h.Server} server
 */
async function nextNote(server) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await h.logIn(page, server.url, "alice", "alice-secret");
  // Sessions left without a page are offered first: a new one.
  const shown = await h.waitFor("a session or a choice", () =>
    page.evaluate(() => (window.kavorin?.running ? "running" : window.kavorin?.phase === "over" && "choice")),
  );
  if (shown === "choice") await page.click("#restart");
  await h.pageShows(page, "Press ENTER to continue");
  const text = (await h.shown(page, "#kept"))
    ? await page.$eval("#kept-text", (e) => e.textContent ?? "")
    : "";
  await context.close();
  return text;
}

/**
 * Every page's own text names its own file; the files named are those the
 * clients' sessions wrote, each holding its client.
 * @param {string} home @param {{client: string}[]} sessions @param {string[]} texts each page's
 */
function eachNamesItsOwn(home, sessions, texts) {
  /** @type {string[]} */
  const named = [];
  for (const [i, s] of sessions.entries()) {
    const own = namedIn(/** @type {string} */ (texts[i])).filter((k) => k.client === s.client);
    if (!s.client) {
      assert.deepEqual(
        namedIn(/** @type {string} */ (texts[i])),
        [],
        `an empty session names nothing: ${texts[i]}`,
      );
      continue;
    }
    assert.equal(own.length, 1, `page ${i} (${s.client}): ${texts[i]}`);
    const name = /** @type {Named} */ (own[0]).name;
    assert.equal(clientIn(home, name), s.client, `${name} holds ${s.client}`);
    named.push(name);
  }
  assert.equal(new Set(named.map((n) => n.toLowerCase())).size, named.length, `one file each: ${named}`);
  return named;
}

/**
 * The next note names exactly the files written, each holding one
 * session's client (and the client the note gives it, where it gives one).
 * @param {string} home @param {string} text @param {{client: string}[]} sessions
 */
function noteNamesAll(home, text, sessions) {
  const named = namedIn(text);
  const held = named.map((k) => clientIn(home, k.name));
  for (const [i, k] of named.entries())
    if (k.client) assert.equal(held[i], k.client, `${k.name} in "${text}"`);
  assert.deepEqual(
    held.sort(),
    sessions
      .map((s) => s.client)
      .filter(Boolean)
      .sort(),
    text,
  );
  assert.deepEqual(
    named.map((k) => `${k.name}.kvr`).sort(),
    rescueFiles(home).sort(),
    "every file written, none else",
  );
}

/** @param {number} pid */
function running(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

describe("the rescue file each session names", { skip }, () => {
  // How the sessions end, the clients' names of the officer's sessions
  // ("" for one left empty), the lead of the next session's note.
  const cases = [
    { end: "idle", clients: ["ANN"], lead: /^Your last session was hung up\. / },
    { end: "idle", clients: ["ANN", "BEN"], lead: /^Your last sessions were hung up\. / },
    { end: "idle", clients: ["", "CY"], lead: /^Your last session was hung up\. / },
    { end: "quit", clients: ["DEE"], lead: /^Your last session ended before its worksheet was saved\. / },
    { end: "sigterm", clients: ["ANN", "BEN", "CY"], lead: /^The server was restarted\. / },
    { end: "kill", clients: ["ANN", "BEN", "CY"], lead: /^Your last sessions were hung up\. / },
  ];
  for (const c of cases)
    test(`${c.clients.length} session(s) of one officer (${c.clients.map((n) => n || "empty").join(", ")}), ended by ${c.end}`, async (t) => {
      const args = ["--sessions-per-officer", "5", ...(c.end === "idle" ? ["--idle-timeout", "12s"] : [])];
      const server = await h.startServer({ args });
      /** @type {h.Server | undefined} */
      let again;
      t.after(async () => {
        await again?.stop();
        await server.stop();
        await h.removeServer(server);
      });
      const home = join(server.data, "home/alice");
      /** @type {Awaited<ReturnType<typeof sessionWith>>[]} */
      const sessions = [];
      for (const client of c.clients) sessions.push(await sessionWith(server, client));

      if (c.end === "idle" || c.end === "quit") {
        // The last keys of every session at once: they end together.
        await Promise.all(
          sessions.map((s) => (c.end === "quit" ? h.typeLine(s.page, "q") : s.page.keyboard.press("End"))),
        );
        /** @type {string[]} */
        const texts = [];
        for (const s of sessions) {
          await h.waitFor("the session's end", () => h.shown(s.page, "#notice"), 40_000);
          texts.push(await s.page.$eval("#notice-text", (e) => e.textContent ?? ""));
        }
        const named = eachNamesItsOwn(home, sessions, texts);
        const log = server.log();
        for (const s of sessions) {
          const own = named[sessions.filter((x) => x.client !== "").indexOf(s)];
          assert.equal(loggedRescue(log, s.id), s.client ? own : c.end === "quit" ? "" : "none");
        }
        for (const s of sessions) await s.page.browserContext().close();
        const note = await nextNote(server);
        assert.match(note, c.lead);
        noteNamesAll(home, note, sessions);
      }

      if (c.end === "sigterm") {
        assert.equal(await server.stop(), 0);
        /** @type {string[]} */
        const texts = [];
        for (const s of sessions) texts.push(await s.page.$eval("#notice-text", (e) => e.textContent ?? ""));
        const named = eachNamesItsOwn(home, sessions, texts);
        for (const [i, s] of sessions.entries()) assert.equal(loggedRescue(server.log(), s.id), named[i]);
        // Back on the same address: each page goes on by itself with a new
        // session, whose note names its own file (the first of them every one).
        const port = new URL(server.url).port;
        again = await h.startServer({
          data: server.data,
          officers: {},
          args: [...args, "--listen", `127.0.0.1:${port}`],
        });
        /** @type {string[]} */
        const banners = [];
        for (const s of sessions) {
          await h.waitFor("the page back", () => h.shown(s.page, "#kept"), 30_000);
          banners.push(await s.page.$eval("#kept-text", (e) => e.textContent ?? ""));
        }
        eachNamesItsOwn(home, sessions, banners);
        for (const b of banners) assert.match(b, c.lead);
        const all = banners.flatMap(namedIn);
        assert.deepEqual([...new Set(all.map((k) => k.name))].sort(), [...named].sort());
        for (const s of sessions) await s.page.browserContext().close();
        assert.equal(await nextNote(again), "", "told once");
      }

      if (c.end === "kill") {
        const pids = [...server.log().matchAll(/session start officer=alice .* pid=(\d+)/g)].map((m) =>
          Number(m[1]),
        );
        assert.equal(pids.length, sessions.length);
        server.process.kill("SIGKILL");
        // Their terminals gone with the server, the programs keep their
        // worksheets and end.
        await h.waitFor("the programs' ends", () => pids.every((p) => !running(p)), 30_000);
        for (const s of sessions) await s.page.browserContext().close();
        again = await h.startServer({ data: server.data, officers: {}, args });
        const note = await nextNote(again);
        assert.match(note, c.lead);
        noteNamesAll(home, note, sessions);
        // The new server says which session each file was of.
        for (const s of sessions) {
          const found = new RegExp(`rescue found officer=alice session=${s.id} rescue=(\\S+)`).exec(
            again.log(),
          );
          assert.ok(found, `no rescue of ${s.id} found:\n${again.log()}`);
          assert.equal(clientIn(home, /** @type {string} */ (found[1])), s.client);
        }
        assert.equal(await nextNote(again), "", "told once");
      }
    });
});
