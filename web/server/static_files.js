// The files the page is made of: web/page/, xterm.js from node_modules, the
// DejaVu Sans Mono of the system (fonts-dejavu-core) as the page's web font.

import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const pageDir = fileURLToPath(new URL("../page/", import.meta.url));
const xtermDir = dirname(createRequire(import.meta.url).resolve("@xterm/xterm/package.json"));
export const fontDir = process.env.KAVORIN_WEB_FONT_DIR ?? "/usr/share/fonts/truetype/dejavu";

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".ttf": "font/ttf",
  ".wav": "audio/wav",
};

/**
 * What each address serves: [file, needs a login].
 * @type {Map<string, [string, boolean]>}
 */
const files = new Map([
  ["/assets/login.css", [join(pageDir, "login.css"), false]],
  ["/assets/fonts/DejaVuSansMono.ttf", [join(fontDir, "DejaVuSansMono.ttf"), false]],
  ["/assets/fonts/DejaVuSansMono-Bold.ttf", [join(fontDir, "DejaVuSansMono-Bold.ttf"), false]],
  ["/assets/page.css", [join(pageDir, "page.css"), true]],
  ["/assets/terminal.js", [join(pageDir, "terminal.js"), true]],
  ["/assets/blink.js", [join(pageDir, "blink.js"), true]],
  ["/assets/bell.js", [join(pageDir, "bell.js"), true]],
  ["/assets/palette.js", [join(pageDir, "palette.js"), true]],
  ["/assets/connection.js", [join(pageDir, "connection.js"), true]],
  ["/assets/xterm/xterm.mjs", [join(xtermDir, "lib/xterm.mjs"), true]],
  ["/assets/xterm/xterm.css", [join(xtermDir, "css/xterm.css"), true]],
]);

/** @type {Map<string, Buffer>} */
const cache = new Map();

/**
 * @param {string} path the address's path
 * @returns {Promise<{body: Buffer, type: string, private: boolean} | undefined>}
 */
export async function staticFile(path) {
  const entry = files.get(path);
  if (!entry) return undefined;
  const [file, needsLogin] = entry;
  let body = cache.get(file);
  if (!body) {
    body = await readFile(file);
    cache.set(file, body);
  }
  const ext = /** @type {keyof typeof types} */ (file.slice(file.lastIndexOf(".")));
  return { body, type: types[ext] ?? "application/octet-stream", private: needsLogin };
}

/** @param {string} name a page of web/page/ @returns {Promise<string>} */
export async function pageText(name) {
  return readFile(join(pageDir, name), "utf8");
}
