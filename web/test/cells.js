// The attributes of every cell, read the same way from tmux (its
// capture-pane -e output, SGR sequences) and from the page's xterm.js, so
// that the two can be compared: foreground and background (a palette
// number, -1 the default), bold, blink, inverse.

/** @typedef {{fg: number, bg: number, bold: boolean, blink: boolean, inverse: boolean}} Attrs */

/** @returns {Attrs} */
const plain = () => ({ fg: -1, bg: -1, bold: false, blink: false, inverse: false });

/**
 * @param {Attrs} a @param {number[]} params
 */
function applySgr(a, params) {
  if (params.length === 0) params = [0];
  for (let i = 0; i < params.length; ++i) {
    const p = /** @type {number} */ (params[i]);
    if (p === 0) Object.assign(a, plain());
    else if (p === 1) a.bold = true;
    else if (p === 5) a.blink = true;
    else if (p === 7) a.inverse = true;
    else if (p === 22) a.bold = false;
    else if (p === 25) a.blink = false;
    else if (p === 27) a.inverse = false;
    else if (p >= 30 && p <= 37) a.fg = p - 30;
    else if (p === 39) a.fg = -1;
    else if (p >= 40 && p <= 47) a.bg = p - 40;
    else if (p === 49) a.bg = -1;
    else if (p >= 90 && p <= 97) a.fg = p - 90 + 8;
    else if (p >= 100 && p <= 107) a.bg = p - 100 + 8;
    else if ((p === 38 || p === 48) && params[i + 1] === 5) {
      const n = /** @type {number} */ (params[i + 2]);
      if (p === 38) a.fg = n;
      else a.bg = n;
      i += 2;
    }
  }
}

/**
 * The cells of tmux capture-pane -p -e -N output.
 * @param {string} text @returns {(Attrs | undefined)[][]} rows of 80, undefined where tmux tells nothing
 */
export function cellsFromTmux(text) {
  const rows = text.split("\n").slice(0, 25);
  // The attributes go on from one row to the next.
  const a = plain();
  return rows.map((row) => {
    /** @type {(Attrs | undefined)[]} */
    const cells = [];
    let i = 0;
    while (i < row.length) {
      if (row[i] === "\x1b") {
        const m = /^\x1b\[([\d;]*)m/.exec(row.slice(i));
        if (m) {
          const params = m[1] || "0";
          applySgr(a, params.split(";").map(Number));
          i += m[0].length;
          continue;
        }
        const other = /^\x1b[^a-zA-Z]*[a-zA-Z]/.exec(row.slice(i));
        i += other ? other[0].length : 1;
        continue;
      }
      const ch = /** @type {number} */ (row.codePointAt(i));
      i += ch > 0xffff ? 2 : 1;
      cells.push({ ...a });
    }
    // What tmux leaves out at the end of a row (cells cleared with a
    // background colour) it says nothing about.
    while (cells.length < 80) cells.push(undefined);
    return cells.slice(0, 80);
  });
}

/**
 * The same of the page's terminal (run inside the page).
 * @returns {Attrs[][]}
 */
export function cellsOfPage() {
  const t = window.kavorin.term;
  const b = t.buffer.active;
  const rows = [];
  let cell;
  for (let y = 0; y < t.rows; ++y) {
    const line = b.getLine(b.viewportY + y);
    const cells = [];
    for (let x = 0; x < t.cols; ++x) {
      cell = line?.getCell(x, cell);
      if (!cell) break;
      cells.push({
        fg: cell.isFgDefault() ? -1 : cell.getFgColor(),
        bg: cell.isBgDefault() ? -1 : cell.getBgColor(),
        bold: cell.isBold() !== 0,
        blink: cell.isBlink() !== 0,
        inverse: cell.isInverse() !== 0,
      });
    }
    rows.push(cells);
  }
  return rows;
}

/**
 * The first few cells where the page's screen differs from tmux's (of
 * the cells tmux tells about).
 * @param {Attrs[][]} page @param {(Attrs | undefined)[][]} tmux
 */
export function differences(page, tmux) {
  const out = [];
  for (let y = 0; y < 25; ++y)
    for (let x = 0; x < 80; ++x) {
      if (!tmux[y]?.[x]) continue;
      const p = JSON.stringify(page[y]?.[x]);
      const q = JSON.stringify(tmux[y]?.[x]);
      if (p !== q) out.push(`row ${y + 1} column ${x + 1}: ${p} against ${q}`);
    }
  return out.slice(0, 10);
}
