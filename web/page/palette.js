// The 16 colours of the PC's text mode, in the terminal's ANSI order
// (black, red, green, brown, blue, magenta, cyan, light grey, then the
// bright ones).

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
