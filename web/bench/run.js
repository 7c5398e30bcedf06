// make bench-web: the web gateway's figures, on loopback, bounded in time.
// A run that does not finish what it measures fails.
//   page load to the first frame of the program;
//   a key's round trip page -> program -> page (to the key's own echo on
//     the page's screen), against the same key through tmux (its control
//     mode, so no client is started per key);
//   the time from a dropped connection (its close event) to the screen back;
//   memory per session (the server's and the program's), with
//     BENCH_SESSIONS sessions open;
//   BENCH_SESSIONS sessions (200) typing 2 keys a second for BENCH_SECONDS
//     (30): key latency p50/p99 (to each key's echo), the server's RSS, and
//     the CPU of the server with its programs and bubblewraps; then the
//     same with BENCH_MANY sessions (1000) for BENCH_MANY_SECONDS (20);
//   a key flood (8 s of 60 KiB messages from one page, which reconnects as
//     a page does when cut): the server's RSS, and another session's keys;
//   BENCH_MANY pages closed at once, each session holding a worksheet: the
//     time to the last session's end, the longest from a rescue file to its
//     session's end, and the slowest /healthz meanwhile, against a bare
//     node-pty server in the same run.

import { spawn } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { writeFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { WebSocket } from "ws";
import * as h from "../test/harness.js";
import { hashPassword, writeUsers } from "../server/users.js";

const sessionsWanted = Number(process.env.BENCH_SESSIONS ?? 200);
const seconds = Number(process.env.BENCH_SECONDS ?? 30);
const manyWanted = Number(process.env.BENCH_MANY ?? 1000);
const manySeconds = Number(process.env.BENCH_MANY_SECONDS ?? 20);
const floodSeconds = Number(process.env.BENCH_FLOOD_SECONDS ?? 8);
const benchDir = fileURLToPath(new URL(".", import.meta.url));

/** @param {number[]} values @param {number} q */
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}
const ms = (/** @type {number} */ v) => `${v.toFixed(2)} ms`;
const mb = (/** @type {number} */ kb) => `${(kb / 1024).toFixed(2)} MB`;
const say = (/** @type {string} */ what) => process.stderr.write(`bench-web: ${what}\n`);

/** @param {number} pid @param {string} field e.g. VmRSS @returns {number} kB */
function status(pid, field) {
  const m = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return Number(m?.[1] ?? 0);
}
/** @param {number} pid @returns {number} kB of proportional set size */
function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return Number(m?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/**
 * One pass over /proc: every process as pid, ppid, session, CPU seconds.
 * @returns {{pid: number, ppid: number, sid: number, cpu: number}[]}
 */
function processTable() {
  const out = [];
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out.push({
        pid: Number(e),
        ppid: Number(f[1]),
        sid: Number(f[3]),
        cpu: (Number(f[11]) + Number(f[12])) / 100,
      });
    } catch {
      // gone
    }
  }
  return out;
}

/**
 * The server and what runs below it: its terminals' session leaders
 * (bubblewrap) and every process of their sessions (the programs).
 * @param {number} serverPid
 */
function serverTree(serverPid) {
  const table = processTable();
  const leaders = new Set(table.filter((p) => p.ppid === serverPid).map((p) => p.pid));
  const mine = table.filter((p) => p.pid === serverPid || leaders.has(p.sid));
  return {
    leaders,
    programs: mine.filter((p) => p.pid !== serverPid),
    cpu: mine.reduce((a, p) => a + p.cpu, 0),
  };
}

/** Escape sequences out of a terminal's output: the text it writes. @param {string} s */
const textOf = (s) => s.replace(/\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>]/g, "");

/**
 * A session without a browser: the WebSocket a page opens, through the
 * notice and the start-up choice to the selection prompt (a new one); then
 * each key is sent and timed to its own echo.
 * @param {string} url @param {string} cookie @param {string} [query]
 */
