// The program run once for an export, an import or a print: in the
// session's confinement, within its time and output limits, and what it says
// on failure handed on without a path of the server's own.

import { test, describe, after } from "node:test";
import assert from "node:assert/strict";
import { chmod, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import * as h from "./harness.js";
import { sandboxProblem } from "../server/sandbox.js";
import { runConfined, withoutPaths } from "../server/confined_run.js";

const skip = (await sandboxProblem({ program: h.kavorin, home: tmpdir() })) ?? false;

/** @type {string[]} */
const folders = [];
after(async () => {
  for (const f of folders) await rm(f, { recursive: true, force: true });
});

async function folder() {
  const dir = await h.tempFolder("confined");
  folders.push(dir);
  return dir;
}

/** A program of the test's own in the program's place. @param {string} dir @param {string} script */
async function probe(dir, script) {
  const path = join(dir, "probe.sh");
  await writeFile(path, `#!/bin/sh\n${script}\n`);
  await chmod(path, 0o755);
  return path;
}

/** The processes whose command line holds TEXT. @param {string} text */
function processesWith(text) {
  const found = [];
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid) || Number(pid) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(text)) found.push(pid);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

describe("a confined run", { skip }, () => {
  test("the program's own message on failure, with no path of the server's", async () => {
    // confined or not, the arguments, what the officer reads
    /** @type {[boolean, string[], RegExp][]} */
    const cases = [
      [
        true,
        ["--export", "nobody"],
        /^kavorin: nobody\.kvr: no such worksheet; it is left out of the export$/,
      ],
      [true, ["--print=nobody", "--printer", "pdf:x.pdf"], /^kavorin: nobody\.kvr: /],
      [true, ["--import", "none.json", "--output", "x"], /^kavorin: none\.json: cannot be read/],
      [false, ["--export", "nobody"], /^kavorin: nobody\.kvr: no such worksheet/],
      // The program names the PDF by its full path: inside, /data; outside, the folder's own.
      [false, ["--print=w", "--printer", "pdf:gone/x.pdf"], /\(gone\/x\.pdf cannot be written\)/],
    ];
    for (const [sandbox, args, message] of cases) {
      const home = await folder();
      await writeFile(
        join(home, "w.kvr"),
        await readFile(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url)),
      );
      const r = await runConfined({ program: h.kavorin, home, args, sandbox });
      assert.equal(r.ok, false, args.join(" "));
      assert.equal(r.status, 1);
      assert.match(r.problem ?? "", message);
      assert.ok(!r.problem?.includes(home) && !r.stderr.includes(home), r.problem);
      assert.deepEqual((await readdir(home)).sort(), ["w.kvr"], "nothing written");
    }
  });

  test("a run works in the folder given as /data and writes nowhere else", async () => {
    const dir = await folder();
    const home = join(dir, "home");
    await mkdir(home);
    const program = await probe(
      dir,
      `echo "pwd=$(pwd)"
for p in /data/in ../out /usr/out /etc/out; do (: >"$p") 2>/dev/null && echo "wrote $p"; done
exit 0`,
    );
    const r = await runConfined({ program, home, args: [] });
    assert.equal(r.ok, true, r.problem);
    assert.deepEqual(r.stdout.toString().trim().split("\n"), ["pwd=/data", "wrote /data/in"]);
    assert.deepEqual(await readdir(home), ["in"]);
    assert.deepEqual((await readdir(dir)).sort(), ["home", "probe.sh"]);
  });

  test("a run past its time ends, with everything it started", async () => {
    const dir = await folder();
    const program = await probe(dir, "while :; do sleep 1; done");
    const started = Date.now();
    const r = await runConfined({ program, home: dir, args: [], timeoutMs: 1000 });
    assert.equal(r.ok, false);
    assert.equal(r.problem, "kavorin did not finish within 1 s");
    assert.ok(Date.now() - started < 20_000);
    await h.waitFor("the run's processes to end", () => processesWith(program).length === 0, 10_000);
  });

  test("a run that writes more than expected ends", async () => {
    const dir = await folder();
    const program = await probe(dir, "exec yes kavorin");
    const r = await runConfined({ program, home: dir, args: [], maxOutputBytes: 100_000 });
    assert.equal(r.ok, false);
    assert.equal(r.problem, "kavorin wrote more than the 100000 bytes expected");
    assert.ok(r.stdout.length <= 100_000);
  });

  test("bubblewrap's own failure goes to the log, not to the officer", async () => {
    const dir = await folder();
    const fake = await probe(
      dir,
      `echo "bwrap: Can't mkdir parents for ${dir}/secret: Permission denied" >&2; exit 1`,
    );
    const module = new URL("../server/confined_run.js", import.meta.url).href;
    const out = execFileSync(
      process.execPath,
      [
        "--input-type=module",
        "-e",
        `const { runConfined } = await import(${JSON.stringify(module)});
         const r = await runConfined({ program: ${JSON.stringify(h.kavorin)}, home: ${JSON.stringify(dir)}, args: ["--version"] });
         process.stdout.write(JSON.stringify({ problem: r.problem, detail: r.detail }));`,
      ],
      { env: { ...process.env, KAVORIN_WEB_BWRAP: fake } },
    ).toString();
    const r = JSON.parse(out);
    assert.equal(r.problem, "kavorin could not be started in its confinement");
    assert.match(r.detail, /^bwrap: Can't mkdir parents for .*\/secret: Permission denied$/);
  });
});

test("paths of the server's are taken out of a message, the longest first", () => {
  assert.equal(
    withoutPaths("kavorin: /srv/d/home/a/x.kvr: gone; /srv/d/home/a and /srv/d/home/ab", [
      "/srv/d/home/a",
      "/srv/d",
    ]),
    "kavorin: x.kvr: gone; . and home/ab",
  );
});
