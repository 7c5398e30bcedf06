// A session driven without a browser: the terminal's WebSocket as a page
// opens it, the program's output drawn in a headless terminal of 80x25 to
// read the screen back, the server's news kept in order.

import headless from "@xterm/headless";
import { WebSocket } from "ws";
import * as h from "./harness.js";

/**
 * @typedef {object} ProgramSocket
 * @property {import("ws").WebSocket} ws
 * @property {any[]} news the JSON messages so far
 * @property {Promise<{code: number, reason: string}>} closed
 * @property {() => Promise<string>} screen the 25 lines, as one text
 * @property {(text: string, timeout?: number) => Promise<string>} shows waits for TEXT on the screen
 * @property {(type: string, timeout?: number) => Promise<any>} told waits for news of TYPE
 * @property {(keys: string) => void} send
 * @property {() => number} received bytes of output so far
 */

/**
 * @param {string} url the server's @param {string} cookie @param {string} [query]
 * @param {Record<string, string>} [headers] more headers
 * @returns {Promise<ProgramSocket>}
 */
export async function programSocket(url, cookie, query = "new=1", headers = {}) {
  const term = new headless.Terminal({ cols: 80, rows: 25, scrollback: 0, allowProposedApi: true });
  const ws = new WebSocket(`${url.replace(/^http/, "ws")}/session?${query}`, {
    headers: { Cookie: cookie, Origin: url, ...headers },
  });
  /** @type {any[]} */
  const news = [];
  let received = 0;
  ws.on("message", (data, binary) => {
    if (binary) {
      received += /** @type {Buffer} */ (data).length;
      term.write(/** @type {Buffer} */ (data));
    } else news.push(JSON.parse(String(data)));
  });
  /** @type {Promise<{code: number, reason: string}>} */
  const closed = new Promise((resolve) =>
    ws.once("close", (code, reason) => resolve({ code, reason: String(reason) })),
  );
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("unexpected-response", (_req, res) => reject(new Error(`refused: ${res.statusCode}`)));
    ws.once("error", reject);
  });
  const screen = () =>
    new Promise((resolve) =>
      term.write("", () => {
        const lines = [];
        for (let y = 0; y < 25; ++y) lines.push(term.buffer.active.getLine(y)?.translateToString(true) ?? "");
        resolve(lines.join("\n"));
      }),
    );
  return {
    ws,
    news,
    closed,
    screen: /** @type {() => Promise<string>} */ (screen),
    shows: (text, timeout = 20_000) =>
      h.waitFor(
        `"${text}" on the screen`,
        async () => {
          const s = /** @type {string} */ (await screen());
          return s.includes(text) && s;
        },
        timeout,
      ),
    told: (type, timeout = 20_000) =>
      h.waitFor(`news of ${type}`, () => news.find((n) => n.type === type), timeout),
    send: (keys) => ws.send(keys),
    received: () => received,
  };
}

/**
 * A new session taken to item 8's prompt for the client's name.
 * @param {ProgramSocket} s
 */
export async function toNamePrompt(s) {
  await s.shows("Press ENTER to continue");
  s.send("\r");
  await s.shows("Main Screen");
  s.send("\x1b");
  await s.shows("Your Selection Please");
  s.send("8");
  s.send("\r");
  await s.shows("Enter Client's Name");
}

/**
 * A session at the selection prompt, a worksheet's name entered (so that a
 * hang-up keeps it as kavorin.save).
 * @param {ProgramSocket} s @param {string} name
 */
export async function withName(s, name) {
  await toNamePrompt(s);
  s.send(name);
  s.send("\r");
  await s.shows(`Name(s): ${name}`);
}
