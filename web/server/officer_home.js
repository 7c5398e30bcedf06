// DIR/home/NAME: an officer's worksheet folder, made at the first login with
// a copy of the office's kavorin.ini, so that a new officer starts with the
// office's ratio limits instead of the program's missing-file messages.

import { mkdir, readdir, copyFile, writeFile, constants } from "node:fs/promises";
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

/**
 * The officer's folder, made with the office's kavorin.ini if it is new.
 * @param {string} data @param {string} officer
 */
export async function ensureHome(data, officer) {
  const home = homeOf(data, officer);
  await mkdir(join(data, "home"), { recursive: true, mode: 0o700 });
  await mkdir(home, { recursive: true, mode: 0o700 });
  // The program matches the name without regard to case.
  const hasSettings = (await readdir(home)).some((n) => n.toLowerCase() === "kavorin.ini");
  if (!hasSettings)
    await copyFile(join(data, "kavorin.ini"), join(home, "kavorin.ini"), constants.COPYFILE_EXCL);
  await mkdir(join(home, "prints"), { recursive: true, mode: 0o700 });
  return home;
}
