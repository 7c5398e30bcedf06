// The login limits on their own: the window of attempts on a clock of the
// test's own, and the queue of hashes with jobs the test finishes itself.

import { test } from "node:test";
import assert from "node:assert/strict";
import { AttemptLimit, JobQueue } from "../server/rate_limit.js";

test("5 attempts are taken; the 6th waits until the minute since the first is over", () => {
  let now = 1_000_000;
  const limit = new AttemptLimit({ now: () => now });
  for (let i = 0; i < 5; ++i) {
    assert.ok(limit.take("carol"), `try ${i + 1}`);
    now += 1000;
  }
  assert.equal(limit.take("carol"), false);
  assert.ok(limit.take("dave"), "another key is not held up");
  now = 1_000_000 + 59_999;
  assert.equal(limit.take("carol"), false, "still within the minute");
  now = 1_000_000 + 60_000;
  assert.ok(limit.take("carol"), "the minute is over");
  for (let i = 0; i < 4; ++i) assert.ok(limit.take("carol"), "a new window counts from 1");
  assert.equal(limit.take("carol"), false);
});

test("an attempt given back (a right password) leaves room for another", () => {
  const limit = new AttemptLimit({ now: () => 0 });
  for (let i = 0; i < 5; ++i) assert.ok(limit.take("ann"));
  limit.giveBack("ann");
  assert.ok(limit.take("ann"));
  assert.equal(limit.take("ann"), false);
});

test("the queue runs 2 jobs at once, holds 3 more, and refuses the rest", async () => {
  const queue = new JobQueue({ running: 2, waiting: 3 });
  let running = 0;
  let most = 0;
  /** @type {(() => void)[]} */
  const finish = [];
  const job = () =>
    new Promise((resolve) => {
      most = Math.max(most, ++running);
      finish.push(() => {
        --running;
        resolve(undefined);
      });
    });
  const taken = Array.from({ length: 7 }, () => queue.run(job));
  assert.deepEqual(
    taken.map((p) => p !== undefined),
    [true, true, true, true, true, false, false],
  );
  assert.equal(finish.length, 2, "two started");
  // Each job that ends lets a waiting one start, never more than two at once.
  while (finish.length > 0) {
    /** @type {() => void} */ (finish.shift())();
    await new Promise((r) => setImmediate(r));
  }
  await Promise.all(taken);
  assert.equal(most, 2);
  assert.ok(queue.run(job), "room again once they are done");
});
