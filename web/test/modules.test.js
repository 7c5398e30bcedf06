// The server's and the page's modules import one another without a circle
// (a module in a circle may run before what it imports is there). Only the
// imports that run count: those in JSDoc comments are types. And the map of
// web/ in doc/HACKING.md names every one of them, for the next engineer.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = fileURLToPath(new URL("..", import.meta.url));

/** The modules of a folder of web/ and what each imports at run time. @param {string} folder */
function importsIn(folder) {
  /** @type {Map<string, string[]>} */
  const graph = new Map();
  for (const name of readdirSync(join(webDir, folder)).filter((n) => n.endsWith(".js"))) {
    const file = join(webDir, folder, name);
    const code = readFileSync(file, "utf8")
      .replace(/\/\*[\s\S]*?\*\//g, "")
      .replace(/^\s*\/\/.*$/gm, "");
    const targets = [...code.matchAll(/(?:\bfrom\s*|\bimport\s*\(\s*|^\s*import\s+)"(\.[^"]+)"/gm)].map((m) =>
      resolve(dirname(file), /** @type {string} */ (m[1])),
    );
    graph.set(file, targets);
  }
  return graph;
}

/** A circle of imports, if there is one. @param {Map<string, string[]>} graph @returns {string[] | undefined} */
function circle(graph) {
  /** @type {Map<string, "open" | "done">} */
  const state = new Map();
  /** @type {string[]} */
  const path = [];
  /** @param {string} file @returns {string[] | undefined} */
  const visit = (file) => {
    if (state.get(file) === "done") return undefined;
    if (state.get(file) === "open") return [...path.slice(path.indexOf(file)), file];
    state.set(file, "open");
    path.push(file);
    for (const next of graph.get(file) ?? []) {
      const found = visit(next);
      if (found) return found;
    }
    path.pop();
    state.set(file, "done");
    return undefined;
  };
  for (const file of graph.keys()) {
    const found = visit(file);
    if (found) return found;
  }
  return undefined;
}

for (const folder of ["server", "page"])
  test(`web/${folder}: no module imports itself through others`, () => {
    const graph = importsIn(folder);
    assert.ok(graph.size > 5, `the modules of ${folder} were found`);
    assert.ok(
      [...graph.values()].some((targets) => targets.length > 0),
      "their imports were found",
    );
    const found = circle(graph);
    assert.equal(found, undefined, `a circle: ${found?.map((f) => f.slice(webDir.length)).join(" -> ")}`);
  });

test("the scan finds a circle where there is one", () => {
  assert.deepEqual(
    circle(
      new Map([
        ["a", ["b"]],
        ["b", ["c"]],
        ["c", ["a"]],
      ]),
    ),
    ["a", "b", "c", "a"],
  );
});

test("doc/HACKING.md's map of web/ names every module of the server and the page", () => {
  const hacking = readFileSync(join(webDir, "..", "doc", "HACKING.md"), "utf8");
  const map = hacking.slice(hacking.indexOf("## The web gateway (web/)"));
  const rows = map.split("\n").filter((line) => line.startsWith("| `"));
  assert.ok(rows.length > 5, "the map's rows were found");
  const named = new Set(rows.flatMap((row) => [...row.matchAll(/`([^`]+)`/g)].map((m) => m[1])));
  for (const folder of ["server", "page"]) {
    const files = readdirSync(join(webDir, folder)).filter((n) => /\.(js|html|css)$/.test(n));
    const missing = files.filter((n) => !named.has(n) && !named.has(`${folder}/${n}`));
    assert.deepEqual(missing, [], `web/${folder} modules the map does not name`);
  }
});
