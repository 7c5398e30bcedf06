// What kavorin-web tells the person who started it: one line on standard
// error. (The server's events, for the office's log, go through log.js.)

/** @param {string} message */
export function say(message) {
  process.stderr.write(`kavorin-web: ${message}\n`);
}
