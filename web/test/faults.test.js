// A fault of the server's files is the one session's it meets: the
// officer's page is told what the office must fix, the log has a line, the
// server stays up, another officer's session types on, and the next
// session works once the cause is gone. And new officers' sessions that
// start at once share one folder.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import * as h from "./harness.js";
import { programSocket, withName } from "./program_socket.js";

const skip = existsSync("/usr/bin/bwrap") ? false : "no bubblewrap";
const root = process.getuid?.() === 0;

/** @param {string[]} args */
function mount(...args) {
  execFileSync("mount", args, { stdio: "ignore" });
}

/** Whether this test may mount (root, where the machine lets it). */
const canMount = (() => {
  if (!root) return false;
  try {
    execFileSync(
      "sh",
      ["-c", 'd=$(mktemp -d) && mount -t tmpfs -o size=1m tmpfs "$d" && umount "$d"; rmdir "$d"'],
      {
        stdio: "ignore",
      },
    );
    return true;
  } catch {
    return false;
  }
})();

/**
 * Makes DIR read-only for the server: by its mode, or for root (whom modes
 * do not stop) by a read-only mount of it on itself. Undefined where neither can be.
 * @param {string} dir @returns {(() => Promise<void>) | undefined} its undoing
 */
function readOnly(dir) {
  if (!root) {
    execFileSync("chmod", ["0555", dir]);
    return async () => chmod(dir, 0o700);
  }
  if (!canMount) return undefined;
  mount("--bind", dir, dir);
  mount("-o", "remount,bind,ro", dir);
  return async () => void execFileSync("umount", [dir]);
}

/**
 * A server of the test's own, with ann (who meets the fault) and ben (whose
 * session must go on), removed at the test's end.
 * @param {import("node:test").TestContext} t @param {Parameters<typeof h.startServer>[0]} [o]
 */
async function serverFor(t, o = {}) {
  const server = await h.startServer({ officers: { ann: "ann-secret", ben: "ben-secret" }, ...o });
  t.after(async () => {
    await server.stop();
    await h.removeServer(server);
  });
  return server;
}

/** ben's session, at its first screen. @param {h.Server} server */
async function bensSession(server) {
  const ben = await programSocket(server.url, await h.cookieFor(server.url, "ben", "ben-secret"));
  await ben.shows("Press ENTER to continue");
  return ben;
}

/**
 * What the other officer and the server do after the fault: ben types on,
 * /healthz answers, the server has not ended.
 * @param {h.Server} server @param {import("./program_socket.js").ProgramSocket} ben
 */
async function othersGoOn(server, ben) {
  ben.send("\r");
  await ben.shows("Main Screen");
  assert.equal(server.process.exitCode, null, server.log());
  assert.doesNotMatch(server.log(), /server fault/);
}

describe("a session the server's files keep from starting", { skip }, () => {
  /**
   * @typedef {{cause: string, skip?: string | false, args?: (dir: string) => Promise<string[]>,
   *   data?: (t: import("node:test").TestContext) => Promise<string>,
   *   make: (s: h.Server, programDir: string) => Promise<(() => Promise<void>) | undefined>,
   *   reason: RegExp,
   *   health?: string}} Case
   */
  /** @type {Case[]} */
  const cases = [
    {
      cause: "a read-only data folder",
      skip: root && !canMount ? "root, and no mount to make a folder read-only" : false,
      make: async (s) => readOnly(join(s.data, "home")),
      reason: /^The server may not write in the officers' folders \(the data folder is read-only/,
    },
    {
      cause: "the office's kavorin.ini removed while the server runs",
      make: async (s) => {
        const ini = join(s.data, "kavorin.ini");
        const text = await readFile(ini);
        await rm(ini);
        return () => writeFile(ini, text);
      },
      reason: /^The office's settings file \(kavorin\.ini in the server's data folder\) is missing/,
    },
    {
      cause: "a full data folder",
      skip: canMount ? false : "a small tmpfs cannot be mounted here",
      data: async (t) => {
        const dir = await h.tempFolder("full");
        mount("-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", dir);
        t.after(() => execFileSync("umount", ["-l", dir]));
        return dir;
      },
      make: async (s) => {
        const filler = join(s.data, "filler");
        await writeFile(filler, Buffer.alloc(4 * 1024 * 1024)).catch((e) => {
          if (e.code !== "ENOSPC") throw e;
        });
        return () => rm(filler);
      },
      reason: /^The server's disk is full: the session cannot start until the office makes room\.$/,
    },
    {
      cause: "the program removed after the start",
      args: async (dir) => {
        await copyFile(h.kavorin, join(dir, "kavorin"));
        await chmod(join(dir, "kavorin"), 0o755);
        return ["--kavorin", join(dir, "kavorin")];
      },
      make: async (_s, dir) => {
        await rm(join(dir, "kavorin"));
        return async () => {
          await copyFile(h.kavorin, join(dir, "kavorin"));
          await chmod(join(dir, "kavorin"), 0o755);
        };
      },
      reason:
        /^The program is not installed on the server any more: no session can start until the office installs it again\.$/,
      health: "the program kavorin is missing",
    },
  ];
  for (const c of cases)
    test(
      `${c.cause}: ann is told why, ben types on, and once it is mended ann's session starts`,
      { skip: c.skip },
      async (t) => {
        const programDir = await h.tempFolder("program");
        t.after(() => rm(programDir, { recursive: true, force: true }));
        // Mended before the server's folder is removed (the hooks run in order).
        /** @type {(() => Promise<void>) | undefined} */
        let undo;
        t.after(async () => {
          await undo?.();
        });
        const server = await serverFor(t, {
          data: c.data ? await c.data(t) : undefined,
          args: c.args ? await c.args(programDir) : [],
        });
        const ben = await bensSession(server);
        const ann = await h.cookieFor(server.url, "ann", "ann-secret");
        undo = await c.make(server, programDir);
        assert.ok(undo, "the cause was made");

        const refused = await programSocket(server.url, ann);
        const news = await refused.told("refused");
        assert.match(news.reason, c.reason);
        assert.doesNotMatch(news.reason, /\//, "no path of the server's");
        await refused.closed;
        assert.equal(
          server
            .log()
            .split("\n")
            .filter((l) => /^kavorin-web: session failed officer=ann /.test(l)).length,
          1,
        );
        const health = await fetch(`${server.url}/healthz`);
        assert.deepEqual(
          [health.status, (await health.text()).trim()],
          c.health ? [503, c.health] : [200, "ok"],
        );
        await othersGoOn(server, ben);

        await undo();
        undo = undefined;
        const next = await programSocket(server.url, ann);
        assert.equal((await next.told("hello")).officer, "ann");
        await next.shows("Press ENTER to continue");
        assert.equal((await fetch(`${server.url}/healthz`)).status, 200);
        next.ws.close();
        ben.ws.close();
      },
    );
});

