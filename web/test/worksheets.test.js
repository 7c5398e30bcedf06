// The officer's worksheets as the server keeps them, against the real
// program in its bubblewrap confinement: the list and its figures, the
// uploads and what each leaves on the disk, the downloads, removed
// worksheets and their restore, the change watch, and the office's view.

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, readFile, readdir, rename, rm, symlink, utimes, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";
import { sandboxProblem } from "../server/sandbox.js";
import { Worksheets, WorksheetError, sweepOffice, scheduleSweeps, csvRecords } from "../server/worksheets.js";

const skip = (await sandboxProblem({ program: h.kavorin, home: tmpdir() })) ?? false;
const pdfSkip =
  skip ||
  (!existsSync(join(h.kavorin, "..", "lib/kavorin/pdf.so"))
    ? "the program was built without its PDF printer (cairo)"
    : !h.commandExists("pdfinfo")
      ? "no pdfinfo (poppler-utils)"
      : false);
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));
const officeSettings = '0,0,28,36,""\r\n';

/** @type {string[]} */
const folders = [];
after(async () => {
  for (const f of folders) await rm(f, { recursive: true, force: true });
});

const worksheets = new Worksheets({ program: h.kavorin });

/**
 * A fresh data folder with alice's folder, DATA/home/alice: Smith.kvr (Anna
 * Müller) and the office's limits.
 */
async function folder() {
  const dir = await h.tempFolder("worksheets");
  folders.push(dir);
  const home = join(dir, "home", "alice");
  await mkdir(home, { recursive: true });
  await copyFile(fixture, join(home, "Smith.kvr"));
  await writeFile(join(home, "kavorin.ini"), officeSettings);
  return home;
}

/**
 * The program itself, run directly in DIR.
 * @param {string} dir @param {string[]} args
 */
