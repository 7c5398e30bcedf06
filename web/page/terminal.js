// The page: the program's 80x25 screen in xterm.js, scaled to the window
// (the terminal's size never changes), with the PC's colours and font, the
// blinking cells, the bell, the cursor shape the program asks for, full
// screen with the keyboard lock, the printed reports, and the session.

import { Terminal } from "@xterm/xterm";
import { pcTheme } from "./palette.js";
import { Blinker } from "./blink.js";
import { Bell } from "./bell.js";
import { Fitter } from "./fit.js";
import { Notices } from "./notices.js";
import { Prints } from "./prints.js";
import { PageSession } from "./session.js";
import { WorksheetsPanel } from "./worksheets.js";

const $ = (/** @type {string} */ id) => /** @type {HTMLElement} */ (document.getElementById(id));
const frame = $("frame");
const fullScreenButton = $("fullscreen");
const hint = $("hint");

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

const notices = new Notices();
const prints = new Prints($("prints"));
const session = new PageSession({
  term,
  notices,
  prints,
  bell,
  officer: $("officer"),
  worksheetsChanged: () => worksheets.changed(),
});
const worksheets = new WorksheetsPanel($("worksheets"), {
  frame,
  open: (name) => session.open(name),
  live: () => session.phase === "live",
});
term.onData((keys) => session.type(keys));
term.onBinary((keys) => session.type(keys));
$("sessions").addEventListener("click", () => void session.listSessions());
$("kept-close").addEventListener("click", () => term.focus());

// The session's connection at once: the server answers while the font
// and xterm.js get ready (what comes meanwhile waits in the terminal).
session.begin();
prints.load();

// The face the screen is drawn with, before xterm.js measures its cells
// (the page preloads it; the bold one comes only if used).
await document.fonts.load('16px "Kavorin Mono"');
term.open($("terminal"));
const blinker = new Blinker(term);
const fitter = new Fitter(term, frame);
fitter.fit();
if (session.phase !== "over") term.focus();
/** @type {number | undefined} when the program's output was first on the screen (ms since the page's start) */
let firstFrameAt;
term.onRender(() => {
  if (session.outputSeen) firstFrameAt ??= performance.now();
});

// Full screen, and with it the keyboard lock, so that Ctrl-W, Ctrl-N and
// Ctrl-T reach the program instead of the browser. The hint says so where
// the browser can lock the keyboard.
const keyboard = /** @type {any} */ (navigator).keyboard;
hint.hidden = typeof keyboard?.lock !== "function";
fullScreenButton.addEventListener("click", async () => {
  if (document.fullscreenElement) return void document.exitFullscreen();
  try {
    await document.documentElement.requestFullscreen();
    if (keyboard?.lock) await keyboard.lock();
  } catch {
    // refused by the browser: the page stays as it is
  }
  term.focus();
});
document.addEventListener("fullscreenchange", () => {
  const full = !!document.fullscreenElement;
  if (!full) keyboard?.unlock?.();
  fullScreenButton.textContent = full ? "Leave full screen" : "Full screen";
  fitter.schedule();
});

// Log out hangs up this page's session only: the sessions of other windows
// go on, for the next login to resume.
let leaving = false;
const logoutForm = /** @type {HTMLFormElement} */ ($("logout"));
logoutForm.addEventListener("submit", (e) => {
  if (
    session.running &&
    !confirm(
      "The program is running: log out and hang it up? Its worksheet is kept as a rescue file (kavorin.save). Sessions in other windows go on.",
    )
  ) {
    e.preventDefault();
    return;
  }
  /** @type {HTMLInputElement} */ (logoutForm.elements.namedItem("session")).value = session.own ?? "";
  leaving = true;
});
addEventListener("beforeunload", (e) => {
  if (!session.running || leaving) return;
  e.preventDefault();
  e.returnValue = "";
});

// For the tests and for anyone looking in from the browser's console.
Object.assign(window, {
  kavorin: {
    term,
    blinker,
    bell,
    fitter,
    fit: () => fitter.fit(),
    get cursorShape() {
      return cursorShape;
    },
    get running() {
      return session.running;
    },
    get firstFrameAt() {
      return firstFrameAt;
    },
    get connection() {
      return session.connection;
    },
    get held() {
      return session.held.count;
    },
    get phase() {
      return session.phase;
    },
    worksheets,
  },
});