describe("a kept note that cannot be written at a logout", { skip }, () => {
  test(
    "the rescue is kept, ann's next session still says so, ben types on",
    { skip: root && !canMount ? "root, and no mount to make a folder read-only" : false },
    async (t) => {
      // Mended before the server's folder is removed (the hooks run in order).
      /** @type {(() => Promise<void>) | undefined} */
      let undo;
      t.after(async () => {
        await undo?.();
      });
      const server = await serverFor(t);
      const ben = await bensSession(server);
      const cookie = await h.cookieFor(server.url, "ann", "ann-secret");
      const ann = await programSocket(server.url, cookie);
      await withName(ann, "NOTED");
      const kept = join(server.data, "kept");
      await mkdir(kept, { recursive: true, mode: 0o700 });
      undo = readOnly(kept);
      const r = await fetch(`${server.url}/logout`, {
        method: "POST",
        headers: { Cookie: cookie },
        body: new URLSearchParams({ session: (await ann.told("hello")).session }),
        redirect: "manual",
      });
      assert.equal(r.status, 303);
      await h.waitFor("the session's end", () =>
        /session end officer=ann .*how=logout status=129 rescue=kavorin.save\b/.test(server.log()),
      );
      await h.waitFor("the note's fault in the log", () =>
        /kept note not written officer=ann /.test(server.log()),
      );
      assert.equal(h.worksheet(join(server.data, "home/ann"), "kavorin.save").name, "NOTED");
      await othersGoOn(server, ben);
      await undo?.();
      undo = undefined;

      const again = await programSocket(server.url, await h.cookieFor(server.url, "ann", "ann-secret"));
      assert.deepEqual((await again.told("hello")).kept, [
        { name: "kavorin.save", client: "NOTED", how: "logout" },
      ]);
      again.ws.close();
      ben.ws.close();
    },
  );
});

describe("a new officer's sessions that start at once", { skip }, () => {
  for (const n of [2, 10])
    test(`${n} at once: one folder, one kavorin.ini, every session starts`, async (t) => {
      const server = await serverFor(t, {
        officers: { nina: "nina-secret" },
        args: ["--sessions-per-officer", "10"],
      });
      const cookie = await h.cookieFor(server.url, "nina", "nina-secret");
      const sockets = await Promise.all(Array.from({ length: n }, () => programSocket(server.url, cookie)));
      for (const s of sockets) {
        assert.equal((await s.told("hello")).officer, "nina");
        await s.shows("Press ENTER to continue");
      }
      const home = join(server.data, "home/nina");
      assert.deepEqual((await readdir(home)).sort(), ["kavorin.ini", "prints"]);
      assert.equal(
        await readFile(join(home, "kavorin.ini"), "utf8"),
        await readFile(join(server.data, "kavorin.ini"), "utf8"),
      );
      assert.doesNotMatch(server.log(), /session failed/);
      for (const s of sockets) s.ws.close();
    });
});
