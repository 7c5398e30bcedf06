// kavorin-web user add|passwd|set|remove|list: the officers of DIR/users. A
// changed password and a removed officer end that officer's logins in
// DIR/logins here, since no server may be running; a running one sees the
// change of DIR/users and ends the officer's sessions itself. A changed role
// ends nothing: the logins take it at their next request. The files keep
// their owner and mode (the command may run as root on the server's folder).

import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { readUsersFile, writeUsers, hashPassword, badLineText } from "./users.js";
import { endLoginsOf } from "./logins.js";
import { homeOf } from "./officer_home.js";
import { askPasswordTwice, readPasswordLine } from "./password_prompt.js";
import { say } from "./say.js";

/**
 * @param {{action: import("./options.js").UserAction, name: string | undefined, data: string,
 *   passwordStdin: boolean, role: import("./logins.js").Role | undefined}} c
 * @returns {Promise<number>}
 */
export async function runUserCommand(c) {
  const path = join(c.data, "users");
  try {
    const file = readUsersFile(path);
    for (const bad of file.bad) say(badLineText(bad, path));
    const users = file.users;
    const name = /** @type {string} */ (c.name);
    switch (c.action) {
      case "list":
        for (const [n, h] of users)
          process.stdout.write(h.role === "manager" ? `${n} (manager)\n` : `${n}\n`);
        // Said apart from the list, which stays one name a line.
        say(listNote);
        return 0;
      case "set": {
        if (!users.has(name)) return fail(`there is no user '${name}'`);
        // Read again just before the write, as add and passwd do.
        const fresh = readUsersFile(path);
        const entry = fresh.users.get(name);
        if (!entry) return fail(`there is no user '${name}'`);
        fresh.users.set(name, { ...entry, role: c.role === "manager" ? "manager" : undefined });
        await writeUsers(path, fresh.users, fresh.badText);
        process.stdout.write(
          c.role === "manager"
            ? `${name} is an office manager now (reads every officer's worksheets)\n`
            : `${name} is an officer now (only the officer's own worksheets)\n`,
        );
        return 0;
      }
      case "remove":
        if (!users.delete(name)) return fail(`there is no user '${name}'`);
        await writeUsers(path, users, file.badText);
        await endLoginsOf(join(c.data, "logins"), name);
        process.stdout.write(
          `removed officer ${name} (logged out; the folder ${homeOf(c.data, name)} stays)\n`,
        );
        return 0;
      case "add":
      case "passwd": {
        if (c.action === "add" && users.has(name)) return fail(`user '${name}' is there already`);
        if (c.action === "passwd" && !users.has(name)) return fail(`there is no user '${name}'`);
        const password = c.passwordStdin ? await readPasswordLine() : await askPasswordTwice();
        if (password === "") return fail("the password is empty; nothing was changed");
        await mkdir(c.data, { recursive: true, mode: 0o700 });
        // Read again: another command may have changed the file meanwhile.
        const fresh = readUsersFile(path);
        // A new password keeps the role; add gives the one asked for.
        const role = c.action === "add" ? c.role : fresh.users.get(name)?.role;
        const hash = await hashPassword(password);
        fresh.users.set(name, role === "manager" ? { ...hash, role } : hash);
        await writeUsers(path, fresh.users, fresh.badText);
        if (c.action === "passwd") {
          await endLoginsOf(join(c.data, "logins"), name);
          process.stdout.write(`changed the password of officer ${name} (logged out)\n`);
        } else if (role === "manager") process.stdout.write(`added office manager ${name}\n`);
        else process.stdout.write(`added officer ${name}\n`);
        return 0;
      }
    }
  } catch (e) {
    return fail(/** @type {Error} */ (e).message);
  }
}

/** What user list says of the officers it cannot know. */
export const listNote =
  "officers who sign in with the office directory or the sign-on proxy are not listed (the directory holds them)";

/** @param {string} message */
function fail(message) {
  say(message);
  return 1;
}
