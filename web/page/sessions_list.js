// The officer's sessions to choose from: when each started and its last
// key, each with a button to resume it here.

/** @param {number} t */
function clock(t) {
  return new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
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
    item.append(
      `Started ${clock(s.startedAt)}, last key ${clock(s.lastKeyAt)}${s.elsewhere ? " (open in another window)" : ""} `,
      button,
    );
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
