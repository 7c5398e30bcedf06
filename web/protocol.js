// What the page and the server say to each other. The terminal's WebSocket
// (/session?QUERY) carries, from the server, the program's output as binary
// messages and the server's news as JSON text messages (News); from the
// page, the keys as text messages, each as the terminal gave it (one key or
// a paste). The JSON answers of /sessions, /prints and the worksheets'
// routes (/worksheets..., /office...) are here too. Types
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
 * the one it names; or a new one that opens the officer's worksheet of that
 * name (open=NAME, the name the list gives).
 * @typedef {"" | "new=1" | `resume=${string}` | `open=${string}`} SessionQuery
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
 * @typedef {{type: "worksheets"}} WorksheetsChanged the officer's worksheets changed (a
 *   save in the program, an upload, a removal): the panel asks for the list again
 * @typedef {Hello | Choose | Moved | Gone | Print | Ended | Refused | Stopping | LoggedOut |
 *   WorksheetsChanged} News
 */

/**
 * One of the officer's worksheets, as the panel lists it (GET /worksheets).
 * @typedef {object} WorksheetSummary
 * @property {string} name the name the program opens it by
 * @property {string} file its file in the officer's folder (NAME.kvr)
 * @property {string} client the client's name
 * @property {number | null} loanAmount
 * @property {number | null} salePrice
 * @property {number | null} mortgageRatio
 * @property {number | null} totalRatio
 * @property {boolean} mortgageRatioOver over its limit (it blinks on the screen)
 * @property {boolean} totalRatioOver
 * @property {number} savedAt when it was last saved, ms since the epoch
 * @property {number} size in bytes
 * @property {string} [problem] the program's message when it cannot read it
 */

/**
 * GET /worksheets: the officer's worksheets, the last saved first, and
 * whether the officer may see the office's.
 * @typedef {{officer: string, role: "officer" | "manager", worksheets: WorksheetSummary[]}} WorksheetList
 */

/**
 * GET /worksheets/removed: the removed worksheets, the last removed first,
 * and how long they are kept.
 * @typedef {{id: string, name: string, file: string, removedAt: number}} RemovedSummary
 * @typedef {{keptDays: number, removed: RemovedSummary[]}} RemovedList
 */

/**
 * What an upload (POST /worksheets?file=FILE[&answer=keep both|replace])
 * or a restore (POST /worksheets/removed/ID/restore) became: the name it is
 * kept under, and the worksheets an upload replaced (now among the removed).
 * @typedef {{name: string, file: string, replaced?: RemovedSummary[]}} Kept
 */

/**
 * A worksheet route's refusal (4xx, 5xx): why, in words for the officer.
 * kind: "not found" (404), "bad name" (400), "too large" (413), "refused"
 * (422, the program's own message), "taken" (409: the files that hold the
 * name and the next free one, for "keep both" or "replace"), "failed" (500,
 * the system or the program failed).
 * @typedef {{kind: string, message: string, name?: string, taken?: string[],
 *   freeName?: string}} WorksheetRefusal
 */

/**
 * GET /office: for a manager, every officer's worksheets, by officer.
 * @typedef {{officers: {officer: string, worksheets: WorksheetSummary[]}[]}} OfficeList
 */

/**
 * The page's keys, as the terminal sends them.
 * @typedef {string} Keys
 */

export {};
