// make bench-web: the web gateway's figures, on loopback, bounded in time.
//   page load to the first frame of the program;
//   a key's round trip page -> program -> page, against the same key
//     through tmux (its control mode, so no client is started per key);
//   memory per session (the server's and the program's), with
//     BENCH_SESSIONS sessions open;
//   BENCH_SESSIONS sessions (200) typing 2 keys a second for BENCH_SECONDS
//     (30): key latency p50/p99, the server's RSS and CPU; then the same
//     with BENCH_MANY sessions (1000) for BENCH_MANY_SECONDS (20);
//   the time from a reconnect to the screen back.

import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { WebSocket } from "ws";
import * as h from "../test/harness.js";

const sessionsWanted = Number(process.env.BENCH_SESSIONS ?? 200);
const seconds = Number(process.env.BENCH_SECONDS ?? 30);
const manyWanted = Number(process.env.BENCH_MANY ?? 1000);
const manySeconds = Number(process.env.BENCH_MANY_SECONDS ?? 20);

/** @param {number[]} values @param {number} q */
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}
const ms = (/** @type {number} */ v) => `${v.toFixed(2)} ms`;
const mb = (/** @type {number} */ kb) => `${(kb / 1024).toFixed(2)} MB`;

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
/** @param {number} pid @returns {number} seconds of CPU */
function cpu(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(f[11]) + Number(f[12])) / 100;
}
/** The process ids of the server's children (the pty session leaders). @param {number} pid */
function children(pid) {
  /** @type {number[]} */
  const out = [];
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) out.push(Number(e));
    } catch {
      // gone
    }
  }
  return out;
}

/**
 * A session without a browser: the WebSocket a page opens, through the
 * notice and the start-up choice to the selection prompt.
 * @param {h.Server} server @param {string} cookie
 */
async function socketSession(server, cookie) {
  const ws = new WebSocket(`${server.url.replace(/^http/, "ws")}/session?new=1`, {
    headers: { Cookie: cookie, Origin: server.url },
  });
  let screen = "";
  /** @type {((text: string) => void) | undefined} */
  let onOutput;
  ws.on("message", (data, binary) => {
    if (!binary) return;
    screen = (screen + data.toString()).slice(-4000);
    onOutput?.(data.toString());
  });
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  const sees = (/** @type {string} */ text) => h.waitFor(text, () => screen.includes(text), 60_000);
  await sees("Press ENTER");
  ws.send("\r");
  await sees("Main Screen");
  screen = "";
  ws.send("\x1b");
  await sees("Your Selection Please");
  return {
    ws,
    /** @param {(text: string) => void} f */
    onOutput: (f) => (onOutput = f),
  };
}

