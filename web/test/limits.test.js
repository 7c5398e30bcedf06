// What no officer and no client can take past its bound: keys waiting for
// a program (a flood from one page is held back or cut, the others type
// on, the session can be resumed), password checks (counted before they
// are hashed, so wrong passwords sent at once are checked no more than 5
// times, and never lock an officer out at another address), and live
// logins per officer (the oldest go).

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import * as h from "./harness.js";
import { programSocket, toNamePrompt } from "./program_socket.js";

const keysCap = 64 * 1024;

describe("a key flood from one page", () => {
  /** @type {h.Server} */ let server;
  before(async () => {
    server = await h.startServer({ officers: { ann: "ann-secret", ben: "ben-secret" } });
  });
  after(async () => {
    await server.stop();
    await h.removeServer(server);
  });

  test("is held back or cut (1008) with a log line; never more than the cap waits; ben types on; ann resumes", async () => {
    const annCookie = await h.cookieFor(server.url, "ann", "ann-secret");
    const ann = await programSocket(server.url, annCookie);
    const id = (await ann.told("hello")).session;
    // At the name's prompt, whose line takes 255 characters and refuses more.
    await toNamePrompt(ann);
    const ben = await programSocket(server.url, await h.cookieFor(server.url, "ben", "ben-secret"));
    await ben.shows("Press ENTER to continue");

    // Messages of 60 KiB as fast as the connection takes them, for at most 8 s.
    const message = "x".repeat(60 * 1024);
    const until = Date.now() + 8000;
    let sent = 0;
    let closed = false;
    void ann.closed.then(() => (closed = true));
    while (!closed && Date.now() < until) {
      if (ann.ws.bufferedAmount < 1024 * 1024) {
        ann.ws.send(message);
        sent += message.length;
      } else await h.sleep(5);
      if (sent % (20 * message.length) === 0) await h.sleep(0);
    }
    ann.ws.terminate();
    const lines = server.log().split("\n");
    const bounds = lines.filter((l) => /keys held back|keys taken again|too many keys waiting/.test(l));
    assert.ok(bounds.length > 0, `no sign of the bound after ${sent} bytes:\n${server.log()}`);
    for (const l of bounds) {
      const waiting = Number(/ (?:waiting|most)=(\d+)/.exec(l)?.[1]);
      assert.ok(waiting > 0 && waiting <= keysCap, l);
    }
    if (closed) assert.equal((await ann.closed).code, 1008);

    ben.send("\r");
    await ben.shows("Main Screen");
    assert.equal(server.process.exitCode, null);

    // The session waits for its page: resumed, it takes keys again (after
    // the flood's keys it did take).
    const back = await programSocket(server.url, annCookie, `resume=${id}`);
    const hello = await back.told("hello");
    assert.deepEqual([hello.session, hello.resumed], [id, true]);
    await back.shows("Enter Client's Name");
    back.send("\r");
    await back.shows("Name(s): xxxxxxxxxx", 60_000);
    back.ws.close();
    ben.ws.close();
  });
});

describe("wrong passwords sent at once", () => {
  /** @type {h.Server} */ let server;
  before(async () => {
    server = await h.startServer({
      officers: { carol: "carol-secret", dave: "dave-secret" },
      args: ["--proxy"],
    });
  });
  after(async () => {
    await server.stop();
    await h.removeServer(server);
  });

  /** @param {string} user @param {string} password @param {string} address */
  const attempt = async (user, password, address) =>
    (
      await fetch(`${server.url}/login`, {
        method: "POST",
        body: new URLSearchParams({ user, password }),
        headers: { "X-Forwarded-For": address },
        redirect: "manual",
      })
    ).status;

  let round = 0;
  for (const n of [6, 40, 120])
    for (const key of ["one name", "one address"])
      test(`${n} at once for ${key}: 5 checked, the rest 429; the right password from another address logs in`, async () => {
        ++round;
        const address = `10.0.${round}.1`;
        const names = Array.from({ length: n }, (_, i) => (key === "one name" ? "carol" : `d${round}-${i}`));
        const statuses = await Promise.all(names.map((name) => attempt(name, "wrong", address)));
        const checked = server
          .log()
          .split("\n")
          .filter((l) => l.startsWith("kavorin-web: login failed ") && l.endsWith(` address=${address}`));
        assert.equal(checked.length, 5, `hashes checked for ${address}`);
        assert.equal(statuses.filter((s) => s === 401).length, 5);
        assert.equal(statuses.filter((s) => s === 429).length, n - 5);
        const officer = key === "one name" ? "carol" : "dave";
        assert.equal(await attempt(officer, `${officer}-secret`, address), 429, "the limit holds there");
        assert.equal(await attempt(officer, `${officer}-secret`, `10.0.${round}.2`), 303);
      });

  test("right passwords at once from one address all log in (officers behind one address)", async () => {
    const names = ["carol", "dave", "carol", "dave", "carol", "dave", "carol", "dave"];
    const statuses = await Promise.all(names.map((n) => attempt(n, `${n}-secret`, "10.9.9.9")));
    assert.deepEqual(
      statuses,
      names.map(() => 303),
    );
  });
});

test("at most 20 live logins per officer: a 21st ends the oldest", async (t) => {
  const server = await h.startServer({ officers: { erin: "erin-secret" } });
  t.after(async () => {
    await server.stop();
    await h.removeServer(server);
  });
  const prints = async (/** @type {string} */ cookie) =>
    (await fetch(`${server.url}/prints`, { headers: { Cookie: cookie } })).status;
  const oldest = await h.cookieFor(server.url, "erin", "erin-secret");
  const later = [];
  for (let i = 0; i < 20; i += 4)
    later.push(
      ...(await Promise.all(Array.from({ length: 4 }, () => h.cookieFor(server.url, "erin", "erin-secret")))),
    );
  assert.equal(await prints(oldest), 401);
  for (const cookie of later) assert.equal(await prints(cookie), 200);
  await h.waitFor("the logins kept", async () => {
    const text = await readFile(join(server.data, "logins"), "utf8");
    return text.split("\n").filter((l) => / erin /.test(l)).length === 20;
  });
});
