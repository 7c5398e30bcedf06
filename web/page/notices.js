// What the page tells the officer: the connection's state in the bar, the
// notice over the terminal (a session's end, a choice of sessions) with its
// buttons, the banner of a kept worksheet, and the dimmed screen with its
// word while the connection is down and the keys are held.

/** @param {string} id */
const byId = (id) => /** @type {HTMLElement} */ (document.getElementById(id));

/** @param {string} name */
export function keptText(name) {
  return `The worksheet was kept as ${name}: open it with F, O.`;
}

/**
 * What the notice says of a session's end.
 * @param {import("../protocol.js").SessionEnd} end
 */
export function endText(end) {
  const kept = end.rescueName ? ` ${keptText(end.rescueName)}` : "";
  /** @type {Record<import("../protocol.js").EndHow, string>} */
  const texts = {
    quit: "The program has ended.",
    exit: `The program has ended (status ${end.status}).`,
    idle: `The session was hung up after a long time without a key.${kept}`,
    "server stop": `The server is stopping or restarting.${kept}`,
    "hang-up": `The session was hung up.${kept}`,
    logout: "You logged out.",
    // The page heard why already (the login ended).
    revoked: "The program has ended.",
  };
  return texts[end.how] ?? "The program has ended.";
}

export class Notices {
  constructor() {
    this.stateText = byId("state");
    this.frame = byId("frame");
    this.notice = byId("notice");
    this.noticeText = byId("notice-text");
    this.sessions = byId("notice-sessions");
    this.restart = byId("restart");
    this.back = byId("notice-back");
    this.kept = byId("kept");
    this.keptText = byId("kept-text");
    this.held = byId("held");
    byId("kept-close").addEventListener("click", () => (this.kept.hidden = true));
  }

  /** @param {string} state connecting, connected, lost or ended @param {string} text */
  state(state, text) {
    this.stateText.dataset.state = state;
    this.stateText.textContent = text;
  }

  /**
   * The notice over the terminal, with the restart button labelled RESTART
   * (none without) and the Back button when BACK.
   * @param {string} text @param {{restart?: string, back?: boolean}} [o]
   */
  show(text, o = {}) {
    this.noticeText.textContent = text;
    this.restart.hidden = !o.restart;
    if (o.restart) this.restart.textContent = o.restart;
    this.back.hidden = !o.back;
    this.notice.hidden = false;
    if (o.restart && !o.back) this.restart.focus();
  }

  /** The notice and its list of sessions gone. */
  hide() {
    this.notice.hidden = true;
    this.sessions.replaceChildren();
    this.sessions.hidden = true;
  }

  get shown() {
    return !this.notice.hidden;
  }

  /** The banner of a kept worksheet (none: no banner). @param {string | null} text */
  keptBanner(text) {
    this.kept.hidden = !text;
    this.keptText.textContent = text ?? "";
  }

  /** The screen dimmed, and the word that the keys are held. @param {boolean} on */
  holding(on) {
    this.frame.classList.toggle("held", on);
    this.held.hidden = !on;
  }
}
