// The page's session: which one this tab shows (kept across a reload), its
// connection, what the server's news mean for the page, the reconnection
// after a lost connection, and the keys: sent while the session is there,
// held while the connection is down and sent in order once the same
// session is back, thrown away (and said so) when it is gone.

import { Connection } from "./connection.js";
import { HeldKeys, droppedKeysText } from "./keys.js";
import { endText, keptNote, keptOfEnd, keptText } from "./notices.js";
import { fillSessions, fetchSessions } from "./sessions_list.js";

/**
 * Where the page stands with its session:
 *   connecting  a connection under way (keys for a known session are held);
 *   waiting     resumed, the screen not back yet (keys still held: the
 *               server reads keys only from then on);
 *   live        keys go to the program;
 *   lost        the connection dropped, another under way (keys held);
 *   over        no session on the page (ended, gone, moved, refused, a choice).
 * @typedef {"connecting" | "waiting" | "live" | "lost" | "over"} Phase
 */

/** The first try again at once, then after growing pauses, at most this long. */
const longestPause = 10_000;

export class PageSession {
  /**
   * @param {{term: import("@xterm/xterm").Terminal, notices: import("./notices.js").Notices,
   *   prints: import("./prints.js").Prints, bell: import("./bell.js").Bell, officer: HTMLElement,
   *   worksheetsChanged?: () => void}} o worksheetsChanged: told when the server says
   *   the officer's worksheets changed
   */
  constructor(o) {
    this.term = o.term;
    this.notices = o.notices;
    this.prints = o.prints;
    this.bell = o.bell;
    this.officer = o.officer;
    this.worksheetsChanged = o.worksheetsChanged ?? (() => {});
    /** @type {Phase} */
    this.phase = "over";
    /** @type {Connection | undefined} */
    this.connection = undefined;
    /** @type {string | undefined} the tab's session, so that a reload comes back to it */
    this.id = sessionStorage.getItem("kavorin-session") ?? undefined;
    /** @type {string | undefined} the session the connection under way resumes */
    this.target = undefined;
    /**
     * What the notice's restart button does: a new session, this one again
     * here, or the login page.
     * @type {"new" | "resume" | "login"}
     */
    this.restartAction = "new";
    this.held = new HeldKeys();
    /** Whether the program's output has come (the first frame follows). */
    this.outputSeen = false;
    this.reconnectPause = 0;
    // After the server's restart: the next session's note says so.
    this.restarting = false;
    /**
     * The rescue file of this page's last session: the next session's note
     * names it too (after a restart it may be another page's session that
     * was told of every rescue).
     * @type {import("../protocol.js").KeptWorksheet | undefined}
     */
    this.ownKept = undefined;
    // The page's first connection: a session of the tab's that is gone is no news.
    this.first = true;
    // A browser back online tries again at once.
    /** @type {(() => void) | undefined} */
    this.wake = undefined;
    addEventListener("online", () => this.wake?.());

    this.notices.restart.addEventListener("click", () => {
      if (this.restartAction === "login") return void location.assign("/login");
      this.start(this.restartAction === "resume" && this.id ? this.#resumeQuery(this.id) : "new=1");
    });
    this.notices.back.addEventListener("click", () => {
      this.notices.hide();
      this.term.focus();
    });
  }

  /** Whether a program runs on this page (the browser asks before it is left). */
  get running() {
    return this.phase === "live" || this.phase === "waiting" || this.phase === "lost";
  }

  /**
   * The session this page has or is taking up, the one its Log out hangs
   * up: none once it went on in another window, ended or was refused.
   */
  get own() {
    return this.phase === "over" ? undefined : this.id;
  }

  /** @param {string} id @returns {import("../protocol.js").SessionQuery} */
  #resumeQuery(id) {
    return `resume=${encodeURIComponent(id)}`;
  }

