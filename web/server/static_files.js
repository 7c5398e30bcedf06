// The files the page is made of: web/page/ (its modules and styles, and the
// two faces of DejaVu Sans Mono cut to the glyphs the program draws, in
// page/fonts/), and xterm.js from node_modules. Each file is read once and
// kept in memory with its brotli and gzip forms (made in the background from
// the first request on) and a strong validator, the hash of its content: a
// browser asks again each time (no-cache) and gets 304 for what did not
// change, so that a reload moves a few hundred bytes per file.

import { readdirSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { brotliCompress, gzip, constants } from "node:zlib";

const pageDir = fileURLToPath(new URL("../page/", import.meta.url));
const xtermDir = dirname(createRequire(import.meta.url).resolve("@xterm/xterm/package.json"));

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".ttf": "font/ttf",
};

/**
 * What each address serves: [file, needs a login]. The login page's style
 * and script and the font are for anyone; the terminal page's modules for
 * officers.
 * @type {Map<string, [string, boolean]>}
 */
const files = new Map([
  ["/assets/login.css", [join(pageDir, "login.css"), false]],
  ["/assets/login.js", [join(pageDir, "login.js"), false]],
  ["/assets/fonts/DejaVuSansMono.ttf", [join(pageDir, "fonts/kavorin-mono.ttf"), false]],
  ["/assets/fonts/DejaVuSansMono-Bold.ttf", [join(pageDir, "fonts/kavorin-mono-bold.ttf"), false]],
  ["/assets/page.css", [join(pageDir, "page.css"), true]],
  ...readdirSync(pageDir)
    .filter((name) => name.endsWith(".js") && name !== "login.js")
    .map(
      (name) => /** @type {[string, [string, boolean]]} */ ([`/assets/${name}`, [join(pageDir, name), true]]),
    ),
  ["/assets/xterm/xterm.mjs", [join(xtermDir, "lib/xterm.mjs"), true]],
  ["/assets/xterm/xterm.css", [join(xtermDir, "css/xterm.css"), true]],
]);

/**
 * A file as it is sent: its forms by content coding, each with its own
 * validator (a compressed form is another representation).
 * @typedef {{body: Buffer, etag: string}} Form
 * @typedef {{type: string, private: boolean, identity: Form, br?: Form, gzip?: Form}} Asset
 */

const brotli = promisify(brotliCompress);
const gzipped = promisify(gzip);

/**
 * A file read, hashed and gzipped; its brotli form, smaller but some
 * hundred times slower to make (half a second for xterm.js), follows in the
 * background: until it is there, gzip is sent.
 * @param {string} file @param {boolean} needsLogin @returns {Promise<Asset>}
 */
async function load(file, needsLogin) {
  const body = await readFile(file);
  const hash = createHash("sha256").update(body).digest("base64url").slice(0, 27);
  const gz = await gzipped(body, { level: 9 });
  const ext = /** @type {keyof typeof types} */ (file.slice(file.lastIndexOf(".")));
  /** @type {Asset} */
  const asset = {
    type: types[ext] ?? "application/octet-stream",
    private: needsLogin,
    identity: { body, etag: `"${hash}"` },
    // Only where it is smaller.
    gzip: gz.length < body.length ? { body: gz, etag: `"${hash}.gz"` } : undefined,
  };
  brotli(body, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  }).then(
    (br) => {
      if (br.length < body.length) asset.br = { body: br, etag: `"${hash}.br"` };
    },
    () => {}, // gzip it stays
  );
  return asset;
}

/** @type {Map<string, Promise<Asset>>} */
const loaded = new Map();

/** @param {string} path @returns {Promise<Asset> | undefined} */
function assetAt(path) {
  const entry = files.get(path);
  if (!entry) return undefined;
  let asset = loaded.get(path);
  if (!asset) {
    asset = load(...entry);
    loaded.set(path, asset);
    // A file that could not be read is tried again at the next request.
    asset.catch(() => loaded.delete(path));
  }
  return asset;
}

// The first request (the login page, as a rule) has every file prepared,
// so that the terminal page that follows it need not wait for its brotli.
let warm = false;
function warmUp() {
  if (warm) return;
  warm = true;
  for (const path of files.keys()) assetAt(path)?.catch(() => {});
}

/**
 * @param {string} path the address's path, one of assetAddresses()
 * @returns {Promise<Asset | undefined>}
 */
export async function staticFile(path) {
  warmUp();
  return assetAt(path);
}

/**
 * The form to send for the request's Accept-Encoding: brotli, else gzip,
 * else the file as it is.
 * @param {Asset} asset @param {string | undefined} accepted
 * @returns {[Form, string | undefined]}
 */
export function chooseForm(asset, accepted) {
  const wants = codingsOf(accepted);
  if (asset.br && wants("br")) return [asset.br, "br"];
  if (asset.gzip && wants("gzip")) return [asset.gzip, "gzip"];
  return [asset.identity, undefined];
}

/**
 * Which content codings Accept-Encoding takes.
 * @param {string | undefined} accepted @returns {(coding: string) => boolean}
 */
function codingsOf(accepted) {
  /** @type {Map<string, number>} */
  const q = new Map();
  for (const part of (accepted ?? "").split(",")) {
    const [name = "", ...params] = part.trim().toLowerCase().split(";");
    const weight = params.map((p) => /^\s*q=([\d.]+)\s*$/.exec(p)?.[1]).find((v) => v !== undefined);
    if (name) q.set(name, weight === undefined ? 1 : Number(weight));
  }
  return (coding) => (q.get(coding) ?? q.get("*") ?? 0) > 0;
}

/**
 * The form the browser has already, when If-None-Match names one it still
 * takes: the one it would get now, or another coding of the same content
 * (a reload just after the start holds the gzip form, sent before the
 * brotli one was made); undefined: it has none, send the file.
 * @param {Asset} asset @param {string | undefined} header If-None-Match
 * @param {string | undefined} accepted Accept-Encoding
 * @returns {Form | undefined}
 */
export function heldForm(asset, header, accepted) {
  if (!header) return undefined;
  const tags = header.split(",").map((tag) => tag.trim().replace(/^W\//, ""));
  const [now] = chooseForm(asset, accepted);
  if (tags.includes("*")) return now;
  const wants = codingsOf(accepted);
  /** @type {[Form | undefined, boolean][]} */
  const forms = [
    [now, true],
    [asset.br, wants("br")],
    [asset.gzip, wants("gzip")],
    [asset.identity, true],
  ];
  return forms.find(([form, taken]) => form && taken && tags.includes(form.etag))?.[0];
}

/** Every asset's address, and whether it needs a login. @returns {[string, boolean][]} */
export function assetAddresses() {
  return [...files].map(([path, [, needsLogin]]) => [path, needsLogin]);
}

// The terminal page's modules, which it asks for all at once instead of a
// level of imports at a time.
const modulePreloads = [...files]
  .filter(
    ([path, [file, needsLogin]]) => needsLogin && /\.m?js$/.test(file) && path !== "/assets/terminal.js",
  )
  .map(([path]) => `<link rel="modulepreload" href="${path}" />`)
  .join("\n    ");

/** @param {string} name a page of web/page/ @returns {Promise<string>} */
export async function pageText(name) {
  warmUp();
  return (await readFile(join(pageDir, name), "utf8")).replace("<!--modulepreload-->", modulePreloads);
}
