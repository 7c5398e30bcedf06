// Worksheet names as the program sees them: NAME.kvr in the officer's
// folder, matched without regard to case the way the program matches them
// (A-Z and the letters that the IBM PC character set has in both cases),
// and the rule for a name the program's file menu can open.

// The characters of code page 437's upper half, 0x80 to 0xFF, as the program
// shows them and as its file names hold them (in UTF-8).
export const cp437UpperHalf =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const upperHalf = new Set(cp437UpperHalf);

// The letters the character set has in both cases (upper, lower); à, â, ß
// and the like have no partner and match only themselves.
const casePairs = new Map([
  ["Ç", "ç"],
  ["Ü", "ü"],
  ["É", "é"],
  ["Ä", "ä"],
  ["Å", "å"],
  ["Æ", "æ"],
  ["Ö", "ö"],
  ["Ñ", "ñ"],
  ["Σ", "σ"],
  ["Φ", "φ"],
]);

/** A name without regard to case. @param {string} name */
export function foldName(name) {
  let out = "";
  for (const ch of name) {
    if (ch >= "A" && ch <= "Z") out += ch.toLowerCase();
    else out += casePairs.get(ch) ?? ch;
  }
  return out;
}

/** @param {string} a @param {string} b */
export function sameName(a, b) {
  return foldName(a) === foldName(b);
}

/**
 * A folder entry's name as the program reads it: UTF-8 where the bytes are
 * UTF-8, and each other byte as its code page 437 character (a name copied
 * from an old PC).
 * @param {Buffer} raw
 */
export function entryName(raw) {
  const text = raw.toString("utf8");
  if (Buffer.byteLength(text) === raw.length && Buffer.from(text).equals(raw)) return text;
  let out = "";
  for (let i = 0; i < raw.length;) {
    const lead = /** @type {number} */ (raw[i]);
    let length = 0;
    let ch = 0;
    let least = 0;
    if (lead < 0x80) length = 1;
    else if ((lead & 0xe0) === 0xc0) [length, ch, least] = [2, lead & 0x1f, 0x80];
    else if ((lead & 0xf0) === 0xe0) [length, ch, least] = [3, lead & 0x0f, 0x800];
    else if ((lead & 0xf8) === 0xf0) [length, ch, least] = [4, lead & 0x07, 0x10000];
    let valid = length > 0 && i + length <= raw.length;
    for (let k = 1; valid && k < length; ++k) {
      const more = /** @type {number} */ (raw[i + k]);
      valid = (more & 0xc0) === 0x80;
      ch = (ch << 6) | (more & 0x3f);
    }
    if (length === 1) {
      out += String.fromCharCode(lead);
      i += 1;
    } else if (!valid || ch < least || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) {
      out += cp437UpperHalf[lead - 0x80];
      i += 1;
    } else {
      out += String.fromCodePoint(ch);
      i += length;
    }
  }
  return out;
}

/** A file that is a worksheet: NAME.kvr, the extension in any case. @param {string} file */
export function isWorksheetFile(file) {
  return /\.kvr$/i.test(file) && file.length > 4;
}

/** The name the program opens FILE by. @param {string} file */
export function worksheetName(file) {
  return file.replace(/\.kvr$/i, "");
}

// The file name is NAME.kvr, and a file name holds at most 255 bytes.
const maxNameBytes = 255 - ".kvr".length;

export const nameRule =
  `a worksheet name is what the program's file menu can open: 1 to ${maxNameBytes} bytes (in UTF-8) ` +
  'of the IBM PC character set, without "/", "*", "?" or control characters, and not "Q" alone';

/**
 * Why the program could not open a worksheet of this name, or undefined
 * when it can.
 * @param {string} name without .kvr
 */
export function nameProblem(name) {
  /** @param {string} why */
  const refused = (why) => `${JSON.stringify(name)}: ${why}; ${nameRule}`;
  if (name === "") return refused("the name is empty");
  if (name.toUpperCase() === "Q") return refused("Q alone leaves the file menu's name prompt");
  if (Buffer.byteLength(name) > maxNameBytes) return refused("the name is too long");
  for (const ch of name) {
    if (ch === "/") return refused('a name cannot hold "/"');
    if (ch === "*" || ch === "?") return refused(`the program takes "${ch}" as a pattern`);
    if (ch < " " || ch === "\x7f") return refused("a name cannot hold control characters");
    if (ch > "\x7f" && !upperHalf.has(ch))
      return refused(`${JSON.stringify(ch)} is not in the IBM PC character set`);
  }
  return undefined;
}