async function socketSession(url, cookie, query = "new=1") {
  const ws = new WebSocket(`${url.replace(/^http/, "ws")}/session?${query}`, {
    headers: { Cookie: cookie, Origin: url },
  });
  let screen = "";
  /** @type {any} */
  let hello;
  /** @type {((text: string) => void) | undefined} */
  let onOutput;
  ws.on("message", (data, binary) => {
    if (!binary) {
      hello ??= JSON.parse(String(data));
      return;
    }
    screen = (screen + data.toString()).slice(-4000);
    onOutput?.(data.toString());
  });
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  const sees = (/** @type {string} */ text) => h.waitFor(text, () => textOf(screen).includes(text), 60_000);
  if (query === "new=1") {
    await sees("Press ENTER");
    ws.send("\r");
    await sees("Main Screen");
    screen = "";
    ws.send("\x1b");
    await sees("Your Selection Please");
  }
  return {
    ws,
    hello: () => hello,
    sees,
    /**
     * Sends KEY and waits for its echo at the selection prompt ("1" written,
     * or the cell blanked by Backspace): true when it came within 5 s.
     * @param {string} key
     */
    key(key) {
      const echo = key === "1" ? "1" : " \b";
      let seen = "";
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          onOutput = undefined;
          resolve(false);
        }, 5000);
        onOutput = (text) => {
          seen += text;
          if (!textOf(seen).includes(echo)) return;
          clearTimeout(timer);
          onOutput = undefined;
          resolve(true);
        };
        ws.send(key);
      });
    },
  };
}

/**
 * Sessions opened ten at a time.
 * @param {number} count @param {(i: number) => Promise<Awaited<ReturnType<typeof socketSession>>>} open
 */
async function openMany(count, open) {
  const all = [];
  for (let i = 0; i < count; i += 10)
    all.push(...(await Promise.all(Array.from({ length: Math.min(10, count - i) }, (_, j) => open(i + j)))));
  return all;
}

/**
 * The sessions all typing two keys a second, each key timed to its echo.
 * @param {Awaited<ReturnType<typeof socketSession>>[]} open @param {number} forSeconds
 */
async function typeOn(open, forSeconds) {
  /** @type {number[]} */
  const latencies = [];
  let lost = 0;
  const started = performance.now();
  await Promise.all(
    open.map(async (s, n) => {
      await h.sleep((n * 500) / open.length); // spread over the half second
      // "1" and Backspace, so that the line is empty again at the end.
      while (performance.now() - started < forSeconds * 1000)
        for (const key of ["1", "\x7f"]) {
          const sent = performance.now();
          if (await s.key(key)) latencies.push(performance.now() - sent);
          else ++lost;
          if (s.ws.readyState !== s.ws.OPEN) return;
          await h.sleep(Math.max(0, 500 - (performance.now() - sent)));
        }
    }),
  );
  return { latencies, lost, wall: (performance.now() - started) / 1000 };
}

/**
 * Logs the officers in, eight at a time (the server checks two passwords
 * at once and queues eight).
 * @param {string} url @param {string[]} names @returns {Promise<string[]>} their cookies
 */
async function cookiesOf(url, names) {
  const out = [];
  for (let i = 0; i < names.length; i += 8)
    out.push(...(await Promise.all(names.slice(i, i + 8).map((n) => h.cookieFor(url, n, "bench-secret")))));
  return out;
}