  /** @param {string | undefined} id */
  #remember(id) {
    this.id = id;
    if (id) sessionStorage.setItem("kavorin-session", id);
    else sessionStorage.removeItem("kavorin-session");
  }

  /**
   * The tab's own session when it has one, else whichever the server gives;
   * a tab opened for a worksheet (/?open=NAME) a new session with it.
   */
  begin() {
    const open = new URLSearchParams(location.search).get("open");
    if (open !== null) {
      // A reload comes back to the session this makes, not to the opener's
      // (whose id a tab opened from it may have copied).
      history.replaceState(null, "", "/");
      this.#remember(undefined);
      return this.open(open);
    }
    this.start(this.id ? this.#resumeQuery(this.id) : "");
  }

  /** A new session in this page that opens the officer's worksheet NAME. @param {string} name */
  open(name) {
    this.start(`open=${encodeURIComponent(name)}`);
  }

  /**
   * Keys typed in the terminal.
   * @param {string} keys
   */
  type(keys) {
    if (this.phase === "live" && this.connection?.send(keys)) return;
    // Down, or not yet back: held for the session being resumed (and for
    // none when the page is not resuming one).
    const session = this.phase === "live" ? this.id : this.target;
    if (this.phase === "over" || !session) return;
    if (!this.held.hold(session, keys)) this.bell.refuse();
  }

  /** The keys held for the session now back, in their order. @param {string} id */
  #sendHeld(id) {
    const keys = this.held.take(id);
    for (let i = 0; i < keys.length; ++i)
      if (!this.connection?.send(/** @type {string} */ (keys[i]))) {
        this.held.giveBack(id, keys.slice(i));
        return;
      }
  }

  /** The held keys thrown away: what the page says of them ("" for none). */
  #dropHeld() {
    const n = this.held.drop();
    return n ? droppedKeysText(n) : "";
  }

  /** @param {Phase} phase */
  #enter(phase) {
    this.phase = phase;
    this.notices.holding(phase === "lost");
    if (phase === "live" && this.id) this.#sendHeld(this.id);
  }

  /**
   * The officer's sessions to choose from, and a new one.
   * @param {string} text @param {import("../protocol.js").SessionSummary[]} sessions
   * @param {boolean} back whether the notice can be closed (a session runs under it)
   */
  showChoice(text, sessions, back) {
    this.restartAction = "new";
    this.notices.show(text, { restart: "Start a new session", back });
    fillSessions(this.notices.sessions, sessions, (id) => this.start(this.#resumeQuery(id)));
  }

  /** Every running session of the officer's, to move one here or start one. */
  async listSessions() {
    const list = await fetchSessions();
    const others = list.filter((s) => s.id !== this.id);
    this.showChoice(
      others.length ? "Your other sessions:" : "You have no other sessions.",
      others,
      this.running,
    );
  }

  /** Once the server answers again after its restart, a session of the officer's. */
  async #awaitServer() {
    for (let pause = 1000; ; pause = Math.min(pause * 2, 5000)) {
      await new Promise((r) => setTimeout(r, pause));
      const ok = await fetch("/healthz").then(
        (r) => r.ok,
        () => false,
      );
      if (ok) return this.start("");
    }
  }

  /** A pause before the next try, cut short when the browser is back online. @param {number} ms */
  #pause(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      this.wake = () => {
        clearTimeout(timer);
        resolve(undefined);
      };
    });
  }

  /** A lost connection: again, with a growing pause, to the same session. */
  async #reconnect() {
    this.#enter("lost");
    this.notices.state("lost", "reconnecting…");
    await this.#pause(this.reconnectPause);
    this.wake = undefined;
    this.reconnectPause = this.reconnectPause ? Math.min(this.reconnectPause * 2, longestPause) : 500;
    // Logged out meanwhile (or the login lost): the login page.
    const login = await fetch("/prints").then(
      (r) => r.status,
      () => 0,
    );
    if (login === 401) return void location.assign("/login");
    if (this.phase !== "lost") return; // the officer chose otherwise meanwhile
    this.start(this.id ? this.#resumeQuery(this.id) : "", true);
  }

  /** @param {...string} parts sentences, some of them "" */
  #sentences(...parts) {
    return parts.filter(Boolean).join(" ");
  }

  /**
   * @param {import("../protocol.js").SessionQuery} query what session
   * @param {boolean} [again] a reconnection after a loss (the keys stay held, the screen dimmed)
   */
  start(query, again = false) {
    this.connection?.close();
    this.notices.hide();
    const resumes = /^resume=(.*)$/.exec(query)?.[1];
    this.target = resumes === undefined ? undefined : decodeURIComponent(resumes);
    this.#enter(again ? "lost" : "connecting");
    this.notices.state("connecting", this.id ? "reconnecting…" : "connecting…");
    let settled = false;
    /** @type {string | undefined} the session of this connection's hello */
    let hello;
    this.connection = new Connection(query, {
      output: (data) => {
        this.term.write(data);
        this.outputSeen = true;
        // The resumed screen is back: the server reads the keys from now on.
        if (this.phase === "waiting" && hello) this.#enter("live");
      },
      news: (n) => {
        switch (n.type) {
          case "hello": {
            hello = n.session;
            this.reconnectPause = 0;
            // Keys held for another session never go to this one.
            const dropped = this.held.count && this.held.session !== n.session ? this.#dropHeld() : "";
            this.#remember(n.session);
            this.officer.textContent = n.officer;
            this.notices.state("connected", "connected");
            // A new session's screen, or the exact one again: from a reset terminal.
            this.term.reset();
            const own = this.ownKept;
            const others = n.kept.filter((k) => k.name.toLowerCase() !== own?.name.toLowerCase());
            const kept = keptNote(own && !n.resumed ? [own, ...others] : others, this.restarting);
            this.notices.keptBanner(this.#sentences(kept, dropped) || null);
            this.restarting = false;
            this.ownKept = undefined;
            this.first = false;
            this.target = n.session;
            this.#enter(n.resumed ? "waiting" : "live");
            this.term.focus();
            break;
          }
          case "choose":
            settled = true;
            this.#enter("over");
            this.officer.textContent = n.officer;
            this.notices.state("ended", "choose a session");
            this.showChoice("Your sessions running without a page:", n.sessions, false);
            break;
          case "moved": {
            settled = true;
            this.#enter("over");
            this.notices.state("ended", "moved");
            this.restartAction = "resume";
            this.notices.show(
              this.#sentences("This session was continued in another window.", this.#dropHeld()),
              { restart: "Resume it here" },
            );
            break;
          }
          case "gone": {
            settled = true;
            this.#remember(undefined);
            const dropped = this.#dropHeld();
            this.#enter("over");
            if (this.first && !dropped) return void this.start("");
            this.notices.state("ended", "ended");
            this.restartAction = "new";
            this.notices.show(this.#sentences("The session has ended.", dropped), { restart: "Start again" });
            break;
          }
          case "print":
            this.prints.add({ name: n.name, client: n.client });
            break;
          case "ended": {
            settled = true;
            this.#remember(undefined);
            const dropped = this.#dropHeld();
            this.#enter("over");
            this.ownKept = keptOfEnd(n);
            if (n.how === "server stop") {
              this.restarting = true;
              this.notices.state("lost", "server restarting…");
              this.notices.show(
                this.#sentences(
                  "The server is restarting: the page goes on by itself once it is back.",
                  this.ownKept ? keptText([this.ownKept]) : "",
                  dropped,
                ),
              );
              void this.#awaitServer();
            } else {
              this.notices.state("ended", "ended");
              this.restartAction = "new";
              this.notices.show(this.#sentences(endText(n), dropped), { restart: "Start again" });
            }
            break;
          }
          case "refused":
            settled = true;
            this.#enter("over");
            this.notices.state("ended", "refused");
            if (n.sessions.length) this.showChoice(n.reason, n.sessions, false);
            else {
              this.restartAction = "new";
              this.notices.show(n.reason, { restart: "Start again" });
            }
            break;
          case "stopping":
            this.notices.state("lost", "server stopping…");
            break;
          case "logged out":
            // The login is gone: this session goes on until the grace
            // period ends, for the officer to log in again and resume it.
            settled = true;
            this.held.drop();
            this.#enter("over");
            this.notices.state("ended", "logged out");
            this.restartAction = "login";
            this.notices.show(
              "You logged out in another window. This session goes on for a while: log in again to resume it.",
              { restart: "Log in" },
            );
            break;
          case "worksheets":
            this.worksheetsChanged();
            break;
          default: {
            // Every message the server may send is handled above.
            /** @type {never} */
            const unhandled = n;
            void unhandled;
          }
        }
      },
      closed: () => {
        if (settled) return;
        void this.#reconnect();
      },
    });
  }
}
