// Run under xvfb-run by headful.test.js: in full screen (the page's button) the keyboard is locked to the page, so that a real
// Ctrl-W reaches the program (at its notice any key goes on) instead of
// closing the tab. Prints one JSON line of what happened.
//
// usage: node keyboard_lock.js URL NAME PASSWORD

import * as h from "../harness.js";
import { headfulSession, xdotool } from "./headful_session.js";

const [url = "", name = "", password = ""] = process.argv.slice(2);
const { browser, page } = await headfulSession(url, name, password);
try {
  // A click of the browser's own input (a user's gesture, as full screen needs).
  await page.click("#fullscreen");
  const fullScreen = await h
    .waitFor("full screen", () => page.evaluate(() => document.fullscreenElement !== null), 10_000)
    .catch(() => false);
  await h.sleep(500);
  /** @type {string[]} */
  const dialogs = [];
  page.on("dialog", (d) => {
    dialogs.push(d.type());
    void d.dismiss();
  });
  xdotool("key", "ctrl+w");
  const reached = await h.pageShows(page, "Main Screen").then(
    () => true,
    () => false,
  );
  process.stdout.write(JSON.stringify({ fullScreen, reached, dialogs, open: !page.isClosed() }) + "\n");
} finally {
  await browser.close();
}
