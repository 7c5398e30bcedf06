// What the headful scripts (run under xvfb-run by headful.test.js) begin
// with: headful Chromium on the X server, logged in at URL, the program at
// its notice, and the browser's window focused for xdotool's real presses.

import { execFileSync } from "node:child_process";
import * as h from "../harness.js";

/** xdotool with ARGS; its output, trimmed. @param {string[]} args */
export const xdotool = (...args) => execFileSync("xdotool", args, { timeout: 10_000 }).toString().trim();

/**
 * The browser and its page, logged in as NAME, at the notice.
 * @param {string} url @param {string} name @param {string} password
 */
export async function headfulSession(url, name, password) {
  const browser = await h.launchBrowser({
    headless: false,
    args: ["--window-position=0,0", "--window-size=1200,800", "--no-first-run", "--no-default-browser-check"],
  });
  const page = (await browser.pages())[0] ?? (await browser.newPage());
  await h.logIn(page, url, name, password);
  await h.waitFor("the program", () => page.evaluate(() => window.kavorin?.running));
  await h.pageShows(page, "Press ENTER to continue");
  const browserWindow =
    xdotool("search", "--sync", "--onlyvisible", "--class", "chromium").split("\n")[0] ?? "";
  xdotool("windowfocus", "--sync", browserWindow);
  return { browser, page };
}
