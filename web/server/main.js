// What kavorin-web does with its command line: help, version, the user
// subcommands, or the server.

import { parseArguments, usage, version, UsageError } from "./options.js";
import { say } from "./say.js";

/**
 * @param {string[]} args
 * @returns {Promise<number>} the exit status
 */
export async function main(args) {
  let command;
  try {
    command = parseArguments(args);
  } catch (e) {
    if (!(e instanceof UsageError)) throw e;
    say(e.message);
    process.stderr.write("Try 'kavorin-web --help' for more information.\n");
    return 2;
  }
  switch (command.command) {
    case "help":
      process.stdout.write(usage);
      return 0;
    case "version":
      process.stdout.write(`kavorin-web ${version()}\n`);
      return 0;
    case "user": {
      const { runUserCommand } = await import("./user_command.js");
      return runUserCommand(command);
    }
    case "serve": {
      const { serve } = await import("./serve.js");
      return serve(command.settings);
    }
  }
}
