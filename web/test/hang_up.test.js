// Finding a confined program to hang up: bubblewrap's init below the
// terminal's session leader, the program below it, through each process's
// list of children; where the kernel keeps none, through one pass over
// /proc that serves every session asking within the same tick (a tree of
// the test's own stands in for /proc); and many hang-ups at once, paced.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { processFinder, pacer } from "../server/process_session.js";
import * as h from "./harness.js";

/** @type {string} */ let dir;
before(async () => {
  dir = await h.tempFolder("proc");
});
after(() => rm(dir, { recursive: true, force: true }));

/**
 * A process of the tree: its stat line (pid (comm) state ppid pgrp session)
 * and, when given, its list of children.
 * @param {string} proc @param {number} pid @param {string} comm @param {number} ppid
 * @param {number} session @param {number[]} [children]
 */
async function processAt(proc, pid, comm, ppid, session, children) {
  await mkdir(join(proc, String(pid), "task", String(pid)), { recursive: true });
  await writeFile(
    join(proc, String(pid), "stat"),
    `${pid} (${comm}) S ${ppid} ${session} ${session} 34816 0\n`,
  );
  if (children)
    await writeFile(
      join(proc, String(pid), "task", String(pid), "children"),
      children.map((c) => `${c} `).join(""),
    );
}

// The server (this process), a session whose bubblewrap runs the program,
// one whose bubblewrap has no init yet, and an unrelated shell.
const tree = [
  [process.pid, "node", 1, 1, [100, 200]],
  [100, "bwrap", process.pid, 100, [101]],
  [101, "bwrap", 100, 100, [102]],
  [102, "kavorin (a) b", 101, 100, []],
  [200, "bwrap", process.pid, 200, []],
  [300, "sh", 1, 300, [301]],
  [301, "sleep", 300, 300, []],
];

for (const lists of [true, false])
  test(`${lists ? "with" : "without"} lists of children: the program below bwrap's init, none while it starts`, async () => {
    const proc = join(dir, lists ? "lists" : "scan");
    for (const [pid, comm, ppid, session, children] of tree)
      await processAt(
        proc,
        /** @type {number} */ (pid),
        /** @type {string} */ (comm),
        /** @type {number} */ (ppid),
        /** @type {number} */ (session),
        lists ? /** @type {number[]} */ (children) : undefined,
      );
    let clock = 0;
    const finder = processFinder(proc, () => clock);
    assert.deepEqual(finder.sandboxed(100), { init: 101, programs: [102] });
    assert.deepEqual(finder.sandboxed(200), { init: undefined, programs: [] });
    assert.deepEqual(finder.sandboxed(999), { init: undefined, programs: [] }, "a session gone");

    // The second session's program appears: a pass is good for one tick.
    await processAt(proc, 201, "bwrap", 200, 200, lists ? [202] : undefined);
    await processAt(proc, 202, "kavorin", 201, 200, lists ? [] : undefined);
    if (lists) await writeFile(join(proc, "200/task/200/children"), "201 ");
    if (!lists) assert.deepEqual(finder.sandboxed(200).programs, [], "the same tick's pass");
    clock += 100;
    assert.deepEqual(finder.sandboxed(200), { init: 201, programs: [202] });
  });

test("hang-ups at once are paced: at most so many a tick, in their order, none lost", (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const pace = pacer({ perTick: 3, tickMs: 25 });
  /** @type {number[]} */
  const done = [];
  for (let i = 0; i < 8; ++i) pace(() => done.push(i));
  assert.deepEqual(done, [0, 1, 2], "the first at once");
  t.mock.timers.tick(25);
  assert.deepEqual(done, [0, 1, 2, 3, 4, 5]);
  t.mock.timers.tick(25);
  assert.deepEqual(done, [0, 1, 2, 3, 4, 5, 6, 7]);
  // Quiet again: the next one runs at once.
  t.mock.timers.tick(50);
  pace(() => done.push(8));
  assert.equal(done.at(-1), 8);
});
