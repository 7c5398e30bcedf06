// What the page tells the officer: the connection's state in the bar, the
// notice over the terminal (a session's end, a choice of sessions) with its
// buttons, the banner of a kept worksheet, and the dimmed screen with its
// word while the connection is down and the keys are held.

/** @param {string} id */
const byId = (id) => /** @type {HTMLElement} */ (document.getElementById(id));

/** @typedef {import("../protocol.js").KeptWorksheet} KeptWorksheet */

/** A rescue file's name, with its client's where known. @param {KeptWorksheet} k */
function keptName(k) {
  return k.client ? `${k.name} (${k.client})` : k.name;
}

/** Where the worksheets were kept (at least one). @param {KeptWorksheet[]} kept */
export function keptText(kept) {
  const names = kept.map(keptName);
  if (names.length === 1) return `The worksheet was kept as ${names[0]}: open it with F, O.`;
  const list = `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
  return `The worksheets were kept as ${list}: open them with F, O.`;
}

/**
 * What a new session says of the rescue files written since the last one
 * ("" for none).
 * @param {KeptWorksheet[]} kept @param {boolean} restarted the page saw the server stop
 */
export function keptNote(kept, restarted) {
  if (kept.length === 0) return "";
  const several = kept.length > 1;
  const ownEnd = kept.every((k) => k.how === "quit" || k.how === "exit");
  const lead = restarted
    ? "The server was restarted."
    : ownEnd
      ? several
        ? "Your last sessions ended before their worksheets were saved."
        : "Your last session ended before its worksheet was saved."
      : several
        ? "Your last sessions were hung up."
        : "Your last session was hung up.";
  return `${lead} ${keptText(kept)}`;
}

/**
 * The rescue file a session's end names, if any.
 * @param {import("../protocol.js").SessionEnd} end @returns {KeptWorksheet | undefined}
 */
export function keptOfEnd(end) {
  if (!end.rescueName) return undefined;
  return { name: end.rescueName, ...(end.client ? { client: end.client } : {}), how: end.how };
}

/**
 * What the notice says of a session's end.
 * @param {import("../protocol.js").SessionEnd} end
 */
export function endText(end) {
  const rescue = keptOfEnd(end);
  const kept = rescue ? ` ${keptText([rescue])}` : "";
  /** @type {Record<import("../protocol.js").EndHow, string>} */
  const texts = {
    quit: `The program has ended.${kept}`,
    exit: `The program has ended (status ${end.status}).${kept}`,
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
