// DIR/home/NAME: an officer's worksheet folder, made at the first login with
// a copy of the office's kavorin.ini, so that a new officer starts with the
// office's ratio limits instead of the program's missing-file messages.
// Making it is safe to repeat and to race: sessions of a new officer that
// start at once share one making, and the copy appears whole or not at all.

import { mkdir, readdir, readFile, writeFile, link, unlink } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { join } from "node:path";

// The line the program itself writes: monitor 0 (colour), printer 0
// (Epson), the mortgage and the total ratio limits, and the empty item.
export const officeSettings = '0,0,28,36,""\r\n';

/** @param {string} data */
export async function ensureOfficeSettings(data) {
  await mkdir(data, { recursive: true, mode: 0o700 });
  try {
    await writeFile(join(data, "kavorin.ini"), officeSettings, { flag: "wx", mode: 0o644 });
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== "EEXIST") throw e;
  }
}

/** @param {string} data @param {string} officer */
export function homeOf(data, officer) {
  return join(data, "home", officer);
}

/** Why an officer's folder could not be made: the office's settings file is missing. */
export class MissingSettings extends Error {}

/** @type {Map<string, Promise<string>>} the makings under way, by folder */
const making = new Map();

/**
 * The officer's folder, made with the office's kavorin.ini if it is new.
 * @param {string} data @param {string} officer @returns {Promise<string>}
 */
export function ensureHome(data, officer) {
  const home = homeOf(data, officer);
  let under = making.get(home);
  if (!under) {
    under = makeHome(data, home).finally(() => making.delete(home));
    making.set(home, under);
  }
  return under;
}

/**
 * A folder made where it is not there yet (one level: a recursive mkdir
 * tells a read-only file system as ENOENT).
 * @param {string} dir
 */
async function folder(dir) {
  try {
    await mkdir(dir, { mode: 0o700 });
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== "EEXIST") throw e;
  }
}

/** @param {string} data @param {string} home */
async function makeHome(data, home) {
  await folder(join(data, "home"));
  await folder(home);
  // The program matches the name without regard to case.
  const hasSettings = (await readdir(home)).some((n) => n.toLowerCase() === "kavorin.ini");
  if (!hasSettings) await copySettings(data, home);
  await folder(join(home, "prints"));
  return home;
}

/**
 * The office's kavorin.ini into the folder: written beside it and linked
 * into place, so that a full disk leaves no half file the program would
 * take as the officer's own settings.
 * @param {string} data @param {string} home
 */
async function copySettings(data, home) {
  let settings;
  try {
    settings = await readFile(join(data, "kavorin.ini"));
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT")
      throw new MissingSettings(`${join(data, "kavorin.ini")} is missing`);
    throw e;
  }
  const temporary = join(home, `.kavorin.ini.${randomBytes(6).toString("hex")}.tmp`);
  try {
    await writeFile(temporary, settings, { flag: "wx", mode: 0o644 });
    await link(temporary, join(home, "kavorin.ini"));
  } catch (e) {
    // Made meanwhile by another server's session: that one is as good.
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== "EEXIST") throw e;
  } finally {
    await unlink(temporary).catch(() => {});
  }
}
