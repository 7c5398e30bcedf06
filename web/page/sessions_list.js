// The officer's sessions to choose from: the client's name each one's
// screen shows, when it started and its last key, each with a button to
// resume it here.

/** @param {number} t */
function clock(t) {
  return new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

/**
 * What the list says of a session.
 * @param {import("../protocol.js").SessionSummary} s
 */
export function sessionLabel(s) {
  const client = s.client ? `${s.client}: started` : "Started";
  const where = s.elsewhere ? " (open in another window)" : "";
  return `${client} ${clock(s.startedAt)}, last key ${clock(s.lastKeyAt)}${where}`;
}

/**
 * Fills LIST with SESSIONS.
 * @param {HTMLElement} list @param {import("../protocol.js").SessionSummary[]} sessions
 * @param {(id: string) => void} resume
 */
export function fillSessions(list, sessions, resume) {
  list.replaceChildren();
  for (const s of sessions) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Resume";
    button.addEventListener("click", () => resume(s.id));
    item.append(`${sessionLabel(s)} `, button);
    list.append(item);
  }
  list.hidden = sessions.length === 0;
}

/**
 * The officer's running sessions from the server (none when it cannot say).
 * @returns {Promise<import("../protocol.js").SessionSummary[]>}
 */
export async function fetchSessions() {
  return fetch("/sessions").then(
    (r) => (r.ok ? r.json() : []),
    () => [],
  );
}
