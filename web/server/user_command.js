// kavorin-web user add|passwd|remove|list: the officers of DIR/users.

import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { readUsers, writeUsers, hashPassword } from "./users.js";
import { askPasswordTwice, readPasswordLine } from "./password_prompt.js";
import { say } from "./main.js";

/**
 * @param {{action: "add" | "passwd" | "remove" | "list", name: string | undefined, data: string,
 *   passwordStdin: boolean}} c
 * @returns {Promise<number>}
 */
export async function runUserCommand(c) {
  const path = join(c.data, "users");
  try {
    const users = await readUsers(path);
    const name = /** @type {string} */ (c.name);
    switch (c.action) {
      case "list":
        for (const n of users.keys()) process.stdout.write(`${n}\n`);
        return 0;
      case "remove":
        if (!users.delete(name)) return fail(`there is no user '${name}'`);
        await writeUsers(path, users);
        return 0;
      case "add":
      case "passwd": {
        if (c.action === "add" && users.has(name)) return fail(`user '${name}' is there already`);
        if (c.action === "passwd" && !users.has(name)) return fail(`there is no user '${name}'`);
        const password = c.passwordStdin ? await readPasswordLine() : await askPasswordTwice();
        if (password === "") return fail("the password is empty; nothing was changed");
        await mkdir(c.data, { recursive: true, mode: 0o700 });
        // Read again: another command may have changed the file meanwhile.
        const fresh = await readUsers(path);
        fresh.set(name, await hashPassword(password));
        await writeUsers(path, fresh);
        return 0;
      }
    }
  } catch (e) {
    return fail(/** @type {Error} */ (e).message);
  }
}

/** @param {string} message */
function fail(message) {
  say(message);
  return 1;
}
