// The 16 colours of the PC's text mode, in the terminal's ANSI order
// (black, red, green, brown, blue, magenta, cyan, light grey, then the
// bright ones), and the colours a cell shows.

/** @type {import("@xterm/xterm").ITheme} */
export const pcTheme = {
  foreground: "#aaaaaa",
  background: "#000000",
  cursor: "#aaaaaa",
  cursorAccent: "#000000",
  black: "#000000",
  red: "#aa0000",
  green: "#00aa00",
  yellow: "#aa5500",
  blue: "#0000aa",
  magenta: "#aa00aa",
  cyan: "#00aaaa",
  white: "#aaaaaa",
  brightBlack: "#555555",
  brightRed: "#ff5555",
  brightGreen: "#55ff55",
  brightYellow: "#ffff55",
  brightBlue: "#5555ff",
  brightMagenta: "#ff55ff",
  brightCyan: "#55ffff",
  brightWhite: "#ffffff",
};

export const pcPalette = [
  pcTheme.black,
  pcTheme.red,
  pcTheme.green,
  pcTheme.yellow,
  pcTheme.blue,
  pcTheme.magenta,
  pcTheme.cyan,
  pcTheme.white,
  pcTheme.brightBlack,
  pcTheme.brightRed,
  pcTheme.brightGreen,
  pcTheme.brightYellow,
  pcTheme.brightBlue,
  pcTheme.brightMagenta,
  pcTheme.brightCyan,
  pcTheme.brightWhite,
].map((c) => /** @type {string} */ (c));

/** @param {number} n */
function rgb(n) {
  return `#${n.toString(16).padStart(6, "0")}`;
}

/**
 * The background a cell shows (inverse video swaps it with the foreground).
 * @param {import("@xterm/xterm").IBufferCell} cell
 */
export function shownBackground(cell) {
  if (cell.isInverse()) {
    if (cell.isFgDefault()) return /** @type {string} */ (pcTheme.foreground);
    if (cell.isFgRGB()) return rgb(cell.getFgColor());
    return pcPalette[cell.getFgColor() & 15] ?? "#000000";
  }
  if (cell.isBgDefault()) return /** @type {string} */ (pcTheme.background);
  if (cell.isBgRGB()) return rgb(cell.getBgColor());
  return pcPalette[cell.getBgColor() & 15] ?? "#000000";
}
