// Blinking cells, which xterm.js keeps but does not draw: every 530 ms the
// glyphs of the blinking cells go and come back, as the PC's text mode
// blinked. The off phase takes the glyphs themselves away (their text made
// transparent in xterm.js's own rows, each kept inside its cells), so that
// nothing of a glyph stays and nothing is painted over the page above the
// terminal; the cells' background stays.

export const blinkHalfPeriodMs = 530;
const blinkClass = "blink";
const offClass = "blink-off";

export class Blinker {
  /** @param {import("@xterm/xterm").Terminal} term an opened terminal */
  constructor(term) {
    this.term = term;
    this.visible = true;
    this.rows = /** @type {HTMLElement} */ (term.element?.querySelector(".xterm-rows"));
    // xterm.js draws a row afresh on each change: the phase is laid on again.
    term.onRender(() => this.draw());
    /** @type {ReturnType<typeof setInterval> | undefined} */
    this.timer = undefined;
    this.run();
  }

  /** (Again) blinks every 530 ms. */
  run() {
    clearInterval(this.timer);
    this.timer = setInterval(() => this.show(!this.visible), blinkHalfPeriodMs);
  }

  /** Shows or hides the blinking cells' glyphs. @param {boolean} visible */
  show(visible) {
    this.visible = visible;
    this.draw();
  }

  /** Stops the blinking at one phase. @param {boolean} visible */
  hold(visible) {
    clearInterval(this.timer);
    this.show(visible);
  }

  /** The blinking cells of the screen, as [column, row] from 0 and the background shown. */
  blinkingCells() {
    const buffer = this.term.buffer.active;
    /** @type {[number, number][]} */
    const cells = [];
    let cell;
    for (let y = 0; y < this.term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < this.term.cols; ++x) {
        cell = line.getCell(x, cell);
        if (cell?.isBlink()) cells.push([x, y]);
      }
    }
    return cells;
  }

  /**
   * Marks the text runs of the blinking cells in the off phase. xterm.js
   * draws each row as runs of cells with the same attributes (the blink
   * among them), one element each, from the row's first column on.
   */
  draw() {
    const buffer = this.term.buffer.active;
    const rows = this.rows.children;
    let cell;
    for (let y = 0; y < rows.length && y < this.term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      let x = 0;
      for (const run of /** @type {HTMLElement} */ (rows[y]).children) {
        cell = line?.getCell(x, cell);
        const blinks = !!cell?.isBlink();
        const off = blinks && !this.visible;
        if (run.classList.contains(blinkClass) !== blinks) run.classList.toggle(blinkClass, blinks);
        if (run.classList.contains(offClass) !== off) run.classList.toggle(offClass, off);
        // The run's cells: a character each (a blank one as a space),
        // the cells of no width (the right half of a wide one) left out.
        let chars = (run.textContent ?? "").length;
        while (chars > 0 && x < this.term.cols) {
          cell = line?.getCell(x, cell);
          const width = cell?.getWidth() ?? 1;
          x += Math.max(width, 1);
          if (width > 0) chars -= Math.max((cell?.getChars() ?? "").length, 1);
        }
      }
    }
  }
}
