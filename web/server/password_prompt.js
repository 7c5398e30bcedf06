// The password of "user add" and "user passwd": asked twice on the terminal
// without echo, or read as one line of standard input (--password-stdin).

import { openSync } from "node:fs";
import { ReadStream, WriteStream } from "node:tty";

/** @returns {Promise<string>} standard input up to its first line end */
export function readPasswordLine() {
  return new Promise((resolve, reject) => {
    let text = "";
    process.stdin.setEncoding("utf8");
    /** @param {string} chunk */
    const onData = (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) finish(text.slice(0, end));
    };
    const finish = (/** @type {string} */ line) => {
      process.stdin.off("data", onData);
      process.stdin.pause();
      resolve(line.replace(/\r$/, ""));
    };
    process.stdin.on("data", onData);
    process.stdin.once("end", () => finish(text));
    process.stdin.once("error", reject);
  });
}

/**
 * One line typed on the controlling terminal, not shown.
 * @param {ReadStream} input @param {WriteStream} output @param {string} prompt
 * @returns {Promise<string>}
 */
function askHidden(input, output, prompt) {
  return new Promise((resolve, reject) => {
    output.write(prompt);
    input.setRawMode(true);
    input.setEncoding("utf8");
    let text = "";
    /** @param {string} chunk */
    const onData = (chunk) => {
      for (const ch of chunk) {
        if (ch === "\r" || ch === "\n") return done(null);
        if (ch === "\x03" || ch === "\x04") return done(new Error("no password given"));
        if (ch === "\x7f" || ch === "\b") text = [...text].slice(0, -1).join("");
        else if (ch >= " ") text += ch;
      }
    };
    const done = (/** @type {Error | null} */ err) => {
      input.off("data", onData);
      input.setRawMode(false);
      input.pause();
      output.write("\n");
      err ? reject(err) : resolve(text);
    };
    input.on("data", onData);
    input.resume();
  });
}

/** @returns {Promise<string>} the password, typed the same twice */
export async function askPasswordTwice() {
  let fd;
  try {
    fd = openSync("/dev/tty", "r+");
  } catch {
    throw new Error("no terminal to ask the password on: give it with --password-stdin");
  }
  const input = new ReadStream(fd);
  const output = new WriteStream(fd);
  try {
    const first = await askHidden(input, output, "Password: ");
    const second = await askHidden(input, output, "Password again: ");
    if (first !== second) throw new Error("the two passwords differ; nothing was changed");
    return first;
  } finally {
    input.destroy();
  }
}
