// The server's copy of a session's screen (@xterm/headless fed with the
// program's output), from which a page that comes back gets the exact
// screen: every cell and attribute, the cursor's place, the modes the
// program set (insert, application keys), and what the serializer leaves
// out: the cursor's visibility and shape.

import headless from "@xterm/headless";
import { SerializeAddon } from "@xterm/addon-serialize";

export class ScreenCopy {
  /** @param {number} cols @param {number} rows */
  constructor(cols, rows) {
    this.term = new headless.Terminal({ cols, rows, scrollback: 0, allowProposedApi: true });
    this.serializer = new SerializeAddon();
    this.term.loadAddon(this.serializer);
    /** The last DECSCUSR parameter the program sent (0: the terminal's own). */
    this.shape = 0;
    this.cursorVisible = true;
    this.disposed = false;
    this.term.parser.registerCsiHandler({ intermediates: " ", final: "q" }, (params) => {
      this.shape = typeof params[0] === "number" ? params[0] : 0;
      return false;
    });
    for (const [final, visible] of /** @type {const} */ ([
      ["h", true],
      ["l", false],
    ]))
      this.term.parser.registerCsiHandler({ prefix: "?", final }, (params) => {
        if (params.includes(25)) this.cursorVisible = visible;
        return false;
      });
  }

  /** @param {Uint8Array} data @param {() => void} [parsed] called once it is on the copy */
  write(data, parsed) {
    this.term.write(data, parsed);
  }

  /**
   * The bytes that draw the screen as it is on a reset terminal, once all
   * the output given so far is in.
   * @returns {Promise<string>}
   */
  snapshot() {
    return new Promise((resolve) => {
      this.term.write("", () => {
        const shape = this.shape ? `\x1b[${this.shape} q` : "";
        resolve(this.serializer.serialize() + shape + (this.cursorVisible ? "\x1b[?25h" : "\x1b[?25l"));
      });
    });
  }

  /**
   * Row Y (0 the top) as text, as far as the output is in yet ("" once
   * disposed).
   * @param {number} y
   */
  line(y) {
    if (this.disposed) return "";
    const buffer = this.term.buffer.active;
    return buffer.getLine(buffer.viewportY + y)?.translateToString(false) ?? "";
  }

  dispose() {
    this.disposed = true;
    this.term.dispose();
  }
}
