// The options table is the one place the options and their defaults are
// written: --help shows each option with the table's default, the parser
// takes the same default as the option given with it, and the man page
// documents every option with the same default.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { optionTable, parseArguments } from "../server/options.js";
import * as h from "./harness.js";

const help = h.runCli(["--help"]).stdout;
// Each option's block of --help: its line and the lines under it.
/** @type {Map<string, string>} */
const helpBlocks = new Map();
for (const block of help.split(/\n(?=  --)/)) {
  const name = /^ {2}(--[a-z-]+)/.exec(block)?.[1];
  if (name) helpBlocks.set(name, block.split("\n\n")[0]?.replace(/\s+/g, " ") ?? "");
}

test("--help shows every option of the table, with the table's value and default", () => {
  assert.deepEqual(
    [...helpBlocks.keys()],
    optionTable.map((row) => row.name),
  );
  for (const row of optionTable) {
    const block = /** @type {string} */ (helpBlocks.get(row.name));
    assert.ok(block.startsWith(` ${row.name}${row.value ? ` ${row.value}` : ""} `), block);
    assert.equal(/\(default ([^)]+)\)/.exec(block)?.[1], row.default, block);
  }
});

test("no option given is the same as each given with the table's default", () => {
  const withDefaults = optionTable.flatMap((row) =>
    row.default === undefined ? [] : [row.name, row.default],
  );
  assert.deepEqual(parseArguments(["--data", "d"]), parseArguments(["--data", "d", ...withDefaults]));
  // And a default is what it says: an option given otherwise is another setting.
  assert.notDeepEqual(parseArguments(["--data", "d"]), parseArguments(["--data", "d", "--grace", "11m"]));
});

test("the man page documents every option, with the table's default", () => {
  const man = readFileSync(new URL("../../doc/kavorin-web.1", import.meta.url), "utf8");
  // Each option's paragraph: from its .TP line to the next; its first line names it.
  const paragraphs = man.split(/\n\.TP\n/).map((p) => p.replace(/\\-/g, "-").split("\n"));
  for (const row of optionTable) {
    const named = new RegExp(`^\\.BI? .*${row.name}(?![a-z-])`);
    const paragraph = paragraphs.find((p) => named.test(p[0] ?? ""))?.join(" ");
    assert.ok(paragraph, `${row.name} is not in kavorin-web(1)`);
    const said = /default:? ([^\s;,()]+?)\.?(?=[\s;,)]|$)/.exec(paragraph)?.[1];
    assert.equal(said, row.default, `${row.name}: ${paragraph}`);
  }
});
