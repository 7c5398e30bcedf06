// The program run once, without a terminal, for the officer's worksheets:
// an export, an import, a print. It runs in the same bubblewrap confinement
// as a session (the folder given is /data, the only writable path), within a
// time limit and an output limit, a few at a time. What it says on standard
// error is what the officer sees when it fails; no path of the server's own
// is ever in it.

import { spawn } from "node:child_process";
import { availableParallelism, constants } from "node:os";
import { bwrap, sandboxArguments } from "./sandbox.js";

export const defaultTimeoutMs = 30_000;
export const defaultMaxOutputBytes = 16 * 1024 * 1024;
// The program's own messages are a few lines; more is kept out of memory.
const maxErrorBytes = 64 * 1024;

/**
 * @typedef {object} RunResult
 * @property {boolean} ok the program ran and ended with status 0
 * @property {number | null} status its exit status (128 + N when ended by signal N)
 * @property {Buffer} stdout what it wrote to standard output
 * @property {string} stderr what it wrote to standard error, no server path in it
 * @property {string | undefined} problem why it failed, as the officer may read it
 * @property {string | undefined} detail for the server's log: what bubblewrap or the
 *   system said when the program could not run at all
 */

// At most this many one-shot programs at once; the others wait their turn,
// so a burst of downloads cannot take the sessions' processors.
const maxRunning = Math.max(2, Math.min(8, availableParallelism()));
let running = 0;
/** @type {(() => void)[]} */
const waiting = [];

async function turn() {
  if (running < maxRunning) {
    ++running;
    return;
  }
  await new Promise((/** @type {(v?: unknown) => void} */ r) => waiting.push(() => r()));
}

function done() {
  const next = waiting.shift();
  if (next) next();
  else --running;
}

/**
 * TEXT with each of PATHS (longest first) taken out: PATH/X becomes X and
 * PATH alone "."; a longer name that begins the same stays.
 * @param {string} text @param {string[]} paths
 */
export function withoutPaths(text, paths) {
  for (const path of [...paths].filter((p) => p.length > 1).sort((a, b) => b.length - a.length)) {
    const escaped = path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    text = text.replace(new RegExp(`${escaped}(?:(/)|(?=[\\s:;,)'"]|$))`, "gm"), (_m, slash) =>
      slash ? "" : ".",
    );
  }
  return text;
}

/**
 * Runs the program once in the folder HOME with ARGS.
 * @param {object} o
 * @param {string} o.program the program, an absolute path
 * @param {string} o.home the folder it works in (/data when confined)
 * @param {string[]} o.args its arguments
 * @param {boolean} [o.sandbox] in bubblewrap (the default)
 * @param {number} [o.timeoutMs] ended after this long
 * @param {number} [o.maxOutputBytes] ended when standard output grows past this
 * @returns {Promise<RunResult>}
 */
export async function runConfined(o) {
  const sandbox = o.sandbox ?? true;
  const timeoutMs = o.timeoutMs ?? defaultTimeoutMs;
  const maxOutputBytes = o.maxOutputBytes ?? defaultMaxOutputBytes;
  await turn();
  try {
    return await run(o.program, o.home, o.args, sandbox, timeoutMs, maxOutputBytes);
  } finally {
    done();
  }
}

/**
 * @param {string} program @param {string} home @param {string[]} args @param {boolean} sandbox
 * @param {number} timeoutMs @param {number} maxOutputBytes
 * @returns {Promise<RunResult>}
 */
function run(program, home, args, sandbox, timeoutMs, maxOutputBytes) {
  const env = {
    LANG: "C.UTF-8",
    LC_ALL: "C.UTF-8",
    PATH: "/usr/bin:/bin",
    HOME: sandbox ? "/data" : home,
    ...(process.env.TZ ? { TZ: process.env.TZ } : {}),
  };
  const file = sandbox ? bwrap : program;
  const argv = sandbox ? sandboxArguments({ program, home, args }) : args;
  const hostPaths = [home, program];
  return new Promise((resolve) => {
    // A process group of its own: a run past its time ends with everything
    // it started (bubblewrap and the program inside).
    const child = spawn(file, argv, { cwd: home, env, stdio: ["ignore", "pipe", "pipe"], detached: true });
    /** @type {Buffer[]} */
    const out = [];
    let outBytes = 0;
    /** @type {Buffer[]} */
    const err = [];
    let errBytes = 0;
    /** @type {string | undefined} */
    let cutShort;
    const end = (/** @type {string} */ why) => {
      if (cutShort) return;
      cutShort = why;
      try {
        if (child.pid) process.kill(-child.pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    };
    const timer = setTimeout(
      () => end(`kavorin did not finish within ${Math.round(timeoutMs / 1000)} s`),
      timeoutMs,
    );
    child.stdout.on("data", (/** @type {Buffer} */ chunk) => {
      outBytes += chunk.length;
      if (outBytes > maxOutputBytes) end(`kavorin wrote more than the ${maxOutputBytes} bytes expected`);
      else out.push(chunk);
    });
    child.stderr.on("data", (/** @type {Buffer} */ chunk) => {
      if (errBytes < maxErrorBytes) err.push(chunk.subarray(0, maxErrorBytes - errBytes));
      errBytes += chunk.length;
    });
    child.once("error", (e) => {
      clearTimeout(timer);
      resolve({
        ok: false,
        status: null,
        stdout: Buffer.alloc(0),
        stderr: "",
        problem: "kavorin could not be started",
        detail: `${file}: ${e.message}`,
      });
    });
    child.once("close", (code, signal) => {
      clearTimeout(timer);
      const raw = Buffer.concat(err).toString("utf8");
      const stderr = withoutPaths(raw, hostPaths).trimEnd();
      const status = signal ? 128 + constants.signals[signal] : code;
      /** @type {RunResult} */
      const result = {
        ok: false,
        status,
        stdout: Buffer.concat(out),
        stderr,
        problem: undefined,
        detail: undefined,
      };
      if (cutShort) {
        result.problem = cutShort;
      } else if (sandbox && /^bwrap: /m.test(raw)) {
        // bubblewrap's own words name the server's folders: they go to the
        // log, the officer learns only that the program could not run.
        result.problem = "kavorin could not be started in its confinement";
        result.detail = raw.trimEnd();
      } else if (status !== 0) {
        result.problem = stderr || `kavorin ended with status ${status}`;
      } else {
        result.ok = true;
      }
      resolve(result);
    });
  });
}