const cap = String(Math.max(sessionsWanted, manyWanted) + 5);
const server = await h.startServer({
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
const results = [];
const say = (/** @type {string} */ what) => process.stderr.write(`bench-web: ${what}\n`);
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
  // --- a key's round trip through the page
  await h.toSelection(page);
  const rounds = await page.evaluate(async () => {
    const t = window.kavorin.term;
    const times = [];
    for (let i = 0; i < 200; ++i) {
      for (const key of ["1", "\x7f"]) {
        const start = performance.now();
        await new Promise((resolve) => {
          const d = t.onWriteParsed(() => {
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
    "key round trip page -> program -> page (400 keys)",
    `p50 ${ms(quantile(rounds, 0.5))}, p99 ${ms(quantile(rounds, 0.99))}`,
  ]);
  say("reconnect");
  // --- from a reconnect to the screen back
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
      window.kavorin.connection?.drop();
      await new Promise((r) => setTimeout(r, 0));
      const start = performance.now();
      while (document.getElementById("state")?.textContent !== "connected" || text() !== expected)
        await new Promise((r) => setTimeout(r, 1));
      return performance.now() - start;
    }, screen);
    backs.push(took);
  }
  results.push([
    "reconnect to the screen back (10 drops)",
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
    /** @type {(() => void) | undefined} */
    let onOutput;
    control.stdout.setEncoding("utf8");
    control.stdout.on("data", (t) => {
      if (/%output /.test(t)) onOutput?.();
    });
    await h.sleep(500);
    const viaTmux = [];
    for (let i = 0; i < 200; ++i)
      for (const key of ["1", "BSpace"]) {
        const start = performance.now();
        await new Promise((resolve) => {
          onOutput = () => resolve(undefined);
          control.stdin.write(`send-keys -t main ${key}\n`);
        });
        viaTmux.push(performance.now() - start);
        onOutput = undefined;
      }
    control.kill();
    tmux.stop();
    results.push([
      "the same key through tmux (control mode)",
      `p50 ${ms(quantile(viaTmux, 0.5))}, p99 ${ms(quantile(viaTmux, 0.99))}`,
    ]);
  }

  const serverPid = /** @type {number} */ (server.process.pid);
  const cookie = await h.cookieFor(server.url, "alice", "alice-secret");
  await h.sleep(1500); // the hung-up page sessions gone

  /**
   * Sessions opened ten at a time, all typing two keys a second.
   * @param {number} count @param {number} forSeconds
   */
  const typing = async (count, forSeconds) => {
    const rssBefore = status(serverPid, "VmRSS");
    const open = [];
    for (let i = 0; i < count; i += 10)
      open.push(
        ...(await Promise.all(
          Array.from({ length: Math.min(10, count - i) }, () => socketSession(server, cookie)),
        )),
      );
    // memory per session, with them all at the selection prompt
    await h.sleep(500);
    const rssOpen = status(serverPid, "VmRSS");
    // One pass over /proc (a pass per session would hold this process, and
    // with it the sessions' answers to the server's pings, for a minute).
    const leaders = new Set(children(serverPid));
    let programPss = 0;
    for (const e of readdirSync("/proc")) {
      if (!/^\d+$/.test(e)) continue;
      try {
        const stat = readFileSync(`/proc/${e}/stat`, "utf8");
        const sid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[3]);
        if (leaders.has(sid)) programPss += pss(Number(e));
      } catch {
        // gone
      }
    }
    const programs = leaders.size;
    results.push([
      `memory per session (${open.length} sessions at the selection prompt, with the server's screen copy)`,
      `server RSS +${mb((rssOpen - rssBefore) / open.length)}, program with bubblewrap PSS ${mb(programPss / Math.max(programs, 1))}`,
    ]);
    /** @type {number[]} */
    const latencies = [];
    let lost = 0;
    const cpuBefore = cpu(serverPid);
    let rssMax = 0;
    const sampler = setInterval(() => (rssMax = Math.max(rssMax, status(serverPid, "VmRSS"))), 1000);
    const started = performance.now();
    await Promise.all(
      open.map(async (s, n) => {
        await h.sleep((n * 500) / open.length); // spread over the half second
        let k = 0;
        while (performance.now() - started < forSeconds * 1000) {
          const key = k++ % 2 === 0 ? "1" : "\x7f";
          const sent = performance.now();
          // A key the program did not answer within 5 s counts as lost.
          const answered = await new Promise((resolve) => {
            const timer = setTimeout(() => resolve(false), 5000);
            s.onOutput(() => {
              clearTimeout(timer);
              resolve(true);
            });
            s.ws.send(key);
          });
          if (answered) latencies.push(performance.now() - sent);
          else ++lost;
          if (s.ws.readyState !== s.ws.OPEN) break;
          await h.sleep(Math.max(0, 500 - (performance.now() - sent)));
        }
      }),
    );
    clearInterval(sampler);
    const wall = (performance.now() - started) / 1000;
    const cpuUsed = cpu(serverPid) - cpuBefore;
    results.push([
      `${open.length} sessions, 2 keys/s each for ${forSeconds} s (${latencies.length} keys, ${lost} unanswered)`,
      `p50 ${ms(quantile(latencies, 0.5))}, p99 ${ms(quantile(latencies, 0.99))}; server RSS up to ${mb(rssMax)}, CPU ${((cpuUsed / wall) * 100).toFixed(1)} % of one core`,
    ]);
    for (const s of open) s.ws.close();
    await h.waitFor("the sessions' end", () => children(serverPid).length === 0, 60_000).catch(() => {});
  };
  say("typing");
  await typing(sessionsWanted, seconds);
  if (manyWanted > 0) await typing(manyWanted, manySeconds);
} finally {
  await server.stop();
  await h.removeServer(server);
}

for (const [what, figure] of results) process.stdout.write(`${what}:\n    ${figure}\n`);
