// The window of failed logins, on a clock of the test's own.

import { test } from "node:test";
import assert from "node:assert/strict";
import { FailureLimit } from "../server/rate_limit.js";

test("5 failures are allowed; the 6th try waits until the minute since the first is over", () => {
  let now = 1_000_000;
  const limit = new FailureLimit({ now: () => now });
  for (let i = 0; i < 5; ++i) {
    assert.ok(limit.allowed("carol"), `try ${i + 1}`);
    limit.failed("carol");
    now += 1000;
  }
  assert.equal(limit.allowed("carol"), false);
  assert.ok(limit.allowed("dave"), "another key is not held up");
  now = 1_000_000 + 59_999;
  assert.equal(limit.allowed("carol"), false, "still within the minute");
  now = 1_000_000 + 60_000;
  assert.ok(limit.allowed("carol"), "the minute is over");
  limit.failed("carol");
  assert.ok(limit.allowed("carol"), "a new window counts from 1");
});
