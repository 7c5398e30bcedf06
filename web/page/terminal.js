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

// The session of this tab, so that a reload comes back to it.
/** @type {string | undefined} */
let sessionId = sessionStorage.getItem("kavorin-session") ?? undefined;
// The first try at once, then after growing pauses.
let reconnectDelay = 0;
let restarting = false;
// The page's first connection: a session of the tab's that is gone is no news.
let first = true;

/** @param {string | undefined} id */
function rememberSession(id) {
  sessionId = id;
  if (id) sessionStorage.setItem("kavorin-session", id);
  else sessionStorage.removeItem("kavorin-session");
}

/** @param {number} t */
function clock(t) {
  return new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

/**
 * The officer's sessions to choose from, and a new one.
 * @param {string} text @param {import("./connection.js").SessionSummary[]} sessions @param {boolean} offerNew
 */
function showChoice(text, sessions, offerNew) {
  showNotice(text, false);
  const list = document.createElement("ul");
  list.className = "sessions";
  for (const s of sessions) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Resume";
    button.addEventListener("click", () => start(`resume=${encodeURIComponent(s.id)}`));
    item.append(
      `Started ${clock(s.startedAt)}, last key ${clock(s.lastKeyAt)}${s.elsewhere ? " (open in another window)" : ""} `,
      button,
    );
    list.append(item);
  }
  noticeText.after(list);
  if (offerNew) {
    restart.textContent = "Start a new session";
    restart.hidden = false;
  }
}

/** Once the server answers again after its restart, a session of the officer's. */
async function awaitServer() {
  for (let delay = 1000; ; delay = Math.min(delay * 2, 5000)) {
    await new Promise((r) => setTimeout(r, delay));
    const ok = await fetch("/healthz").then(
      (r) => r.ok,
      () => false,
    );
    if (ok) return start("");
  }
}

/** A lost connection: again, with a growing pause, to the same session. */
async function reconnect() {
  showState("lost", "reconnecting…");
  await new Promise((r) => setTimeout(r, reconnectDelay));
  reconnectDelay = reconnectDelay ? Math.min(reconnectDelay * 2, 10_000) : 500;
  // Logged out meanwhile (or the login lost): the login page.
  const login = await fetch("/prints").then(
    (r) => r.status,
    () => 0,
  );
  if (login === 401) return void location.assign("/login");
  start(sessionId ? `resume=${encodeURIComponent(sessionId)}` : "");
}

/** @param {string} query "", "resume=ID" or "new=1" */
function start(query) {
  connection?.close();
  notice.hidden = true;
  noticeClose.hidden = true;
  for (const list of notice.querySelectorAll(".sessions")) list.remove();
  restart.textContent = "Start again";
  showState("connecting", sessionId ? "reconnecting…" : "connecting…");
  let settled = false;
  connection = new Connection(query, {
    output: (data) =>
      term.write(data, () => {
        firstFrameAt ??= performance.now();
      }),
    news: (n) => {
      switch (n.type) {
        case "hello":
          running = true;
          reconnectDelay = 0;
          rememberSession(n.session);
          $("officer").textContent = n.officer;
          showState("connected", "connected");
          // A new session's screen, or the exact one again: from a reset terminal.
          term.reset();
          kept.hidden = !n.kept;
          if (n.kept)
            $("kept-text").textContent =
              `${restarting ? "The server was restarted." : "Your last session was hung up."} ${keptText(n.kept)}`;
          restarting = false;
          first = false;
          term.focus();
          break;
        case "choose":
          settled = true;
          $("officer").textContent = n.officer;
          showState("ended", "choose a session");
          showChoice("Your sessions running without a page:", n.sessions, true);
          break;
        case "moved":
          settled = true;
          running = false;
          showState("ended", "moved");
          showNotice("This session was continued in another window.", false);
          restart.textContent = "Resume it here";
          restart.hidden = false;
          break;
        case "gone":
          settled = true;
          running = false;
          rememberSession(undefined);
          if (first) return void start("");
          showState("ended", "ended");
          showNotice("The session has ended.", true);
          break;
        case "print":
          addPrint(n.name);
          break;
        case "ended":
          settled = true;
          rememberSession(undefined);
          if (n.how === "server stop") {
            running = false;
            restarting = true;
            showState("lost", "server restarting…");
            showNotice("The server is restarting: the page goes on by itself once it is back.", false);
            void awaitServer();
          } else ended(n);
          break;
        case "refused":
          settled = true;
          running = false;
          showState("ended", "refused");
          if (n.sessions.length) showChoice(n.reason, n.sessions, true);
          else showNotice(n.reason, true);
          break;
        case "stopping":
          showState("lost", "server stopping…");
          break;
      }
    },
    closed: () => {
      if (settled) return;
      running = false;
      void reconnect();
    },
  });
}

term.onData((keys) => connection?.send(keys));
term.onBinary((keys) => connection?.send(keys));
// Every running session of the officer's, to move one here or start one.
$("sessions").addEventListener("click", async () => {
  const list = await fetch("/sessions").then(
    (r) => (r.ok ? r.json() : []),
    () => [],
  );
  const others = /** @type {import("./connection.js").SessionSummary[]} */ (list).filter(
    (s) => s.id !== sessionId,
  );
  showChoice(others.length ? "Your other sessions:" : "You have no other sessions.", others, true);
  noticeClose.hidden = !running;
});
const noticeClose = document.createElement("button");
noticeClose.type = "button";
noticeClose.textContent = "Back";
noticeClose.hidden = true;
noticeClose.addEventListener("click", () => {
  notice.hidden = true;
  term.focus();
});
restart.after(noticeClose);

restart.addEventListener("click", () => {
  const moved = restart.textContent === "Resume it here";
  start(moved && sessionId ? `resume=${encodeURIComponent(sessionId)}` : "new=1");
});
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
    get connection() {
      return connection;
    },
  },
});

start(sessionId ? `resume=${encodeURIComponent(sessionId)}` : "");
