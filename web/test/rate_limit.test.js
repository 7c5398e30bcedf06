// The login limits on their own: the window of attempts on a clock of the
// test's own, and the queue of hashes with jobs the test finishes itself.

import { test } from "node:test";
import assert from "node:assert/strict";
import { AttemptLimit, JobQueue } from "../server/rate_limit.js";

test("5 failures a minute: the 6th try waits until the minute since the first is over", async () => {
  let now = 1_000_000;
  const limit = new AttemptLimit({ now: () => now });
  for (let i = 0; i < 5; ++i) {
    const ticket = await limit.take("carol");
    assert.ok(ticket, `try ${i + 1}`);
    ticket.done(true);
    now += 1000;
  }
  assert.equal(await limit.take("carol"), undefined);
  assert.ok(await limit.take("dave"), "another key is not held up");
  now = 1_000_000 + 59_999;
  assert.equal(await limit.take("carol"), undefined, "still within the minute");
  now = 1_000_000 + 60_000;
  for (let i = 0; i < 5; ++i) (await limit.take("carol"))?.done(true);
  assert.equal(await limit.take("carol"), undefined, "a new window counts from 1");
});

test("attempts at once: 5 are checked, the others wait for them; a right one makes room", async () => {
  const limit = new AttemptLimit({ now: () => 0, waiting: 3 });
  const first = await Promise.all(Array.from({ length: 5 }, () => limit.take("ann")));
  assert.ok(first.every(Boolean));
  /** @type {(string | undefined)[]} */
  const outcome = [undefined, undefined, undefined, undefined];
  const later = Array.from({ length: 4 }, (_, i) =>
    limit.take("ann").then((t) => {
      outcome[i] = t ? "taken" : "refused";
      return t;
    }),
  );
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(outcome, [undefined, undefined, undefined, "refused"], "3 may wait, the 4th not");
  // One turns out right: one waiting attempt is checked.
  first[0]?.done(false);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(outcome.filter(Boolean).sort(), ["refused", "taken"]);
  // The others all fail: the minute is used up, the rest refused.
  for (const t of first.slice(1)) t?.done(true);
  (await later.find((_, i) => outcome[i] === "taken"))?.done(true);
  await Promise.all(later);
  assert.deepEqual([...outcome].sort(), ["refused", "refused", "refused", "taken"]);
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
