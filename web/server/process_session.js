// The processes of one pseudo-terminal's session, found through /proc: the
// program inside bubblewrap has a process id of its own namespace, but it
// stays in the session that node-pty made for the terminal.

import { readdirSync, readFileSync } from "node:fs";

/**
 * @param {number} sessionId the session leader's process id
 * @returns {number[]} the processes of that session
 */
export function sessionMembers(sessionId) {
  /** @type {number[]} */
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "latin1");
    } catch {
      continue; // gone meanwhile
    }
    // pid (comm) state ppid pgrp session ...; comm may hold spaces and ")".
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(fields[3]) === sessionId) members.push(Number(entry));
  }
  return members;
}

/** @param {number} pid @param {NodeJS.Signals} signal */
export function signal(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // ended meanwhile
  }
}
