// A file replaced the way the program saves a worksheet: the new content
// goes to a temporary file beside it, reaches the disk, and is renamed over
// the old one, so a reader sees the old file or the new one, never a part.
// The new file keeps the old one's owner and mode: an administrator who runs
// a user command as root on the server's folder leaves the file the
// server's own. A new file gets MODE and, under root, the folder's owner.

import { open, rename, unlink, stat } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { dirname, basename, join } from "node:path";

/**
 * @param {string} path
 * @param {string | Uint8Array} content
 * @param {number} mode the permissions of a new file
 */
export async function replaceFile(path, content, mode) {
  const old = await stat(path).catch((e) => {
    if (/** @type {NodeJS.ErrnoException} */ (e).code === "ENOENT") return undefined;
    throw e;
  });
  const root = process.getuid?.() === 0;
  const owner = old ?? (root ? await stat(dirname(path)) : undefined);
  const keptMode = old ? old.mode & 0o7777 : mode;
  const temporary = join(dirname(path), `.${basename(path)}.${randomBytes(6).toString("hex")}.tmp`);
  const file = await open(temporary, "wx", keptMode);
  try {
    if (root && owner) await file.chown(owner.uid, owner.gid);
    await file.chmod(keptMode); // whatever the umask took away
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
