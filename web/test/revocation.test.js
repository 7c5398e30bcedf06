// A changed password, a removed officer, and a name removed and added
// again end that officer's access at once: the old cookie answers 401 (and
// is gone from DIR/logins), an open page is closed and told so, and its
// program is hung up as at a logout, keeping its worksheet.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import * as h from "./harness.js";
import { programSocket, withName } from "./program_socket.js";

/** @type {h.Server} */ let server;
const actions = {
  passwd: [["passwd"]],
  remove: [["remove"]],
  "remove + add": [["remove"], ["add"]],
};
const officers = Object.fromEntries(
  Object.keys(actions).flatMap((_, i) => [
    [`cookie${i}`, "old-secret"],
    [`page${i}`, "old-secret"],
  ]),
);

before(async () => {
  server = await h.startServer({ officers });
});
after(async () => {
  await server.stop();
  await h.removeServer(server);
});

/** @param {string} officer @param {string[][]} steps */
function run(officer, steps) {
  for (const [step] of steps) {
    const r = h.runCli(
      [
        "user",
        /** @type {string} */ (step),
        officer,
        "--data",
        server.data,
        ...(step === "remove" ? [] : ["--password-stdin"]),
      ],
      { input: "new-secret\n" },
    );
    assert.equal(r.status, 0, r.stderr);
  }
}

/** @param {string} officer */
async function loginsOf(officer) {
  const text = await readFile(join(server.data, "logins"), "utf8").catch(() => "");
  return text.split("\n").filter((l) => l.split(" ")[1] === officer);
}

Object.entries(actions).forEach(([action, steps], i) => {
  test(`${action}: the officer's cookie answers 401 at once`, async () => {
    const officer = `cookie${i}`;
    const cookie = await h.cookieFor(server.url, officer, "old-secret");
    const prints = async () => (await fetch(`${server.url}/prints`, { headers: { Cookie: cookie } })).status;
    assert.equal(await prints(), 200);
    await h.waitFor("the login kept", async () => (await loginsOf(officer)).length === 1);
    run(officer, steps);
    assert.equal(await prints(), 401);
    assert.deepEqual(await loginsOf(officer), []);
    if (action !== "remove") {
      // The account of now logs in; the old cookie stays ended.
      const again = await h.cookieFor(server.url, officer, "new-secret");
      assert.equal((await fetch(`${server.url}/prints`, { headers: { Cookie: again } })).status, 200);
      assert.equal(await prints(), 401);
    }
  });

  test(`${action}: the officer's open page is closed and told; the program keeps its worksheet`, async () => {
    const officer = `page${i}`;
    const page = await programSocket(server.url, await h.cookieFor(server.url, officer, "old-secret"));
    await withName(page, `REVOKED ${i}`);
    run(officer, steps);
    const news = await page.told("refused");
    assert.match(news.reason, /^Your login has ended/);
    assert.equal((await page.closed).code, 1008);
    await h.waitFor("the hang-up", () =>
      new RegExp(`session end officer=${officer} .*how=revoked status=129 rescue=kavorin.save\\b`).test(
        server.log(),
      ),
    );
    assert.equal(h.worksheet(join(server.data, "home", officer), "kavorin.save").name, `REVOKED ${i}`);
  });
});
