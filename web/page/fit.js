// The font size at which the 80x25 cells fill the frame: the largest with
// which the whole screen lies inside it, among the sizes that make a cell a
// whole number of device pixels wide. Whole pixels, so that each glyph
// keeps to its own pixels: block and line characters join without a seam,
// and a blinking cell goes without touching its neighbours. The screen's
// size at a font size is worked out as xterm.js works it out (its cell
// measured with the canvas, rounded to device pixels), so that the font is
// set once; the screen on the page is then checked against the frame. The
// fit runs again whenever the measure may have moved: the frame's size, the
// screen's own (xterm.js measuring again with a font that arrived), a font
// loaded, the device pixel ratio.

const smallest = 6;
const largest = 72;
// Room left around the screen inside the frame.
const margin = 8;

export class Fitter {
  /** @param {import("@xterm/xterm").Terminal} term an opened terminal @param {HTMLElement} frame */
  constructor(term, frame) {
    this.term = term;
    this.frame = frame;
    this.screen = /** @type {HTMLElement} */ (term.element?.querySelector(".xterm-screen"));
    this.fits = 0;
    /** @type {number | undefined} */
    this.pending = undefined;
    this.measure = /** @type {CanvasRenderingContext2D} */ (
      document.createElement("canvas").getContext("2d")
    );
    // xterm.js spaces the glyphs to its cells by a measure of its own, in
    // whole pixels; this spacing, worked out from the exact advance, keeps
    // every glyph at its cell's place across the row.
    this.spacing = document.createElement("style");
    document.head.append(this.spacing);
    const observer = new ResizeObserver(() => this.schedule());
    observer.observe(frame);
    observer.observe(this.screen);
    document.fonts.addEventListener("loadingdone", () => {
      this.remeasure();
      this.schedule();
    });
    this.#watchPixelRatio();
  }

  /** A fit in the next frame (many causes in one frame give one fit). */
  schedule() {
    if (this.pending !== undefined) return;
    this.pending = requestAnimationFrame(() => {
      this.pending = undefined;
      this.fit();
    });
  }

  // A change of the device pixel ratio (a window moved to another screen,
  // the browser's zoom) changes the cells' pixels.
  #watchPixelRatio() {
    const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    query.addEventListener(
      "change",
      () => {
        this.remeasure();
        this.schedule();
        this.#watchPixelRatio();
      },
      { once: true },
    );
  }

  /** Has xterm.js measure its cells again (after a font arrived). */
  remeasure() {
    const size = /** @type {number} */ (this.term.options.fontSize);
    this.term.options.fontSize = size + 1;
    this.term.options.fontSize = size;
    this.#space();
  }

  /** A cell at font size SIZE in CSS pixels, measured as xterm.js does. @param {number} size */
  #cell(size) {
    this.measure.font = `${size}px ${this.term.options.fontFamily}`;
    const m = this.measure.measureText("W");
    return { width: m.width, height: m.fontBoundingBoxAscent + m.fontBoundingBoxDescent };
  }

  /**
   * The font size for cells WIDTH device pixels wide. The text's width is
   * not quite proportional to its size (nor smooth in it): the size is
   * sought by halves around the proportional one, and where no size gives
   * that width to a few thousandths of a pixel (what xterm.js's rounding
   * of the whole screen takes up) the nearest is taken.
   * @param {number} width
   */
  #sizeFor(width) {
    const guess = width / (devicePixelRatio * (this.#cell(100).width / 100 || 0.6));
    let low = guess * 0.97;
    let high = guess * 1.03;
    let best = guess;
    let bestError = Infinity;
    for (let round = 0; round < 24; ++round) {
      const size = (low + high) / 2;
      const error = this.#cell(size).width * devicePixelRatio - width;
      if (Math.abs(error) < bestError) [best, bestError] = [size, Math.abs(error)];
      if (Math.abs(error) < 0.004) break;
      if (error < 0) low = size;
      else high = size;
    }
    return best;
  }

  /**
   * The screen's size at font size SIZE, in CSS pixels, rounded as
   * xterm.js rounds it.
   * @param {number} size
   */
  #screenAt(size) {
    const ratio = devicePixelRatio;
    const cell = this.#cell(size);
    const lineHeight = /** @type {number} */ (this.term.options.lineHeight);
    const height = Math.floor(Math.ceil(cell.height * ratio) * lineHeight);
    return {
      width: Math.round((cell.width * ratio * this.term.cols) / ratio),
      height: Math.round((height * this.term.rows) / ratio),
    };
  }

  /** The glyphs spaced to the cells' width. */
  #space() {
    const cell = this.screen.getBoundingClientRect().width / this.term.cols;
    const advance = this.#cell(/** @type {number} */ (this.term.options.fontSize)).width;
    const text = `#terminal .xterm-rows { letter-spacing: ${cell - advance}px !important; }`;
    if (this.spacing.textContent !== text) this.spacing.textContent = text;
  }

  /** The room for the screen, in CSS pixels. */
  #room() {
    return { width: this.frame.clientWidth - margin, height: this.frame.clientHeight - margin };
  }

  /** @param {{width: number, height: number}} box */
  #fits(box) {
    const room = this.#room();
    return box.width <= room.width && box.height <= room.height;
  }

  /** @param {number} size */
  #setSize(size) {
    if (this.term.options.fontSize !== size) this.term.options.fontSize = size;
  }

  fit() {
    ++this.fits;
    const room = this.#room();
    if (room.width <= 0 || room.height <= 0) return;
    const ratio = devicePixelRatio;
    const hundred = this.#cell(100);
    const advance = hundred.width / 100 || 0.6;
    const narrowest = Math.ceil(smallest * ratio * advance);
    const widest = Math.floor(largest * ratio * advance);
    // From the widest cell the frame's width and height allow (a little
    // more for the latter's rounding), narrower until the screen fits.
    const byWidth = Math.floor((room.width * ratio) / this.term.cols);
    const byHeight =
      Math.floor(((room.height * ratio) / this.term.rows) * (hundred.width / hundred.height)) + 1;
    let width = Math.max(narrowest, Math.min(widest, byWidth, byHeight));
    let size = this.#sizeFor(width);
    while (width > narrowest && !this.#fits(this.#screenAt(size))) size = this.#sizeFor(--width);
    this.#setSize(size);
    // What xterm.js made of it, should it differ from the reckoning.
    while (width > narrowest && !this.#fits(this.screen.getBoundingClientRect()))
      this.#setSize(this.#sizeFor(--width));
    this.#space();
    this.#snap();
  }

  /**
   * The screen moved onto whole device pixels: centred in the frame, it
   * may fall between two, and a whole-pixel cell would be drawn across them.
   */
  #snap() {
    const holder = /** @type {HTMLElement} */ (this.term.element?.parentElement);
    holder.style.left = holder.style.top = "";
    const box = this.screen.getBoundingClientRect();
    const ratio = devicePixelRatio;
    const off = (/** @type {number} */ v) => `${(Math.round(v * ratio) - v * ratio) / ratio}px`;
    holder.style.left = off(box.left);
    holder.style.top = off(box.top);
  }
}
