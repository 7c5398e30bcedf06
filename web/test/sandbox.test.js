// The confinement of each session's program, seen from inside: a program
// of the test's own in the program's place writes what it finds. And the
// server that cannot confine does not start, unless told.

import { test, after, describe } from "node:test";
import assert from "node:assert/strict";
import { chmod, readFile, writeFile, mkdir } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.js";

const haveBwrap = existsSync("/usr/bin/bwrap");

/** @type {string[]} */
const folders = [];
after(async () => {
  const { rm } = await import("node:fs/promises");
  for (const f of folders) await rm(f, { recursive: true, force: true });
});

describe("inside the sandbox", { skip: haveBwrap ? false : "no bubblewrap" }, () => {
  test("only the officer's folder is writable; no network, own processes, empty /tmp, no other officer", async (t) => {
    const dir = await h.tempFolder("probe");
    folders.push(dir);
    const server = await h.startServer({ officers: { alice: "alice-secret", bob: "bob-secret" } });
    /** @type {h.Server | undefined} */
    let probing;
    // The second server first: one that runs while its data folder is
    // removed takes that for its officers gone, and writes there.
    t.after(async () => {
      await probing?.stop();
      await server.stop();
      await h.removeServer(server);
    });
    const probe = join(dir, "probe.sh");
    await writeFile(
      probe,
      `#!/bin/sh
# What a program in the sandbox can see and do.
{
  echo "pwd=$(pwd)"
  echo "tmp=$(ls -A /tmp | tr '\\n' ,)"
  echo "interfaces=$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' | tr '\\n' ,)"
  echo "processes=$(ls /proc | grep -c '^[0-9]')"
  for path in /data/here /x /usr/x /etc/x ${dir}/x ../x /tmp/x; do
    if (: >"$path") 2>/dev/null; then echo "writable $path"; fi
  done
  echo "other=$(ls ../bob 2>&1 | head -n 1)"
  echo "data=$(ls -d ${JSON.stringify(server.data)} 2>&1 | head -n 1)"
  echo "env=$(env | cut -d= -f1 | sort | tr '\\n' ,)"
  echo "printer=$KAVORIN_PRINTER"
} >/data/report.txt 2>&1
sleep 30
`,
    );
    await chmod(probe, 0o755);
    await mkdir(join(server.data, "home/bob"), { recursive: true });
    await writeFile(join(server.data, "home/bob/BOBS.kvr"), "x");
    // The same server, its program the probe: a second one on the same data folder.
    await server.stop();
    probing = await h.startServer({ data: server.data, officers: {}, args: ["--kavorin", probe] });
    const cookie = await h.cookieFor(probing.url, "alice", "alice-secret");
    const ws = await h.openSocket(probing.url, { Cookie: cookie, Origin: probing.url });
    const reportFile = join(server.data, "home/alice/report.txt");
    const report = await h.waitFor("the probe's report", async () => {
      const text = await readFile(reportFile, "utf8").catch(() => "");
      return text.includes("printer=") && text;
    });
    if (typeof ws === "object") ws.close();
    const lines = report.split("\n");
    assert.ok(lines.includes("pwd=/data"), report);
    // Empty, but for the way to the probe itself where it lies below /tmp.
    const probeTop = dir.startsWith("/tmp/") ? `${dir.split("/")[2]},` : "";
    assert.ok(lines.includes(`tmp=${probeTop}`), report);
    assert.ok(lines.includes("interfaces=lo,"), report);
    // bubblewrap's own init and the probe's shell, ls, grep and the like.
    const processes = Number(lines.find((l) => l.startsWith("processes="))?.slice(10));
    assert.ok(processes > 0 && processes < 10, report);
    assert.deepEqual(
      lines.filter((l) => l.startsWith("writable")),
      // (the probe's own folder below /tmp is in the sandbox's /tmp)
      ["writable /data/here", ...(probeTop ? [`writable ${dir}/x`] : []), "writable /tmp/x"],
    );
    assert.match(report, /other=ls: cannot access '\.\.\/bob'/);
    assert.match(report, /data=ls: cannot access/);
    assert.match(report, /printer=pdf:prints\/\.session-[\w-]+\.pdf/);
    // The environment of the terminal and nothing of the server's.
    assert.match(
      report,
      /env=(HOME,)?KAVORIN_PRINTER,KAVORIN_RESCUE_NOTE,LANG,LC_ALL,(OLDPWD,)?PATH,PWD,(SHLVL,)?TERM,/,
    );
    assert.equal(existsSync(join(dir, "x")), false);
  });
});

describe("a data folder below a folder the server's user may pass through but not read", () => {
  // As root, the server runs as another user below a folder of root's of
  // mode 0711; as anyone else, below a folder of its own of mode 0311.
  const root = process.getuid?.() === 0;
  const asOther = h.asOtherUser() ?? [];
  const skip = !haveBwrap
    ? "no bubblewrap"
    : root && asOther.length === 0
      ? "no other user that can reach the tree"
      : false;

  test("sessions start, confined, as anywhere else", { skip }, async (t) => {
    const outer = await h.tempFolder("outer");
    folders.push(outer);
    const data = join(outer, "data");
    await mkdir(data, { mode: 0o700 });
    if (root) {
      const { chown } = await import("node:fs/promises");
      await chown(data, 12345, 12345);
    }
    await chmod(outer, root ? 0o711 : 0o311);
    const server = await h.startServer({ data, prefix: root ? asOther : [] });
    t.after(async () => {
      await server.stop();
      await chmod(outer, 0o700);
    });
    if (root) assert.match(await readFile(`/proc/${server.process.pid}/status`, "utf8"), /^Uid:\s+12345\s/m);
    const cookie = await h.cookieFor(server.url, "alice", "alice-secret");
    const ws = await h.openSocket(server.url, { Cookie: cookie, Origin: server.url });
    assert.equal(typeof ws, "object", `refused: ${ws}`);
    const hello = await h.firstMessage(/** @type {object} */ (ws));
    assert.equal(hello.type, "hello", JSON.stringify(hello));
    const socket = /** @type {import("ws").WebSocket} */ (ws);
    let screen = "";
    socket.on("message", (d, binary) => {
      if (binary) screen += d.toString();
    });
    await h.waitFor("the program's first screen", () => screen.includes("Press ENTER"));
    socket.close();
    assert.doesNotMatch(server.log(), /session failed|bwrap:/);
  });
});

describe("a server that cannot confine its programs", () => {
  // bubblewrap as named, what the server says
  /** @type {[string, RegExp][]} */
  const cases = [
    ["/nonexistent/bwrap", /\/nonexistent\/bwrap is not installed/],
    ["/bin/false", /bubblewrap cannot run here/],
  ];
  for (const [bwrap, message] of cases)
    test(`with ${bwrap}: does not start and says why`, async () => {
      const data = await h.tempFolder("data");
      folders.push(data);
      const r = h.runCli(["--data", data, "--listen", "127.0.0.1:0", "--kavorin", h.kavorin], {
        env: { ...process.env, KAVORIN_WEB_BWRAP: bwrap },
      });
      assert.equal(r.status, 1);
      assert.match(r.stderr, message);
      assert.match(r.stderr, /--no-sandbox starts it unconfined/);
    });

  test("with --no-sandbox it starts, and says that every officer can reach every folder", async (t) => {
    const server = await h.startServer({ args: ["--no-sandbox"] });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    assert.match(server.log(), /every officer's program can reach every officer's folder/);
    assert.equal((await fetch(`${server.url}/healthz`)).status, 200);
  });
});
