// Real key presses in a real (headful) Chromium under Xvfb: Ctrl-W while
// the program runs asks before closing the tab; once the program has ended
// it closes the tab at once.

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

test(
  "Ctrl-W asks before closing while the program runs, and not after Q",
  { skip, timeout: 120_000 },
  async (t) => {
    const server = await h.startServer();
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    const probe = fileURLToPath(new URL("support/ctrl_w.js", import.meta.url));
    const output = await new Promise((resolve, reject) => {
      execFile(
        "xvfb-run",
        [
          "-a",
          "-s",
          "-nolisten tcp -screen 0 1280x900x24",
          process.execPath,
          probe,
          server.url,
          "alice",
          "alice-secret",
        ],
        { timeout: 100_000 },
        (err, stdout, stderr) => (err ? reject(new Error(`${err.message}\n${stderr}`)) : resolve(stdout)),
      );
    });
    const result = JSON.parse(String(output).trim().split("\n").at(-1) ?? "{}");
    assert.deepEqual(result, {
      asked: { dialogs: ["beforeunload"], open: true, running: true },
      closedAfterQuit: true,
      dialogsAfterQuit: 0,
    });
  },
);
