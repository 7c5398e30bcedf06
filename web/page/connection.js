// The page's side of the terminal's WebSocket: the program's output
// (binary messages), the server's news (JSON text messages), the keys out.

/**
 * @typedef {{id: string, startedAt: number, lastKeyAt: number, elsewhere?: boolean}} SessionSummary
 * @typedef {{type: "hello", officer: string, session: string, kept: string | null, resumed: boolean} |
 *   {type: "choose", officer: string, sessions: SessionSummary[]} |
 *   {type: "moved"} | {type: "gone"} |
 *   {type: "print", name: string} |
 *   {type: "ended", how: string, status: number, rescued: boolean, rescueName?: string} |
 *   {type: "refused", reason: string, sessions: SessionSummary[]} |
 *   {type: "stopping"}} News
 */

export class Connection {
  /**
   * @param {string} query what session: "", "resume=ID" or "new=1"
   * @param {{output: (data: Uint8Array) => void, news: (n: News) => void,
   *   closed: (code: number) => void}} on
   */
  constructor(query, on) {
    const scheme = location.protocol === "https:" ? "wss" : "ws";
    this.ws = new WebSocket(`${scheme}://${location.host}/session${query ? `?${query}` : ""}`);
    this.ws.binaryType = "arraybuffer";
    this.ws.onmessage = (e) => {
      if (typeof e.data === "string") on.news(JSON.parse(e.data));
      else on.output(new Uint8Array(e.data));
    };
    this.ws.onclose = (e) => on.closed(e.code);
  }

  /** @param {string} keys @returns {boolean} false: not sent, the socket is not open */
  send(keys) {
    if (this.ws.readyState !== WebSocket.OPEN) return false;
    this.ws.send(keys);
    return true;
  }

  /** Closes it without a word about it. */
  close() {
    this.ws.onclose = null;
    this.ws.onmessage = null;
    this.ws.close();
  }

  /** Drops the connection as a network would (for the tests). */
  drop() {
    this.ws.close();
  }
}