function program(dir, args) {
  const r = spawnSync(h.kavorin, args, { cwd: dir });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

/** Smith's JSON with another client's name. @param {string} client */
function jsonFor(client) {
  const json = JSON.parse(execFileSync(h.kavorin, ["--export", fixture]).toString());
  json.name = client;
  return Buffer.from(JSON.stringify(json));
}

/** A worksheet file of that client, as the program writes it. @param {string} client */
async function kvrFor(client) {
  const dir = await h.tempFolder("kvr");
  folders.push(dir);
  await writeFile(join(dir, "in.json"), jsonFor(client));
  const r = program(dir, ["--import", "in.json", "--output", "out"]);
  assert.equal(r.status, 0, r.stderr);
  return readFile(join(dir, "out.kvr"));
}

/**
 * What is on the disk: each entry of the folder (but kavorin.ini) with the
 * client the program reads from it, and the removed worksheets likewise.
 * Nothing may be left in the work folder.
 * @param {string} home
 */
async function onDisk(home) {
  /** @param {string} dir @param {string} file */
  const client = (dir, file) => {
    const r = program(dir, ["--export", "--", file]);
    return r.status === 0 ? JSON.parse(r.stdout.toString()).name : "unreadable";
  };
  const files = (await readdir(home)).filter((n) => ![".kavorin-web", "removed", "kavorin.ini"].includes(n));
  const removed = [];
  for (const id of await readdir(join(home, "removed")).catch(() => []))
    for (const file of await readdir(join(home, "removed", id)))
      removed.push(`${file} ${client(join(home, "removed", id), file)}`);
  assert.deepEqual(await readdir(join(home, ".kavorin-web")).catch(() => []), [], "the work folder is empty");
  return {
    files: files.sort().map((f) => `${f} ${client(home, f)}`),
    removed: removed.sort(),
  };
}

describe("the list", { skip }, () => {
  test("each worksheet with the figures the program works out, the last saved first", async () => {
    const home = await folder();
    await writeFile(join(home, "Jones.kvr"), await kvrFor("Bob Jones"));
    await writeFile(join(home, "Broken.kvr"), "12,34\r\n");
    await mkdir(join(home, "Folder.kvr"));
    await writeFile(join(home, "notes.txt"), "not a worksheet");
    const saved = { "Smith.kvr": "2024-03-01T10:00:00Z", "Jones.kvr": "2024-05-01T10:00:00Z" };
    for (const [file, when] of Object.entries(saved))
      await utimes(join(home, file), new Date(when), new Date(when));
    const list = await worksheets.list(home);
    assert.deepEqual(
      list.map((w) => w.file),
      ["Broken.kvr", "Jones.kvr", "Smith.kvr"],
    );
    const smith = list.find((w) => w.name === "Smith");
    const derived = JSON.parse(program(home, ["--export", "Smith"]).stdout.toString()).derived;
    assert.deepEqual(smith, {
      name: "Smith",
      file: "Smith.kvr",
      client: "Anna Müller",
      loanAmount: derived.loan_amount,
      salePrice: derived.sale_price,
      mortgageRatio: derived.mortgage_ratio,
      totalRatio: derived.total_ratio,
      mortgageRatioOver: true,
      totalRatioOver: true,
      savedAt: Date.parse(saved["Smith.kvr"]),
      size: 257,
    });
    assert.equal(list.find((w) => w.name === "Jones")?.client, "Bob Jones");
    // The damaged one is listed with the program's own word on it.
    assert.match(
      list.find((w) => w.name === "Broken")?.problem ?? "",
      /^kavorin: Broken\.kvr: it ends before/,
    );
  });

  test("names as the program reads them: an old PC's bytes, control characters", async () => {
    const home = await folder();
    await rm(join(home, "Smith.kvr"));
    // Müller.kvr named on an old PC: ü is the byte 0x81, not UTF-8.
    const oldName = Buffer.concat([Buffer.from("M"), Buffer.from([0x81]), Buffer.from("ller.kvr")]);
    await copyFile(fixture, Buffer.concat([Buffer.from(`${home}/`), oldName]));
    await writeFile(join(home, "Bell\x07.kvr"), "1,2");
    const list = await worksheets.list(home);
    assert.deepEqual(list.map((w) => [w.name, w.client]).sort(), [
      ["Bell\x07", ""],
      ["Müller", "Anna Müller"],
    ]);
    assert.match(
      list.find((w) => w.name === "Bell\x07")?.problem ?? "",
      /^kavorin: Bell\\x07\.kvr: it ends before/,
    );
    // Ü and ü are one letter to the program.
    assert.deepEqual((await worksheets.download(home, "MÜLLER", "kvr")).body, await readFile(fixture));
  });

  test("kept by each file: a changed worksheet or changed limits are read again", async () => {
    const home = await folder();
    await writeFile(join(home, "Jones.kvr"), await kvrFor("Bob Jones"));
    const first = await worksheets.list(home);
    assert.equal(first.find((w) => w.name === "Jones")?.client, "Bob Jones");
    // The same size and name, another client, put in place as the program
    // saves: a new file renamed over the old one.
    await writeFile(join(home, ".new"), await kvrFor("Bob Jonas"));
    await rename(join(home, ".new"), join(home, "Jones.kvr"));
    let list = await worksheets.list(home);
    assert.equal(list.find((w) => w.name === "Jones")?.client, "Bob Jonas");
    assert.equal(list.find((w) => w.name === "Smith")?.totalRatioOver, true);
    // Limits high enough that no ratio is over them.
    await writeFile(join(home, "kavorin.ini"), '0,0,90,90,""\r\n');
    list = await worksheets.list(home);
    assert.deepEqual(list.map((w) => [w.name, w.mortgageRatioOver, w.totalRatioOver]).sort(), [
      ["Jones", false, false],
      ["Smith", false, false],
    ]);
    await rm(join(home, "Jones.kvr"));
    assert.deepEqual(
      (await worksheets.list(home)).map((w) => w.name),
      ["Smith"],
    );
  });

  test("a folder not made yet has no worksheets", async () => {
    assert.deepEqual(await worksheets.list(join(await folder(), "none")), []);
  });
});

describe("uploads", { skip }, () => {
  /** @type {Buffer} */ let smith;
  /** @type {Buffer} */ let jones;
  before(async () => {
    smith = await readFile(fixture);
    jones = await kvrFor("Bob Jones");
  });

  const unchanged = { files: ["Smith.kvr Anna Müller"], removed: [] };
  /**
   * @type {{what: string, fileName: string, bytes: () => Buffer, answer?: "keep both" | "replace",
   *   result: {file: string} | {kind: string, message: RegExp}, disk: {files: string[], removed: string[]}}[]}
   */
  const cases = [
    {
      what: "a valid .kvr",
      fileName: "Jones.kvr",
      bytes: () => jones,
      result: { file: "Jones.kvr" },
      disk: { files: ["Jones.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "a damaged .kvr",
      fileName: "Broken.kvr",
      bytes: () => smith.subarray(0, 100),
      result: { kind: "refused", message: /^kavorin: Broken\.kvr: it ends before the worksheet is complete/ },
      disk: unchanged,
    },
    {
      what: "a .kvr of 2 MB",
      fileName: "Big.kvr",
      bytes: () => Buffer.alloc(2 * 1024 * 1024, "1,"),
      result: { kind: "too large", message: /larger than any worksheet the program writes/ },
      disk: unchanged,
    },
    {
      what: "a valid JSON export",
      fileName: "Jones.json",
      bytes: () => jsonFor("Bob Jones"),
      result: { file: "Jones.kvr" },
      disk: { files: ["Jones.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "a JSON export whose name ends in .kvr",
      fileName: "Jones.kvr.json",
      bytes: () => jsonFor("Bob Jones"),
      result: { file: "Jones.kvr.kvr" },
      disk: { files: ["Jones.kvr.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "an invalid JSON",
      fileName: "Jones.json",
      bytes: () => Buffer.from('{"name": 1}'),
      result: {
        kind: "refused",
        message: /^kavorin: Jones\.json: key "name": a text in double quotes is needed/,
      },
      disk: unchanged,
    },
    {
      what: "a JSON nested 150,000 deep",
      fileName: "Deep.json",
      bytes: () => Buffer.from('{"a":'.repeat(150_000) + "1" + "}".repeat(150_000)),
      result: { kind: "refused", message: /^kavorin: Deep\.json: .*nested deeper than in a worksheet/ },
      disk: unchanged,
    },
    {
      what: "a JSON over 1 MiB",
      fileName: "Huge.json",
      bytes: () => Buffer.alloc(1024 * 1024 + 1, " "),
      result: { kind: "too large", message: /holds more than 1 MiB/ },
      disk: unchanged,
    },
    {
      what: "a name with ../",
      fileName: "../Jones.kvr",
      bytes: () => jones,
      result: { kind: "bad name", message: /cannot hold "\/"; a worksheet name is/ },
      disk: unchanged,
    },
    {
      what: "a name the file menu takes as Quit",
      fileName: "q.kvr",
      bytes: () => jones,
      result: { kind: "bad name", message: /Q alone/ },
      disk: unchanged,
    },
    {
      what: "a name outside the IBM PC character set",
      fileName: "Jon€s.kvr",
      bytes: () => jones,
      result: { kind: "bad name", message: /"€" is not in the IBM PC character set/ },
      disk: unchanged,
    },
    {
      what: "neither a worksheet nor a JSON export",
      fileName: "Jones.txt",
      bytes: () => jones,
      result: { kind: "bad name", message: /a worksheet \(\.kvr\) or its JSON export \(\.json\)/ },
      disk: unchanged,
    },
    {
      what: "a name taken in another case, no answer",
      fileName: "SMITH.kvr",
      bytes: () => jones,
      result: { kind: "taken", message: /"SMITH": a worksheet of that name is there/ },
      disk: unchanged,
    },
    {
      what: "a name taken in another case, keep both",
      fileName: "SMITH.kvr",
      bytes: () => jones,
      answer: "keep both",
      result: { file: "SMITH-2.kvr" },
      disk: { files: ["SMITH-2.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "a name taken in another case, replace",
      fileName: "SMITH.kvr",
      bytes: () => jones,
      answer: "replace",
      // The spelling that is there stays, as the program's save keeps it.
      result: { file: "Smith.kvr" },
      disk: { files: ["Smith.kvr Bob Jones"], removed: ["Smith.kvr Anna Müller"] },
    },
    {
      what: "a JSON export over a taken name, replace",
      fileName: "smith.json",
      bytes: () => jsonFor("Bob Jones"),
      answer: "replace",
      result: { file: "Smith.kvr" },
      disk: { files: ["Smith.kvr Bob Jones"], removed: ["Smith.kvr Anna Müller"] },
    },
  ];

  for (const c of cases)
    test(`${c.what}: ${"file" in c.result ? `kept as ${c.result.file}` : c.result.kind}`, async () => {
      const home = await folder();
      const outside = await readdir(join(home, ".."));
      /** @type {unknown} */
      let outcome;
      try {
        outcome = await worksheets.upload(home, { fileName: c.fileName, bytes: c.bytes(), answer: c.answer });
      } catch (e) {
        outcome = e;
      }
      if ("file" in c.result) {
        assert.ok(!(outcome instanceof Error), String(outcome));
        assert.equal(/** @type {{file: string}} */ (outcome).file, c.result.file);
        // A .kvr is kept byte for byte.
        if (c.fileName.endsWith(".kvr"))
          assert.deepEqual(await readFile(join(home, c.result.file)), c.bytes());
      } else {
        assert.ok(outcome instanceof WorksheetError, String(outcome));
        assert.equal(outcome.kind, c.result.kind);
        assert.match(outcome.message, c.result.message);
        assert.doesNotMatch(outcome.message, new RegExp(home.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
      }
      assert.deepEqual(await onDisk(home), c.disk);
      assert.deepEqual(await readdir(join(home, "..")), outside, "nothing beside the folder");
    });

  test("a taken name is answered with the files that hold it and the next free name", async () => {
    const home = await folder();
    await writeFile(join(home, "smith-2.kvr"), jones);
    await assert.rejects(worksheets.upload(home, { fileName: "Smith.kvr", bytes: jones }), (e) => {
      assert.ok(e instanceof WorksheetError);
      assert.deepEqual(e.more, { name: "Smith", taken: ["Smith.kvr"], freeName: "Smith-3" });
      return true;
    });
    const kept = await worksheets.upload(home, { fileName: "Smith.kvr", bytes: jones, answer: "keep both" });
    assert.equal(kept.file, "Smith-3.kvr");
  });

  test("an upload is listed at once with its figures", async () => {
    const home = await folder();
    assert.deepEqual(
      (await worksheets.list(home)).map((w) => w.name),
      ["Smith"],
    );
    await worksheets.upload(home, { fileName: "Jones.json", bytes: jsonFor("Bob Jones") });
    const jonesItem = (await worksheets.list(home)).find((w) => w.name === "Jones");
    assert.equal(jonesItem?.client, "Bob Jones");
  });
});

describe("downloads", { skip }, () => {
  /** @type {string} */ let home;
  before(async () => {
    home = await folder();
    await writeFile(join(home, "Jones.kvr"), await kvrFor("Bob Jones"));
  });

  test("the .kvr is the file byte for byte; the JSON is the program's export of it", async () => {
    const kvr = await worksheets.download(home, "Smith", "kvr");
    assert.equal(kvr.fileName, "Smith.kvr");
    assert.deepEqual(kvr.body, await readFile(join(home, "Smith.kvr")));
    const json = await worksheets.download(home, "smith", "json");
    assert.equal(json.fileName, "Smith.json");
    assert.equal(json.type, "application/json");
    assert.deepEqual(json.body, program(home, ["--export", "Smith.kvr"]).stdout);
  });

  test("the PDF has the three pages with the client's name", { skip: pdfSkip }, async () => {
    const pdf = await worksheets.download(home, "Smith", "pdf");
    assert.equal(pdf.fileName, "Smith.pdf");
    const dir = await h.tempFolder("pdf");
    folders.push(dir);
    await writeFile(join(dir, "Smith.pdf"), pdf.body);
    assert.match(execFileSync("pdfinfo", [join(dir, "Smith.pdf")]).toString(), /^Pages:\s+3$/m);
    assert.match(execFileSync("pdftotext", [join(dir, "Smith.pdf"), "-"]).toString(), /Anna Müller/);
    assert.deepEqual(await readdir(join(home, ".kavorin-web")), []);
  });

  test("the CSV has the program's header and a row per worksheet, all or those chosen", async () => {
    const all = await worksheets.csv(home);
    assert.deepEqual(
      all.body,
      program(home, ["--export", "--format", "csv", "Jones.kvr", "Smith.kvr"]).stdout,
    );
    const rows = csvRecords(all.body.toString());
    assert.deepEqual(
      rows.map((r) => [r.fields[0], r.fields[1]]),
      [
        ["file", "name"],
        ["Jones.kvr", "Bob Jones"],
        ["Smith.kvr", "Anna Müller"],
      ],
    );
    const chosen = await worksheets.csv(home, ["Smith"]);
    assert.deepEqual(
      csvRecords(chosen.body.toString()).map((r) => r.fields[0]),
      ["file", "Smith.kvr"],
    );
  });

  test("a damaged worksheet is left out of the CSV and named", async () => {
    const dir = await folder();
    await writeFile(join(dir, "Broken.kvr"), "1,2");
    const csv = await worksheets.csv(dir);
    assert.deepEqual(
      csvRecords(csv.body.toString()).map((r) => r.fields[0]),
      ["file", "Smith.kvr"],
    );
    assert.deepEqual(
      csv.problems.map((p) => p.name),
      ["Broken"],
    );
    assert.match(csv.problems[0]?.problem ?? "", /^kavorin: Broken\.kvr: it ends before/);
  });

  test("only a worksheet of the folder's listing is found, never what a link points to", async () => {
    const dir = await folder();
    const theirs = join(dir, "..", "bob", "Theirs.kvr");
    await mkdir(join(dir, "..", "bob"));
    await copyFile(fixture, theirs);
    await symlink(theirs, join(dir, "Link.kvr"));
    assert.deepEqual(
      (await worksheets.list(dir)).map((w) => w.name),
      ["Smith"],
    );
    for (const name of ["Nobody", "../bob/Theirs", "/etc/passwd", "Smith.kvr", "", "kavorin.ini", "Link"])
      for (const kind of /** @type {const} */ (["kvr", "json", "pdf"]))
        await assert.rejects(
          worksheets.download(dir, name, kind),
          (e) => e instanceof WorksheetError && e.kind === "not found",
          `${kind} of ${name}`,
        );
    await assert.rejects(
      worksheets.csv(dir, ["Smith", "../bob/Theirs"]),
      (e) => e instanceof WorksheetError && e.kind === "not found",
    );
  });
});

describe("a worksheet to open", { skip }, () => {
  test("the file as the folder's listing has it, in any case; a name ending in .kvr is its own", async () => {
    const home = await folder();
    await copyFile(fixture, join(home, "Jones.kvr"));
    await copyFile(fixture, join(home, "Jones.kvr.kvr"));
    assert.equal(await worksheets.fileOf(home, "smith"), "Smith.kvr");
    // The program given "Jones.kvr" would open Jones.kvr: the whole file name is given.
    assert.equal(await worksheets.fileOf(home, "Jones.kvr"), "Jones.kvr.kvr");
    assert.equal(await worksheets.fileOf(home, "Jones"), "Jones.kvr");
    for (const name of ["../alice/Smith", "Smith.kvr.kvr", "", "kavorin"])
      await assert.rejects(
        worksheets.fileOf(home, name),
        (e) => e instanceof WorksheetError && e.kind === "not found",
        name,
      );
  });
});

describe("removed worksheets", { skip }, () => {
  test("a removed worksheet leaves what the program opens and comes back whole", async () => {
    const home = await folder();
    const bytes = await readFile(join(home, "Smith.kvr"));
    const removed = await worksheets.remove(home, "Smith");
    assert.equal(removed.name, "Smith");
    assert.ok(Math.abs(removed.removedAt - Date.now()) < 60_000);
    // The program no longer finds it, by any spelling.
    for (const name of ["Smith", "SMITH"]) assert.equal(program(home, ["--export", name]).status, 1);
    assert.deepEqual(await worksheets.list(home), []);
    assert.deepEqual(await worksheets.removed(home), [removed]);
    const back = await worksheets.restore(home, removed.id);
    assert.deepEqual(back, { name: "Smith", file: "Smith.kvr" });
    assert.equal(program(home, ["--export", "Smith"]).status, 0);
    assert.deepEqual(await readFile(join(home, "Smith.kvr")), bytes);
    assert.deepEqual(await worksheets.removed(home), []);
    assert.deepEqual(await readdir(join(home, "removed")), []);
  });

  test("a restore onto a taken name keeps both", async () => {
    const home = await folder();
    const removed = await worksheets.remove(home, "Smith");
    const jones = await kvrFor("Bob Jones");
    await worksheets.upload(home, { fileName: "smith.kvr", bytes: jones });
    const back = await worksheets.restore(home, removed.id);
    assert.deepEqual(back, { name: "Smith-2", file: "Smith-2.kvr" });
    assert.deepEqual(await onDisk(home), {
      files: ["Smith-2.kvr Anna Müller", "smith.kvr Bob Jones"],
      removed: [],
    });
  });

  test("the same name removed twice is kept twice; an unknown removal is not found", async () => {
    const home = await folder();
    const first = await worksheets.remove(home, "Smith");
    await copyFile(fixture, join(home, "Smith.kvr"));
    const second = await worksheets.remove(home, "Smith");
    assert.notEqual(first.id, second.id);
    assert.equal((await worksheets.removed(home)).length, 2);
    for (const id of ["nothing", "../home", "", `${first.id}/Smith.kvr`])
      await assert.rejects(
        worksheets.restore(home, id),
        (e) => e instanceof WorksheetError && e.kind === "not found",
      );
    await assert.rejects(
      worksheets.remove(home, "Smith"),
      (e) => e instanceof WorksheetError && e.kind === "not found",
    );
  });

  test("the sweep deletes those removed longer ago than the time kept (30 days)", async () => {
    const home = await folder();
    const removed = await worksheets.remove(home, "Smith");
    const day = 24 * 3600 * 1000;
    assert.equal(await worksheets.sweep(home, { now: removed.removedAt + 29 * day }), 0);
    assert.equal((await worksheets.removed(home)).length, 1);
    // Another officer's folder in the same office, swept with it.
    const other = join(home, "..", "bob");
    await mkdir(other, { recursive: true });
    await copyFile(fixture, join(other, "Bob.kvr"));
    const bobs = await worksheets.remove(other, "Bob");
    assert.equal(await worksheets.sweep(home, { now: removed.removedAt + 2 * day, keepMs: day }), 1);
    assert.deepEqual(await worksheets.removed(home), []);
    assert.equal(
      await sweepOffice(worksheets, join(home, "..", ".."), { now: bobs.removedAt + 31 * day }),
      1,
    );
    assert.deepEqual(await worksheets.removed(other), []);
  });
  test("the office is swept at once and then at every interval, until stopped", async (t) => {
    const home = await folder();
    const data = join(home, "..", "..");
    await worksheets.remove(home, "Smith");
    /** @type {number[]} */
    const swept = [];
    const sweeps = scheduleSweeps(worksheets, data, { keepMs: 0, everyMs: 200, swept: (n) => swept.push(n) });
    t.after(() => sweeps.stop());
    await sweeps.first;
    assert.deepEqual(swept, [1]);
    await copyFile(fixture, join(home, "Again.kvr"));
    await worksheets.remove(home, "Again");
    await h.waitFor("the next sweep", () => swept.includes(1) && swept.lastIndexOf(1) > 0, 10_000);
    assert.deepEqual(await worksheets.removed(home), []);
    sweeps.stop();
    const count = swept.length;
    await h.sleep(600);
    assert.equal(swept.length, count);
  });
});

describe("changes", { skip }, () => {
  test(
    "a worksheet saved from the program's file menu is seen by the watch and listed with its figures",
    { skip: h.haveTmux ? false : "no tmux" },
    async (t) => {
      const home = await folder();
      await worksheets.list(home);
      let changes = 0;
      const watch = worksheets.watch(home, () => ++changes);
      const tmux = new h.TmuxProgram(home);
      t.after(() => {
        watch.close();
        tmux.stop();
      });
      tmux.start();
      await tmux.shows("Press ENTER to continue");
      tmux.keys("Enter");
      await tmux.shows("Main Screen");
      tmux.keys("Escape");
      await tmux.shows("Your Selection Please");
      tmux.line("8");
      await tmux.shows("Enter Client's Name");
      tmux.line("Dana Saved");
      await tmux.shows("Name(s): Dana Saved");
      tmux.line("f");
      await tmux.shows("Save File");
      tmux.line("s");
      await tmux.shows("Enter File Name");
      tmux.line("Saved");
      await h.waitFor("the change", () => changes > 0, 15_000);
      const saved = (await worksheets.list(home)).find((w) => w.name === "Saved");
      const derived = JSON.parse(program(home, ["--export", "Saved"]).stdout.toString()).derived;
      assert.deepEqual(
        [saved?.client, saved?.loanAmount, saved?.totalRatioOver],
        ["Dana Saved", derived.loan_amount, derived.total_ratio_alert],
      );
    },
  );

  test("new limits in kavorin.ini are a change of every worksheet's alerts", async (t) => {
    const home = await folder();
    assert.equal((await worksheets.list(home))[0]?.totalRatioOver, true);
    let changes = 0;
    const watch = worksheets.watch(home, () => ++changes);
    t.after(() => watch.close());
    await writeFile(join(home, "kavorin.ini"), '0,0,90,90,""\r\n');
    await h.waitFor("the change", () => changes > 0, 10_000);
    assert.equal((await worksheets.list(home))[0]?.totalRatioOver, false);
  });

  test("a folder made after the watch began (a new officer's): its first worksheet is a change", async (t) => {
    const home = join(await folder(), "..", "newcomer");
    let changes = 0;
    const watch = worksheets.watch(home, () => ++changes);
    t.after(() => watch.close());
    // The folder is looked at twice a second while it cannot be watched.
    await h.sleep(700);
    await mkdir(home);
    await copyFile(fixture, join(home, "First.kvr"));
    await h.waitFor("the change", () => changes > 0, 10_000);
  });

  test("uploads and removals are changes too; a closed watch hears nothing", async () => {
    const home = await folder();
    let changes = 0;
    const watch = worksheets.watch(home, () => ++changes);
    await worksheets.remove(home, "Smith");
    await h.waitFor("the change", () => changes > 0, 10_000);
    watch.close();
    const before = changes;
    await copyFile(fixture, join(home, "Again.kvr"));
    await h.sleep(500);
    assert.equal(changes, before);
  });
});

describe("the office's view", { skip }, () => {
  test("every officer's worksheets grouped by officer, and one CSV with an officer column", async () => {
    const home = await folder();
    const data = join(home, "..", "..");
    await mkdir(join(data, "home", "bob"), { recursive: true });
    await writeFile(join(data, "home", "alice", "Jones.kvr"), await kvrFor("Bob Jones"));
    await writeFile(join(data, "home", "bob", "Lee.kvr"), await kvrFor("Kim Lee, Jr"));
    const view = await worksheets.office(data, ["alice", "bob", "carol"]);
    assert.deepEqual(
      view.map((o) => [o.officer, o.worksheets.map((w) => w.client).sort()]),
      [
        ["alice", ["Anna Müller", "Bob Jones"]],
        ["bob", ["Kim Lee, Jr"]],
        ["carol", []],
      ],
    );
    const csv = await worksheets.officeCsv(data, ["alice", "bob", "carol"]);
    const rows = csvRecords(csv.body.toString());
    const header = csvRecords(
      program(join(data, "home", "bob"), ["--export", "--format", "csv", "Lee"]).stdout.toString(),
    )[0];
    assert.deepEqual(rows[0]?.fields, ["officer", ...(header?.fields ?? [])]);
    assert.deepEqual(
      rows.slice(1).map((r) => [r.fields[0], r.fields[1], r.fields[2]]),
      [
        ["alice", "Jones.kvr", "Bob Jones"],
        ["alice", "Smith.kvr", "Anna Müller"],
        ["bob", "Lee.kvr", "Kim Lee, Jr"],
      ],
    );
    assert.equal(rows.at(-1)?.fields.length, rows[0]?.fields.length);
  });
});
