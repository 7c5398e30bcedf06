// Real key presses in a real (headful) Chromium under Xvfb: Ctrl-W while
// the program runs asks before closing the tab; once the program has ended
// it closes the tab at once; in full screen, with the keyboard locked to the
// page, it reaches the program.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";

const skip = !h.haveChromium
  ? "no Chromium"
  : !h.commandExists("xvfb-run") || !h.commandExists("xdotool")
    ? "no xvfb-run or xdotool"
    : false;

/**
 * A server of the test's own and SCRIPT (of support/) under xvfb-run: its
 * last line of output, as JSON.
 * @param {import("node:test").TestContext} t @param {string} script
 */
async function underXvfb(t, script) {
  const server = await h.startServer();
  t.after(async () => {
    await server.stop();
    await h.removeServer(server);
  });
  const probe = fileURLToPath(new URL(`support/${script}`, import.meta.url));
  const xvfb = ["-a", "-s", "-nolisten tcp -screen 0 1280x900x24"];
  const output = await new Promise((resolve, reject) => {
    execFile(
      "xvfb-run",
      [...xvfb, process.execPath, probe, server.url, "alice", "alice-secret"],
      { timeout: 100_000 },
      (err, stdout, stderr) => (err ? reject(new Error(`${err.message}\n${stderr}`)) : resolve(stdout)),
    );
  });
  return JSON.parse(String(output).trim().split("\n").at(-1) ?? "{}");
}

test(
  "Ctrl-W asks before closing while the program runs, and not after Q",
  { skip, timeout: 120_000 },
  async (t) => {
    assert.deepEqual(await underXvfb(t, "ctrl_w.js"), {
      asked: { dialogs: ["beforeunload"], open: true, running: true },
      closedAfterQuit: true,
      dialogsAfterQuit: 0,
    });
  },
);

test(
  "in full screen the keyboard is the page's: Ctrl-W reaches the program",
  { skip, timeout: 120_000 },
  async (t) => {
    // At the notice any key goes on: Ctrl-W there shows the start-up choice.
    assert.deepEqual(await underXvfb(t, "keyboard_lock.js"), {
      fullScreen: true,
      reached: true,
      dialogs: [],
      open: true,
    });
  },
);