/** A /healthz prober of its own until stopped: then what it saw. @param {string} url */
function probe(url) {
  const child = spawn(process.execPath, [join(benchDir, "healthz_probe.js"), url], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const done = new Promise((r) => child.once("exit", r));
  return async () => {
    child.kill("SIGTERM");
    await done;
    return /** @type {{answered: number, failed: number, worst: number}} */ (JSON.parse(out));
  };
}

/**
 * Lines of a stream, each with the time it came.
 * @param {import("node:stream").Readable} stream @param {RegExp} pattern
 */
function linesOf(stream, pattern) {
  /** @type {{at: number, line: string}[]} */
  const seen = [];
  let rest = "";
  stream.on("data", (d) => {
    const at = Date.now();
    const parts = (rest + d).split("\n");
    rest = parts.pop() ?? "";
    for (const line of parts) if (pattern.test(line)) seen.push({ at, line });
  });
  return seen;
}

/**
 * All pages closed at once: when the last session ended, and the longest
 * from a session's rescue file to its end.
 * @param {{ws: WebSocket}[]} open @param {{at: number, line: string}[]} ends the end lines so far
 * @param {(line: string) => string} rescueOf the rescue file an end line names
 * @param {string} url for /healthz
 */
async function closeAll(open, ends, rescueOf, url) {
  const before = ends.length;
  const stopProbe = probe(url);
  await h.sleep(500); // the prober running
  const closedAt = Date.now();
  for (const s of open) s.ws.close();
  // Not done in time: the run fails.
  await h.waitFor(`the ${open.length} sessions' ends`, () => ends.length - before >= open.length, 120_000);
  const seen = await stopProbe();
  const mine = ends.slice(before);
  const last = Math.max(...mine.map((e) => e.at)) - closedAt;
  let rescueToEnd = 0;
  let rescues = 0;
  for (const e of mine) {
    const file = rescueOf(e.line);
    const written = statSync(file, { throwIfNoEntry: false })?.mtimeMs;
    if (written === undefined) continue;
    ++rescues;
    rescueToEnd = Math.max(rescueToEnd, e.at - written);
  }
  if (rescues < open.length)
    throw new Error(`only ${rescues} of ${open.length} sessions kept their worksheet`);
  return { last, rescueToEnd, seen };
}

/** @param {Awaited<ReturnType<typeof closeAll>>} t */
const teardownText = (t) =>
  `last session ended ${ms(t.last)} after the close; rescue file to its session's end at most ${ms(t.rescueToEnd)}; ` +
  `/healthz: ${t.seen.answered} answered, ${t.seen.failed} not, slowest ${ms(t.seen.worst)}`;

/** The worksheet name at the selection prompt, so that a hang-up keeps it. @param {Awaited<ReturnType<typeof socketSession>>} s */
async function withWorksheet(s) {
  s.ws.send("8");
  s.ws.send("\r");
  await s.sees("Enter Client's Name");
  s.ws.send("BENCH");
  s.ws.send("\r");
  await s.sees("BENCH");
}

/**
 * Sessions typing, with the memory they take and the CPU of the server
 * with its programs.
 * @param {number} count @param {number} forSeconds @param {h.Server} s @param {string[]} cookies
 */
async function typing(count, forSeconds, s, cookies) {
  const pid = /** @type {number} */ (s.process.pid);
  const rssBefore = status(pid, "VmRSS");
  const open = await openMany(count, (i) =>
    socketSession(s.url, /** @type {string} */ (cookies[i % cookies.length])),
  );
  // memory per session, with them all at the selection prompt
  await h.sleep(500);
  const rssOpen = status(pid, "VmRSS");
  const tree = serverTree(pid);
  const programPss = tree.programs.reduce((a, p) => a + pss(p.pid), 0);
  results.push([
    `memory per session (${open.length} sessions at the selection prompt, with the server's screen copy)`,
    `server RSS +${mb((rssOpen - rssBefore) / open.length)}, program with bubblewrap PSS ${mb(programPss / Math.max(tree.leaders.size, 1))}`,
  ]);
  let rssMax = 0;
  const sampler = setInterval(() => (rssMax = Math.max(rssMax, status(pid, "VmRSS"))), 1000);
  const cpuBefore = serverTree(pid).cpu;
  const typed = await typeOn(open, forSeconds);
  const cpuUsed = serverTree(pid).cpu - cpuBefore;
  clearInterval(sampler);
  results.push([
    `${open.length} sessions, 2 keys/s each for ${forSeconds} s (${typed.latencies.length} keys, ${typed.lost} unanswered)`,
    `p50 ${ms(quantile(typed.latencies, 0.5))}, p99 ${ms(quantile(typed.latencies, 0.99))}; server RSS up to ${mb(rssMax)}; ` +
      `CPU of the server, its bubblewraps and programs ${((cpuUsed / typed.wall) * 100).toFixed(1)} % of one core`,
  ]);
  return open;
}

const results = [];
const cap = String(Math.max(sessionsWanted, 10) + 5);
const server = await h.startServer({
  officers: { alice: "alice-secret", ben: "ben-secret" },
  args: [
    "--sessions-per-officer",
    cap,
    "--max-sessions",
    cap,
    "--grace",
    "5s",
    "--ping",
    process.env.BENCH_PING ?? "30s",
  ],
});
const serverPid = /** @type {number} */ (server.process.pid);
try {
  say("page load");
  // --- page load to the first frame
  const browser = await h.launchBrowser();
  const page = await h.sessionPage(browser, server);
  const loads = [];
  page.on("dialog", (d) => void d.accept());
  for (let i = 0; i < 10; ++i) {
    await page.reload();
    loads.push(await h.waitFor("the first frame", () => page.evaluate(() => window.kavorin?.firstFrameAt)));
  }
  results.push([
    "page load to the first frame (10 loads)",
    `median ${ms(quantile(loads, 0.5))}, max ${ms(Math.max(...loads))}`,
  ]);

  say("key round trip");
  // --- a key's round trip through the page, to its echo on the page's screen
  await h.toSelection(page);
  const rounds = await page.evaluate(async () => {
    const t = window.kavorin.term;
    const b = () => t.buffer.active;
    const row = () => b().getLine(b().cursorY)?.translateToString(false) ?? "";
    const before = row();
    const x = b().cursorX;
    /** @type {[string, () => boolean][]} */
    const keys = [
      ["1", () => b().cursorX === x + 1 && row()[x] === "1"],
      ["\x7f", () => b().cursorX === x && row() === before],
    ];
    const times = [];
    for (let i = 0; i < 200; ++i) {
      for (const [key, echoed] of keys) {
        const start = performance.now();
        await new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no echo of ${JSON.stringify(key)}`)), 5000);
          const d = t.onWriteParsed(() => {
            if (!echoed()) return;
            clearTimeout(timer);
            d.dispose();
            resolve(undefined);
          });
          t.input(key, true);
        });
        times.push(performance.now() - start);
      }
    }
    return times;
  });
  results.push([
    "key round trip page -> program -> page, to the key's echo (400 keys)",
    `p50 ${ms(quantile(rounds, 0.5))}, p99 ${ms(quantile(rounds, 0.99))}`,
  ]);

  say("reconnect");
  // --- from a dropped connection's close event to the screen back
  const backs = [];
  for (let i = 0; i < 10; ++i) {
    const screen = (await h.pageScreen(page)).join("\n");
    const took = await page.evaluate(async (expected) => {
      const t = window.kavorin.term;
      const text = () => {
        const lines = [];
        for (let y = 0; y < t.rows; ++y)
          lines.push(t.buffer.active.getLine(y)?.translateToString(false) ?? "");
        return lines.join("\n");
      };
      const connection = /** @type {{ws: WebSocket, drop(): void}} */ (
        /** @type {unknown} */ (window.kavorin.connection)
      );
      const closed = new Promise((r) => connection.ws.addEventListener("close", () => r(performance.now())));
      connection.drop();
      const start = /** @type {number} */ (await closed);
      const deadline = start + 20_000;
      while (document.getElementById("state")?.textContent !== "connected" || text() !== expected) {
        if (performance.now() > deadline) throw new Error("the screen did not come back");
        await new Promise((r) => setTimeout(r, 1));
      }
      return performance.now() - start;
    }, screen);
    backs.push(took);
  }
  results.push([
    "reconnect, from the close event to the screen back (10 drops)",
    `median ${ms(quantile(backs, 0.5))}, max ${ms(Math.max(...backs))}`,
  ]);
  await browser.close();

  say("tmux");
  // --- the same key through tmux
  if (h.haveTmux) {
    const dir = await h.tempFolder("bench-tmux");
    await writeFile(join(dir, "kavorin.ini"), '0,0,28,36,""\r\n');
    const tmux = new h.TmuxProgram(dir);
    tmux.start();
    await tmux.shows("Press ENTER");
    tmux.keys("Enter");
    await tmux.shows("Main Screen");
    tmux.keys("Escape");
    await tmux.shows("Your Selection Please");
    const control = spawn("tmux", ["-L", tmux.socket, "-f", "/dev/null", "-C", "attach", "-t", "main"], {
      env: { ...process.env, TMUX: "", TMUX_TMPDIR: dir },
    });
    // %output %PANE TEXT, the pane's bytes with \ooo for the unprintable ones.
    /** @type {((text: string) => void) | undefined} */
    let onOutput;
    let partial = "";
    control.stdout.setEncoding("utf8");
    control.stdout.on("data", (t) => {
      const lines = (partial + t).split("\n");
      partial = lines.pop() ?? "";
      for (const line of lines) {
        const m = /^%output %\d+ (.*)$/.exec(line);
        if (m) onOutput?.((m[1] ?? "").replace(/\\(\d{3})/g, (_, o) => String.fromCharCode(parseInt(o, 8))));
      }
    });
    await h.sleep(500);
    const viaTmux = [];
    for (let i = 0; i < 200; ++i)
      for (const [key, echo] of [
        ["1", "1"],
        ["BSpace", " \b"],
      ]) {
        const start = performance.now();
        let seen = "";
        await new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no echo of ${key} through tmux`)), 5000);
          onOutput = (text) => {
            seen += text;
            if (!textOf(seen).includes(/** @type {string} */ (echo))) return;
            clearTimeout(timer);
            resolve(undefined);
          };
          control.stdin.write(`send-keys -t main ${key}\n`);
        });
        viaTmux.push(performance.now() - start);
        onOutput = undefined;
      }
    control.kill();
    tmux.stop();
    await rm(dir, { recursive: true, force: true });
    results.push([
      "the same key through tmux (control mode, to the key's echo)",
      `p50 ${ms(quantile(viaTmux, 0.5))}, p99 ${ms(quantile(viaTmux, 0.99))}`,
    ]);
  }

  const cookie = await h.cookieFor(server.url, "alice", "alice-secret");
  await h.waitFor("the hung-up page sessions gone", () => serverTree(serverPid).leaders.size === 0, 60_000);

  say("typing");
  const typers = await typing(sessionsWanted, seconds, server, [cookie]);
  for (const s of typers) s.ws.close();
  await h.waitFor("the typing sessions' end", () => serverTree(serverPid).leaders.size === 0, 120_000);

  say("key flood");
  // --- one page floods, another types; the flooding page comes back when cut
  {
    const rssBefore = status(serverPid, "VmRSS");
    let flooder = await socketSession(server.url, cookie);
    const id = flooder.hello().session;
    flooder.ws.send("8");
    flooder.ws.send("\r");
    await flooder.sees("Enter Client's Name");
    const ben = await socketSession(server.url, await h.cookieFor(server.url, "ben", "ben-secret"));
    const atRest = await typeOn([ben], 4);
    let rssMax = rssBefore;
    const sampler = setInterval(() => (rssMax = Math.max(rssMax, status(serverPid, "VmRSS"))), 100);
    const message = "x".repeat(60 * 1024);
    let sent = 0;
    let cut = 0;
    const until = performance.now() + floodSeconds * 1000;
    const flood = (async () => {
      while (performance.now() < until) {
        if (flooder.ws.readyState !== flooder.ws.OPEN) {
          // Cut: back as a page comes back, to the same session.
          ++cut;
          flooder = await socketSession(server.url, cookie, `resume=${id}`).catch(() => flooder);
          continue;
        }
        if (flooder.ws.bufferedAmount < 1024 * 1024) {
          flooder.ws.send(message);
          sent += message.length;
        } else await h.sleep(1);
        if (sent % (16 * message.length) === 0) await h.sleep(0);
      }
    })();
    const during = await typeOn([ben], floodSeconds);
    await flood;
    clearInterval(sampler);
    flooder.ws.close();
    ben.ws.close();
    await h.sleep(1000);
    results.push([
      `key flood: one page sending 60 KiB messages for ${floodSeconds} s (${mb(sent / 1024)} sent, cut ${cut} times), another typing`,
      `server RSS ${mb(rssBefore)} before, up to ${mb(rssMax)} (+${mb(rssMax - rssBefore)}); the other's keys p50 ${ms(quantile(during.latencies, 0.5))}, ` +
        `p99 ${ms(quantile(during.latencies, 0.99))}, ${during.lost} unanswered (at rest: p50 ${ms(quantile(atRest.latencies, 0.5))}, p99 ${ms(quantile(atRest.latencies, 0.99))})`,
    ]);
  }
} finally {
  await server.stop();
  await h.removeServer(server);
}

