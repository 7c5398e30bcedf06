// What the page and the server say to each other. The terminal's WebSocket
// (/session?QUERY) carries, from the server, the program's output as binary
// messages and the server's news as JSON text messages (News); from the
// page, the keys as text messages, each as the terminal gave it (one key or
// a paste). The JSON answers of /sessions and /prints are here too. Types
// only: the server (server/) and the page (page/) import them in JSDoc, so
// that tsc refuses a message one side sends and the other does not know;
// nothing imports this file at run time, and it is not served.
//
// The socket's close codes: 1000 the session ended, is gone, or a choice is
// asked for; 1008 refused (a cap, a login that ended, too many keys
// waiting); 1011 the session could not start; 1012 the server stops; 4001
// the session moved to another page; 4002 its login logged out in another
// window.

/**
 * How a session ended: "quit" and "exit" are the program's own end (status
 * 0, or another); the rest are hang-ups, after which the program keeps its
 * worksheet as a rescue file.
 * @typedef {"quit" | "exit" | "hang-up" | "idle" | "server stop" | "logout" | "revoked"} EndHow
 */

/**
 * @typedef {object} SessionEnd
 * @property {EndHow} how
 * @property {number} status the exit status (128 + signal when killed)
 * @property {boolean} rescued a rescue file was written at the hang-up
 * @property {string} [rescueName] its name without .kvr, as the program opens it
 * @property {string} [client] the client's name the screen last showed, with a rescue
 */

/**
 * A worksheet kept as a rescue file, for the officer's next session.
 * @typedef {object} KeptWorksheet
 * @property {string} name the file's name without .kvr, as the program opens it
 * @property {string} [client] the client's name the session's screen last showed
 * @property {EndHow} [how] how that session ended
 */

/**
 * A printed report, as /prints lists it and the news tells it.
 * @typedef {object} PrintSummary
 * @property {string} name the file's, under /prints/NAME
 * @property {string} client the client's name the screen showed at the print ("" for none)
 */

/**
 * One of the officer's sessions, for the page's list.
 * @typedef {object} SessionSummary
 * @property {string} id
 * @property {number} startedAt ms since the epoch
 * @property {number} lastKeyAt ms since the epoch
 * @property {boolean} [elsewhere] it has a page in another window
 * @property {string} [client] the client's name the session's screen last showed
 */

/**
 * What session a socket asks for: the officer's one session without a
 * page (or a new one, or the list when there are several), a new one, or
 * the one it names.
 * @typedef {"" | "new=1" | `resume=${string}`} SessionQuery
 */

/**
 * The server's news to the page.
 * @typedef {{type: "hello", officer: string, session: string, kept: KeptWorksheet[], resumed: boolean}} Hello
 *   the page's session is there; kept: the rescue files written since the
 *   officer's last session began, oldest first; resumed: the screen follows
 * @typedef {{type: "choose", officer: string, sessions: SessionSummary[]}} Choose
 *   several sessions have no page: the officer chooses
 * @typedef {{type: "moved"}} Moved the session went on in another page
 * @typedef {{type: "gone"}} Gone the session asked for is not there (any more)
 * @typedef {{type: "print"} & PrintSummary} Print a printed report to download
 * @typedef {{type: "ended"} & SessionEnd} Ended
 * @typedef {{type: "refused", reason: string, sessions: SessionSummary[]}} Refused
 *   no session for this page, and why in words for the officer
 * @typedef {{type: "stopping"}} Stopping the server is stopping
 * @typedef {{type: "logged out"}} LoggedOut the officer logged out in another
 *   window: this page's session goes on without it, for the next login
 * @typedef {Hello | Choose | Moved | Gone | Print | Ended | Refused | Stopping | LoggedOut} News
 */

/**
 * The page's keys, as the terminal sends them.
 * @typedef {string} Keys
 */

export {};
