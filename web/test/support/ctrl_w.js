// Run under xvfb-run by headful.test.js: headful Chromium on the X server,
// real key presses through xdotool. Logs in at the address given, waits for
// the program, presses Ctrl-W, and prints what happened as one JSON line:
// whether the browser asked before closing, whether the tab then still ran;
// then ends the program with Q and presses Ctrl-W again.
//
// usage: node ctrl_w.js URL NAME PASSWORD

import * as h from "../harness.js";
import { headfulSession, xdotool } from "./headful_session.js";

const [url = "", name = "", password = ""] = process.argv.slice(2);
const { browser, page } = await headfulSession(url, name, password);
try {
  // A real click and a real key: the page has been used, so the browser asks.
  xdotool("mousemove", "600", "450", "click", "1");
  xdotool("key", "Return");
  await h.pageShows(page, "Main Screen");

  /** @type {string[]} */
  const dialogs = [];
  page.on("dialog", (d) => {
    dialogs.push(d.type());
    void d.dismiss();
  });
  xdotool("key", "ctrl+w");
  await h.waitFor("the question", () => dialogs.length > 0, 10_000).catch(() => false);
  await h.sleep(300);
  const asked = {
    dialogs: [...dialogs],
    open: !page.isClosed(),
    running: await page.evaluate(() => window.kavorin.running),
  };

  // After Q there is nothing to lose: Ctrl-W closes the tab at once.
  xdotool("key", "Escape");
  await h.pageShows(page, "Your Selection Please");
  xdotool("type", "q");
  xdotool("key", "Return");
  await h.waitFor("the end", async () => !(await page.evaluate(() => window.kavorin.running)));
  const closed = new Promise((resolve) => page.once("close", () => resolve(true)));
  xdotool("key", "ctrl+w");
  const closedAfterQuit = await Promise.race([closed, h.sleep(5000).then(() => false)]);
  process.stdout.write(
    JSON.stringify({ asked, closedAfterQuit, dialogsAfterQuit: dialogs.length - asked.dialogs.length }) +
      "\n",
  );
} finally {
  await browser.close();
}
