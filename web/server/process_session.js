// The processes of one pseudo-terminal's session. Inside bubblewrap the
// terminal's session leader is bwrap; its one child is bubblewrap's init
// (process 1 of the sandbox's namespace), whose children are the program.
// They are found through each process's list of children in /proc, a few
// small reads per session; where the kernel keeps no such lists, one pass
// over /proc serves every session that asks within the same tick.

import { readdirSync, readFileSync, existsSync } from "node:fs";

/**
 * @param {string} proc where /proc is (a test's own tree stands in for it)
 * @param {() => number} now the clock of the ticks
 */
export function processFinder(proc = "/proc", now = Date.now) {
  const haveChildren = existsSync(`${proc}/${process.pid}/task/${process.pid}/children`);
  /** @type {{at: number, bySession: Map<number, {pid: number, ppid: number}[]>} | undefined} */
  let pass;
  const tickMs = 100;

  /** @param {number} pid @returns {number[]} */
  function childrenOf(pid) {
    if (haveChildren) {
      try {
        const text = readFileSync(`${proc}/${pid}/task/${pid}/children`, "latin1").trim();
        return text ? text.split(" ").map(Number) : [];
      } catch {
        return []; // ended meanwhile
      }
    }
    return (
      sessionPass()
        .get(sessionOf(pid) ?? -1)
        ?.filter((p) => p.ppid === pid)
        .map((p) => p.pid) ?? []
    );
  }

  /** @param {number} pid @returns {number | undefined} */
  function sessionOf(pid) {
    const stat = statFields(pid);
    return stat ? Number(stat[3]) : undefined;
  }

  /** pid (comm) state ppid pgrp session ...; comm may hold spaces and ")". @param {number | string} pid */
  function statFields(pid) {
    try {
      const stat = readFileSync(`${proc}/${pid}/stat`, "latin1");
      return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    } catch {
      return undefined;
    }
  }

  /** Every process by its session, from one pass over /proc at most every tick. */
  function sessionPass() {
    const at = now();
    if (pass && at - pass.at < tickMs) return pass.bySession;
    /** @type {Map<number, {pid: number, ppid: number}[]>} */
    const bySession = new Map();
    for (const entry of readdirSync(proc)) {
      if (!/^\d+$/.test(entry)) continue;
      const f = statFields(entry);
      if (!f) continue; // gone meanwhile
      const session = Number(f[3]);
      const list = bySession.get(session) ?? [];
      list.push({ pid: Number(entry), ppid: Number(f[1]) });
      bySession.set(session, list);
    }
    pass = { at, bySession };
    return bySession;
  }

  /**
   * The sandbox's init and its program (none yet while bubblewrap is still
   * setting up).
   * @param {number} leader the terminal's session leader, bwrap
   * @returns {{init: number | undefined, programs: number[]}}
   */
  function sandboxed(leader) {
    const init = childrenOf(leader)[0];
    return { init, programs: init === undefined ? [] : childrenOf(init) };
  }

  return { sandboxed, childrenOf };
}

export const processes = processFinder();

/** @param {number} pid @param {NodeJS.Signals} signal */
export function signal(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // ended meanwhile
  }
}

/**
 * Runs jobs at most PERTICK in each TICKMS, the rest in order after: a
 * thousand programs hung up at once would end at once, and their ends
 * (each a sandbox torn down) hold the whole machine up for a moment.
 * @param {{perTick?: number, tickMs?: number}} [o]
 * @returns {(job: () => void) => void}
 */
export function pacer(o = {}) {
  const perTick = o.perTick ?? 50;
  const tickMs = o.tickMs ?? 25;
  /** @type {(() => void)[]} */
  const queue = [];
  let ran = 0;
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let timer;
  const tick = () => {
    timer = undefined;
    ran = 0;
    while (queue.length > 0 && ran < perTick) {
      ++ran;
      /** @type {() => void} */ (queue.shift())();
    }
    if (ran > 0) timer = setTimeout(tick, tickMs);
  };
  return (job) => {
    if (queue.length === 0 && ran < perTick) {
      ++ran;
      job();
    } else queue.push(job);
    timer ??= setTimeout(tick, tickMs);
  };
}

/** The hang-ups of every session, paced. */
export const paceHangUp = pacer();
