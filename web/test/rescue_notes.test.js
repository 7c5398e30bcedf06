// The notes behind the rescue names, without a program: what a session's
// note may say (only a rescue file's name, and only a file, never a link);
// the notes a killed server left, taken once and never one of a session
// still running; the officer's kept list (told once, in order, an older
// server's one-name note too, kept in memory where DIR/kept cannot be
// written); and the client's name read from the main screen only.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { chmod, mkdir, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { takeRescueNote, notesLeftBehind, KeptNotes, rescueNotePath } from "../server/rescue_notes.js";
import { clientOnScreen } from "../server/client_name.js";
import * as h from "./harness.js";

/** @type {string} */ let dir;
const realWrite = process.stderr.write.bind(process.stderr);
before(async () => {
  dir = await h.tempFolder("notes");
  // The log lines of refused notes stay out of the test's output.
  process.stderr.write = /** @type {any} */ (() => true);
});
after(async () => {
  process.stderr.write = realWrite;
  await rm(dir, { recursive: true, force: true });
});

describe("a session's note", () => {
  // what the program left at the note's path, what the session names
  const cases = [
    { note: "kavorin.save.kvr\n", named: "kavorin.save" },
    { note: "kavorin.save.2.kvr\n", named: "kavorin.save.2" },
    { note: "kavorin.save.1234.kvr", named: "kavorin.save.1234" },
    { note: "KAVORIN.SAVE.3.KVR\n", named: "KAVORIN.SAVE.3" },
    { note: "kavorin.save.0.kvr\n", named: undefined },
    { note: "kavorin.save.02.kvr\n", named: undefined },
    { note: "Smith.kvr\n", named: undefined },
    { note: "../kavorin.save.kvr\n", named: undefined },
    { note: "kavorin.save\n", named: undefined },
    { note: "", named: undefined },
    { note: undefined, named: undefined },
    { link: "kavorin.save.kvr\n", named: undefined },
  ];
  for (const [i, c] of cases.entries())
    test(`${c.link !== undefined ? "a link to " : ""}${JSON.stringify(c.note ?? c.link ?? "none")} names ${c.named ?? "nothing"}`, async () => {
      const path = join(dir, `note-${i}`);
      if (c.note !== undefined) await writeFile(path, c.note);
      if (c.link !== undefined) {
        await writeFile(`${path}.target`, c.link);
        await symlink(`${path}.target`, path);
      }
      assert.equal(await takeRescueNote(path), c.named);
      assert.equal(existsSync(path), false, "taken");
      assert.equal(await takeRescueNote(path), undefined, "once");
    });
});

test("notes left behind: those of sessions not running, taken once, in the order written", async () => {
  const home = join(dir, "left");
  await mkdir(join(home, "prints"), { recursive: true });
  for (const [id, name] of [
    ["gone-b", "kavorin.save.10.kvr"],
    ["gone-a", "kavorin.save.kvr"],
    ["gone-c", "kavorin.save.2.kvr"],
    ["running", "kavorin.save.1.kvr"],
  ])
    await writeFile(rescueNotePath(home, /** @type {string} */ (id)), `${name}\n`);
  await writeFile(join(home, "prints", "kavorin-2026-01-01-000000.pdf"), "%PDF");
  const left = await notesLeftBehind("ann", home, (id) => id === "running");
  assert.deepEqual(
    left.map((k) => k.name),
    ["kavorin.save", "kavorin.save.2", "kavorin.save.10"],
  );
  assert.deepEqual(await notesLeftBehind("ann", home, () => false), [
    { name: "kavorin.save.1", how: "hang-up" },
  ]);
  assert.deepEqual(await readdir(join(home, "prints")), ["kavorin-2026-01-01-000000.pdf"]);
});

test("the kept list: every rescue since the last session, told once, an older server's note too", async () => {
  const kept = join(dir, "kept");
  const home = join(dir, "home-ben");
  await mkdir(join(home, "prints"), { recursive: true });
  await mkdir(kept, { mode: 0o700 });
  // As a server before this one wrote it: one name, no line end.
  await writeFile(join(kept, "ben"), "kavorin.save");
  const notes = new KeptNotes(kept);
  await Promise.all([
    notes.add("ben", { name: "kavorin.save.1", client: "ANN", how: "idle" }),
    notes.add("ben", { name: "kavorin.save.2", client: "BEN", how: "quit" }),
    notes.add("cy", { name: "kavorin.save", how: "logout" }),
  ]);
  await writeFile(rescueNotePath(home, "killed"), "kavorin.save.3.kvr\n");
  assert.deepEqual(await notes.take("ben", home, () => false), [
    { name: "kavorin.save.3", how: "hang-up" },
    { name: "kavorin.save" },
    { name: "kavorin.save.1", client: "ANN", how: "idle" },
    { name: "kavorin.save.2", client: "BEN", how: "quit" },
  ]);
  assert.deepEqual(await notes.take("ben", home, () => false), []);
  assert.deepEqual(await readdir(kept), ["cy"]);
});

test(
  "a kept list that cannot be written is told from memory",
  { skip: process.getuid?.() === 0 ? "root writes anywhere" : false },
  async () => {
    const kept = join(dir, "kept-read-only");
    await mkdir(kept, { mode: 0o700 });
    await chmod(kept, 0o500);
    try {
      const notes = new KeptNotes(kept);
      await notes.add("dee", { name: "kavorin.save.4", client: "DEE", how: "hang-up" });
      assert.deepEqual(await notes.take("dee", join(dir, "nowhere"), () => false), [
        { name: "kavorin.save.4", client: "DEE", how: "hang-up" },
      ]);
      assert.deepEqual(await notes.take("dee", join(dir, "nowhere"), () => false), []);
    } finally {
      await chmod(kept, 0o700);
    }
  },
);

describe("the client's name on the screen", () => {
  const blank = " ".repeat(80);
  /** The main screen's rows that matter, as the program draws them. @param {string} name @param {string} prompt */
  const main = (name, prompt) => {
    const rows = Array.from({ length: 25 }, () => blank);
    rows[0] = `${" ".repeat(29)}      I  KAVORIN      `.padEnd(80);
    rows[17] = ` ◄8► Name(s): ${name}`.padEnd(80);
    rows[22] = prompt.padEnd(80);
    return rows;
  };
  const selection = `${" ".repeat(29)}Your Selection Please`;
  // the rows, the name read (undefined: the screen does not show it now)
  const cases = [
    { what: "the main screen", rows: main("SMITH, JOHN", selection), client: "SMITH, JOHN" },
    { what: "a name of 30 characters", rows: main("A".repeat(30), selection), client: "A".repeat(30) },
    { what: "a worksheet without a name", rows: main("", selection), client: "" },
    {
      what: "the name being typed",
      rows: main("SMI", `${" ".repeat(19)}Enter Client's Name`),
      client: undefined,
    },
    {
      what: "a form over row 18",
      rows: main("SMITH", selection).map((r, y) => (y === 17 ? `${r.slice(0, 5)}║ Taxes ...`.padEnd(80) : r)),
      client: undefined,
    },
    { what: "the start screen", rows: Array.from({ length: 25 }, () => blank), client: undefined },
  ];
  for (const c of cases)
    test(`${c.what}: ${c.client === undefined ? "nothing" : JSON.stringify(c.client)}`, () => {
      assert.equal(
        clientOnScreen((y) => c.rows[y] ?? ""),
        c.client,
      );
    });
});
