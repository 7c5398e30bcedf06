// The page: the program's 80x25 screen in xterm.js, scaled to the window
// (the terminal's size never changes), with the PC's colours and font, the
// blinking cells, the bell, the cursor shape the program asks for, full
// screen with the keyboard lock, the printed reports, and the session's end.

import { Terminal } from "@xterm/xterm";
import { pcTheme } from "./palette.js";
import { Blinker } from "./blink.js";
import { Bell } from "./bell.js";
import { Connection } from "./connection.js";

const $ = (/** @type {string} */ id) => /** @type {HTMLElement} */ (document.getElementById(id));
const frame = $("frame");
const stateText = $("state");
const notice = $("notice");
const noticeText = $("notice-text");
const restart = $("restart");
const printsList = $("prints");
const kept = $("kept");

/** @param {string} state @param {string} text */
function showState(state, text) {
  stateText.dataset.state = state;
  stateText.textContent = text;
}

/** @param {string} text @param {boolean} offerRestart */
function showNotice(text, offerRestart) {
  noticeText.textContent = text;
  restart.hidden = !offerRestart;
  notice.hidden = false;
  if (offerRestart) restart.focus();
}

await document.fonts.load('16px "Kavorin Mono"');
await document.fonts.load('bold 16px "Kavorin Mono"');

const term = new Terminal({
  cols: 80,
  rows: 25,
  fontFamily: '"Kavorin Mono", monospace',
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  theme: pcTheme,
  cursorStyle: "underline",
  cursorBlink: false,
  scrollback: 0,
  allowProposedApi: true,
});
term.open($("terminal"));
const blinker = new Blinker(term);
const bell = new Bell(frame, /** @type {HTMLInputElement} */ ($("mute")));
term.onBell(() => bell.ring());

// The cursor shape the program last asked for (DECSCUSR), which xterm.js
// itself draws.
const cursorShapes = ["block", "block", "block", "underline", "underline", "bar", "bar"];
let cursorShape = "underline";
term.parser.registerCsiHandler({ intermediates: " ", final: "q" }, (params) => {
  const n = typeof params[0] === "number" ? params[0] : 0;
  cursorShape = cursorShapes[n] ?? cursorShape;
  return false; // xterm.js carries it out
});

/** The largest font with which 80x25 cells fit the frame. */
function fit() {
  const screen = /** @type {HTMLElement} */ (term.element?.querySelector(".xterm-screen"));
  const width = frame.clientWidth - 8;
  const height = frame.clientHeight - 8;
  for (let round = 0; round < 3; ++round) {
    const size = /** @type {number} */ (term.options.fontSize);
    const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
    const next = Math.max(6, Math.min(72, Math.floor(size * scale * 2) / 2));
    if (next === size) break;
    term.options.fontSize = next;
  }
  blinker.draw();
}
new ResizeObserver(fit).observe(frame);
fit();

/** @type {Connection | undefined} */
let connection;
/** When the program's first output was on the screen (ms since the page's start). */
/** @type {number | undefined} */
let firstFrameAt;
let running = false;
/** @type {string[]} */
const prints = [];

/** @param {string} name */
function addPrint(name) {
  if (prints.includes(name)) return;
  prints.unshift(name);
  const item = document.createElement("li");
  const link = document.createElement("a");
  link.href = `/prints/${encodeURIComponent(name)}`;
  link.download = name;
  link.textContent = name.replace(/^kavorin-(\d+-\d+-\d+)-(\d\d)(\d\d)(\d\d)(-\d+)?\.pdf$/, "$1 $2:$3:$4$5");
  link.title = name;
  item.append(link);
  printsList.prepend(item);
}

/** @param {string} name */
function keptText(name) {
  return `The worksheet was kept as ${name}: open it with F, O.`;
}

/** @param {{how: string, status: number, rescued: boolean, rescueName?: string}} end */
function ended(end) {
  running = false;
  showState("ended", "ended");
  const kept = end.rescueName ? ` ${keptText(end.rescueName)}` : "";
  const texts = /** @type {Record<string, string>} */ ({
    quit: "The program has ended.",
    exit: `The program has ended (status ${end.status}).`,
    idle: `The session was hung up after a long time without a key.${kept}`,
    "server stop": `The server is stopping or restarting.${kept}`,
    "hang-up": `The session was hung up.${kept}`,
    logout: "You logged out.",
  });
  showNotice(texts[end.how] ?? "The program has ended.", true);
}

function start() {
  notice.hidden = true;
  term.reset();
  showState("connecting", "connecting…");
  let gotEnd = false;
  connection = new Connection({
    output: (data) =>
      term.write(data, () => {
        firstFrameAt ??= performance.now();
      }),
    news: (n) => {
      switch (n.type) {
        case "hello":
          running = true;
          $("officer").textContent = n.officer;
          showState("connected", "connected");
          kept.hidden = !n.kept;
          if (n.kept) $("kept-text").textContent = `Your last session was hung up. ${keptText(n.kept)}`;
          term.focus();
          break;
        case "print":
          addPrint(n.name);
          break;
        case "ended":
          gotEnd = true;
          ended(n);
          break;
        case "refused":
          gotEnd = true;
          running = false;
          showState("ended", "refused");
          showNotice(n.reason, true);
          break;
        case "stopping":
          showState("lost", "server stopping…");
          break;
      }
    },
    closed: () => {
      if (gotEnd) return;
      running = false;
      showState("lost", "disconnected");
      showNotice("The connection to the server was lost: the program was hung up.", true);
    },
  });
}

term.onData((keys) => connection?.send(keys));
term.onBinary((keys) => connection?.send(keys));
restart.addEventListener("click", () => start());
$("kept-close").addEventListener("click", () => {
  kept.hidden = true;
  term.focus();
});

// Full screen, and with it the keyboard lock, so that Ctrl-W, Ctrl-N and
// Ctrl-T reach the program instead of the browser.
$("fullscreen").addEventListener("click", async () => {
  if (document.fullscreenElement) return void document.exitFullscreen();
  try {
    await document.documentElement.requestFullscreen();
    const keyboard = /** @type {any} */ (navigator).keyboard;
    if (keyboard?.lock) await keyboard.lock();
  } catch {
    // refused by the browser: the page stays as it is
  }
  term.focus();
});
document.addEventListener("fullscreenchange", () => {
  if (!document.fullscreenElement) /** @type {any} */ (navigator).keyboard?.unlock?.();
  fit();
});

let leaving = false;
$("logout").addEventListener("submit", (e) => {
  if (
    running &&
    !confirm("The program is running: log out and hang it up? Its worksheet is kept as kavorin.save.")
  ) {
    e.preventDefault();
    return;
  }
  leaving = true;
});
addEventListener("beforeunload", (e) => {
  if (!running || leaving) return;
  e.preventDefault();
  e.returnValue = "";
});

fetch("/prints")
  .then((r) => (r.ok ? r.json() : []))
  .then((/** @type {string[]} */ names) => names.reverse().forEach(addPrint))
  .catch(() => {});

// For the tests and for anyone looking in from the browser's console.
Object.assign(window, {
  kavorin: {
    term,
    blinker,
    bell,
    fit,
    get cursorShape() {
      return cursorShape;
    },
    get running() {
      return running;
    },
    get firstFrameAt() {
      return firstFrameAt;
    },
  },
});

start();
