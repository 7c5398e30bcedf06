// A file replaced the way the program saves a worksheet: the new content
// goes to a temporary file beside it, reaches the disk, and is renamed over
// the old one, so a reader sees the old file or the new one, never a part.

import { open, rename, unlink } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { dirname, basename, join } from "node:path";

/**
 * @param {string} path
 * @param {string | Uint8Array} content
 * @param {number} mode the permissions of the new file
 */
export async function replaceFile(path, content, mode) {
  const temporary = join(dirname(path), `.${basename(path)}.${randomBytes(6).toString("hex")}.tmp`);
  const file = await open(temporary, "wx", mode);
  try {
    await file.chmod(mode); // whatever the umask took away
    await file.writeFile(content);
    await file.sync();
  } catch (e) {
    await file.close();
    await unlink(temporary).catch(() => {});
    throw e;
  }
  await file.close();
  try {
    await rename(temporary, path);
  } catch (e) {
    await unlink(temporary).catch(() => {});
    throw e;
  }
  const directory = await open(dirname(path), "r");
  try {
    await directory.sync();
  } finally {
    await directory.close();
  }
}