if (manyWanted > 0) {
  // --- many sessions of many officers (10 each), and their teardown at once
  const perOfficer = 10;
  const names = Array.from({ length: Math.ceil(manyWanted / perOfficer) }, (_, i) => `bench${i}`);
  const data = await h.tempFolder("bench-many");
  const hash = await hashPassword("bench-secret");
  await writeUsers(join(data, "users"), new Map(names.map((n) => [n, hash])));
  const many = await h.startServer({
    data,
    officers: {},
    args: [
      "--sessions-per-officer",
      String(perOfficer),
      "--max-sessions",
      String(manyWanted + 5),
      "--grace",
      "0",
    ],
  });
  const ends = linesOf(/** @type {import("node:stream").Readable} */ (many.process.stderr), /session end /);
  try {
    say(`logins of ${names.length} officers`);
    const cookies = await cookiesOf(many.url, names);
    say(`typing, ${manyWanted} sessions`);
    const open = await typing(manyWanted, manySeconds, many, cookies);
    say("teardown");
    await Promise.all(open.map(withWorksheet));
    const ours = await closeAll(
      open,
      ends,
      (line) => {
        const m = /officer=(\S+) .*rescue=(\S+)/.exec(line);
        return join(data, "home", m?.[1] ?? "", `${m?.[2] ?? ""}.kvr`);
      },
      many.url,
    );
    results.push([
      `${open.length} pages closed at once, each session with a worksheet (kavorin-web)`,
      teardownText(ours),
    ]);
  } finally {
    await many.stop();
    await h.removeServer(many);
  }

  say("teardown, bare node-pty server");
  const bareDir = await h.tempFolder("bench-bare");
  const bare = spawn(process.execPath, [join(benchDir, "bare_pty_server.js"), h.kavorin, bareDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    const bareEnds = linesOf(bare.stdout, /^end /);
    const listening = linesOf(bare.stdout, /^listening /);
    const port = (await h.waitFor("the bare server", () => listening[0]?.line)).split(" ")[1];
    const url = `http://127.0.0.1:${port}`;
    const open = await openMany(manyWanted, () => socketSession(url, ""));
    await Promise.all(open.map(withWorksheet));
    const theirs = await closeAll(
      open,
      bareEnds,
      (line) => join(bareDir, line.split(" ")[1] ?? "", "kavorin.save.kvr"),
      url,
    );
    results.push([`the same with a bare node-pty server (no login, no sandbox)`, teardownText(theirs)]);
  } finally {
    bare.kill("SIGTERM");
    await rm(bareDir, { recursive: true, force: true });
  }
}

for (const [what, figure] of results) process.stdout.write(`${what}:\n    ${figure}\n`);
