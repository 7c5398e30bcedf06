// The page's side of the terminal's WebSocket: the program's output
// (binary messages), the server's news (JSON text messages), the keys out;
// what each message holds is in ../protocol.js.

/**
 * @typedef {import("../protocol.js").News} News
 * @typedef {import("../protocol.js").SessionQuery} SessionQuery
 * @typedef {import("../protocol.js").Keys} Keys
 */

export class Connection {
  /**
   * @param {SessionQuery} query what session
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

  /** @param {Keys} keys @returns {boolean} false: not sent, the socket is not open */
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
