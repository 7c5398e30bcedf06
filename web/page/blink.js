// Blinking cells, which xterm.js keeps but does not draw: every 530 ms the
// text of each blinking cell is covered with the cell's own background, as
// the PC's text mode blinked, and shown again.

import { shownBackground } from "./palette.js";

export const blinkHalfPeriodMs = 530;

export class Blinker {
  /** @param {import("@xterm/xterm").Terminal} term an opened terminal */
  constructor(term) {
    this.term = term;
    this.visible = true;
    const screen = /** @type {HTMLElement} */ (term.element?.querySelector(".xterm-screen"));
    this.screen = screen;
    this.canvas = document.createElement("canvas");
    this.canvas.className = "kavorin-blink";
    Object.assign(this.canvas.style, {
      position: "absolute",
      left: "0",
      top: "0",
      pointerEvents: "none",
      zIndex: "5",
    });
    screen.appendChild(this.canvas);
    term.onRender(() => this.draw());
    term.onResize(() => this.draw());
    /** @type {ReturnType<typeof setInterval> | undefined} */
    this.timer = undefined;
    this.run();
  }

  /** (Again) blinks every 530 ms. */
  run() {
    clearInterval(this.timer);
    this.timer = setInterval(() => this.show(!this.visible), blinkHalfPeriodMs);
  }

  /** Shows or covers the blinking cells' text. @param {boolean} visible */
  show(visible) {
    this.visible = visible;
    this.draw();
  }

  /** Stops the blinking at one phase. @param {boolean} visible */
  hold(visible) {
    clearInterval(this.timer);
    this.show(visible);
  }

  /** The blinking cells of the screen, as [column, row] from 0. */
  blinkingCells() {
    const buffer = this.term.buffer.active;
    /** @type {[number, number, string][]} */
    const cells = [];
    let cell;
    for (let y = 0; y < this.term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < this.term.cols; ++x) {
        cell = line.getCell(x, cell);
        if (cell?.isBlink()) cells.push([x, y, shownBackground(cell)]);
      }
    }
    return cells;
  }

  draw() {
    const { canvas, screen } = this;
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
    }
    const g = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
    g.clearRect(0, 0, canvas.width, canvas.height);
    if (this.visible) return;
    const cw = canvas.width / this.term.cols;
    const ch = canvas.height / this.term.rows;
    for (const [x, y, background] of this.blinkingCells()) {
      g.fillStyle = background;
      // Whole device pixels, so that neighbours leave no seam.
      const left = Math.floor(x * cw);
      const top = Math.floor(y * ch);
      g.fillRect(left, top, Math.floor((x + 1) * cw) - left, Math.floor((y + 1) * ch) - top);
    }
  }
}
