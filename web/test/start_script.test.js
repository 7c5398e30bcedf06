// The start without systemd (packaging/web/start, installed as
// /usr/lib/kavorin-web/start): it reads the options the unit reads, puts
// the office's kavorin.ini into the data folder whole as the unit does,
// starts the server in the foreground with its log on standard error, and
// refuses to run as another user than the data folder's owner.

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdir, readFile, rm, writeFile, chown } from "node:fs/promises";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";

const script = fileURLToPath(new URL("../../packaging/web/start", import.meta.url));
const env = (/** @type {string} */ etc, /** @type {string} */ data) => ({
  ...process.env,
  PATH: `${dirname(h.serverBin)}:${process.env.PATH}`,
  KAVORIN_WEB_ETC: etc,
  KAVORIN_WEB_DATA: data,
});

test("it starts the server with the options file and the office's kavorin.ini", async (t) => {
  const dir = await h.tempFolder("start");
  t.after(() => rm(dir, { recursive: true, force: true }));
  const etc = join(dir, "etc");
  const data = join(dir, "data");
  await mkdir(etc);
  await mkdir(data, { mode: 0o700 });
  // As an office edits them: its own limits, a short idle time-out.
  await writeFile(
    join(etc, "options"),
    `# the office's options\nKAVORIN_WEB_OPTIONS="--listen 127.0.0.1:0 --kavorin ${h.kavorin} --idle-timeout 45m"\n`,
  );
  await writeFile(join(etc, "kavorin.ini"), '0,0,30,40,""\r\n');
  await writeFile(join(data, "kavorin.ini"), '0,0,28,36,""\r\n');
  h.addUser(data, "anna", "anna-secret");

  const child = spawn("sh", [script, "--grace", "3m"], {
    env: env(etc, data),
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((r) => child.once("exit", (code) => r(code)));
  t.after(() => child.kill("SIGKILL"));
  const url = await h.waitFor("the server to listen", () => {
    if (child.exitCode !== null) throw new Error(`it ended: ${log}`);
    return /listening on (http\S+)\//.exec(log)?.[1];
  });
  assert.equal(await readFile(join(data, "kavorin.ini"), "utf8"), '0,0,30,40,""\r\n');
  // The server itself runs in the script's place, with the options given.
  const pid = /** @type {number} */ (child.pid);
  const command = (await readFile(`/proc/${pid}/cmdline`, "utf8")).split("\0");
  assert.ok(
    command.some((w) => w.endsWith("kavorin-web")),
    command.join(" "),
  );
  for (const words of [
    ["--data", data],
    ["--idle-timeout", "45m"],
    ["--grace", "3m"],
  ])
    assert.ok(command.join(" ").includes(words.join(" ")), `${words.join(" ")} in ${command.join(" ")}`);
  const cookie = await h.cookieFor(url, "anna", "anna-secret");
  assert.match(cookie, /^kavorin_session=/);
  assert.match(log, /^kavorin-web: login officer=anna address=127\.0\.0\.1 via=local role=officer$/m);
  child.kill("SIGTERM");
  assert.equal(await exited, 0);
});

test(
  "it refuses to run as another user than the data folder's",
  { skip: process.getuid?.() === 0 ? false : "needs root to give the folder to another user" },
  async (t) => {
    const dir = await h.tempFolder("start-owner");
    t.after(() => rm(dir, { recursive: true, force: true }));
    await mkdir(join(dir, "data"));
    await chown(join(dir, "data"), 12345, 12345);
    const r = spawnSync("sh", [script], { env: env(join(dir, "etc"), join(dir, "data")) });
    assert.equal(r.status, 2);
    assert.match(r.stderr.toString(), /belongs to .*: run me as that user/);
  },
);
