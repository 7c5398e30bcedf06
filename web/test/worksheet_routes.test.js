// The worksheets' routes over HTTP, against a server of the test's own with
// the real program in its confinement: the upload table with what each
// upload leaves on the disk (what HTTP adds to the module's rules: the
// Origin, the sizes, the answers to a taken name through the endpoint), the
// downloads as the program makes them, the access table of officer A's
// worksheet for A, officer B, the office's manager and no login, and a
// role changed while its login holds.

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import * as h from "./harness.js";
import { sandboxProblem } from "../server/sandbox.js";
import { csvRecords } from "../server/worksheets.js";

const skip = (await sandboxProblem({ program: h.kavorin, home: tmpdir() })) ?? false;
const pdfSkip =
  skip ||
  (!existsSync(join(h.kavorin, "..", "lib/kavorin/pdf.so"))
    ? "the program was built without its PDF printer (cairo)"
    : !h.commandExists("pdfinfo")
      ? "no pdfinfo (poppler-utils)"
      : false);
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));

/** @type {h.Server} */ let server;
/** Each caller's cookie header; none for no login. @type {Record<string, Record<string, string>>} */
const as = { nobody: {} };
/** @type {string[]} */
const folders = [];

before(async () => {
  if (skip) return;
  server = await h.startServer({
    officers: { alice: "alice-secret", bob: "bob-secret", maria: "maria-secret" },
  });
  assert.equal(h.runCli(["user", "set", "maria", "--manager", "--data", server.data]).status, 0);
  for (const who of ["alice", "bob", "maria"])
    as[who] = { Cookie: await h.cookieFor(server.url, who, `${who}-secret`) };
});
after(async () => {
  await server?.stop();
  if (server) await h.removeServer(server);
  for (const f of folders) await rm(f, { recursive: true, force: true });
});

/** @param {string} officer */
const homeOf = (officer) => join(server.data, "home", officer);

/**
 * A request of WHO's; a request that changes something carries the
 * server's own Origin unless told otherwise.
 * @param {string} who @param {string} method @param {string} path
 * @param {{body?: Uint8Array | string, origin?: string | null, type?: string}} [o]
 */
async function call(who, method, path, o = {}) {
  /** @type {Record<string, string>} */
  const headers = { ...as[who] };
  const origin = o.origin === undefined ? (method === "GET" ? null : server.url) : o.origin;
  if (origin) headers.Origin = origin;
  if (o.type) headers["Content-Type"] = o.type;
  const r = await fetch(`${server.url}${path}`, {
    method,
    headers,
    body: /** @type {BodyInit | undefined} */ (o.body),
    redirect: "manual",
  });
  return { status: r.status, headers: r.headers, body: Buffer.from(await r.arrayBuffer()) };
}

/** @param {{body: Buffer}} r */
const json = (r) => JSON.parse(r.body.toString());

/** The program itself, run in DIR. @param {string} dir @param {string[]} args */
function program(dir, args) {
  const r = spawnSync(h.kavorin, args, { cwd: dir });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

/** Smith's JSON with another client's name. @param {string} client */
function jsonFor(client) {
  const j = JSON.parse(execFileSync(h.kavorin, ["--export", fixture]).toString());
  j.name = client;
  return Buffer.from(JSON.stringify(j));
}

/** A worksheet file of that client, as the program writes it. @param {string} client */
async function kvrFor(client) {
  const dir = await h.tempFolder("kvr");
  folders.push(dir);
  await writeFile(join(dir, "in.json"), jsonFor(client));
  assert.equal(program(dir, ["--import", "in.json", "--output", "out"]).status, 0);
  return readFile(join(dir, "out.kvr"));
}

/**
 * The officer's worksheets and removed worksheets, each with the client
 * the program reads from it; nothing may be left of an upload's work.
 * @param {string} officer
 */
async function onDisk(officer) {
  const home = homeOf(officer);
  /** @param {string} dir @param {string} file */
  const client = (dir, file) => {
    const r = program(dir, ["--export", "--", file]);
    return r.status === 0 ? JSON.parse(r.stdout.toString()).name : "unreadable";
  };
  const names = await readdir(home).catch(() => /** @type {string[]} */ ([]));
  const files = names.filter((n) => n.toLowerCase().endsWith(".kvr"));
  const removed = [];
  for (const id of await readdir(join(home, "removed")).catch(() => []))
    for (const file of await readdir(join(home, "removed", id)))
      removed.push(`${file} ${client(join(home, "removed", id), file)}`);
  assert.deepEqual(await readdir(join(home, ".kavorin-web")).catch(() => []), [], "no work left over");
  return { files: files.sort().map((f) => `${f} ${client(home, f)}`), removed: removed.sort() };
}

/** Alice's folder with Smith.kvr (Anna Müller) alone. */
async function freshAlice() {
  const home = homeOf("alice");
  await rm(home, { recursive: true, force: true });
  await mkdir(join(home, "prints"), { recursive: true });
  await copyFile(join(server.data, "kavorin.ini"), join(home, "kavorin.ini"));
  await copyFile(fixture, join(home, "Smith.kvr"));
}

describe("uploads over HTTP", { skip }, () => {
  /** @type {Buffer} */ let smith;
  /** @type {Buffer} */ let jones;
  before(async () => {
    smith = await readFile(fixture);
    jones = await kvrFor("Bob Jones");
  });

  const unchanged = { files: ["Smith.kvr Anna Müller"], removed: [] };
  /**
   * @type {{what: string, file: string, bytes: () => Buffer, answer?: string, origin?: string | null,
   *   status: number, said?: RegExp, kept?: string, disk: {files: string[], removed: string[]}}[]}
   */
  const cases = [
    {
      what: "a valid .kvr",
      file: "Jones.kvr",
      bytes: () => jones,
      status: 201,
      kept: "Jones",
      disk: { files: ["Jones.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "a damaged .kvr",
      file: "Broken.kvr",
      bytes: () => smith.subarray(0, 100),
      status: 422,
      said: /^kavorin: Broken\.kvr: it ends before the worksheet is complete/,
      disk: unchanged,
    },
    {
      what: "a .kvr of 200 KB",
      file: "Big.kvr",
      bytes: () => Buffer.alloc(200 * 1024, "1,"),
      status: 413,
      said: /larger than any worksheet the program writes \(at most 128 KiB are taken\)/,
      disk: unchanged,
    },
    {
      what: "a .kvr of 2 MB, past what the server reads",
      file: "Huge.kvr",
      bytes: () => Buffer.alloc(2 * 1024 * 1024, "1,"),
      status: 413,
      disk: unchanged,
    },
    {
      what: "a valid JSON export",
      file: "Jones.json",
      bytes: () => jsonFor("Bob Jones"),
      status: 201,
      kept: "Jones",
      disk: { files: ["Jones.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "an invalid JSON",
      file: "Jones.json",
      bytes: () => Buffer.from('{"name": 1}'),
      status: 422,
      said: /^kavorin: Jones\.json: key "name": a text in double quotes is needed/,
      disk: unchanged,
    },
    {
      what: "a JSON nested 150,000 deep",
      file: "Deep.json",
      bytes: () => Buffer.from('{"a":'.repeat(150_000) + "1" + "}".repeat(150_000)),
      status: 422,
      said: /^kavorin: Deep\.json: .*nested deeper than in a worksheet/,
      disk: unchanged,
    },
    {
      what: "a JSON of 1 MiB and a byte",
      file: "Wide.json",
      bytes: () => Buffer.alloc(1024 * 1024 + 1, " "),
      status: 413,
      said: /holds more than 1 MiB/,
      disk: unchanged,
    },
    {
      what: "a name with ../",
      file: "../Jones.kvr",
      bytes: () => jones,
      status: 400,
      said: /cannot hold "\/"; a worksheet name is/,
      disk: unchanged,
    },
    {
      what: "a name taken in another case, no answer",
      file: "SMITH.kvr",
      bytes: () => jones,
      status: 409,
      said: /"SMITH": a worksheet of that name is there/,
      disk: unchanged,
    },
    {
      what: "a name taken in another case, keep both",
      file: "SMITH.kvr",
      bytes: () => jones,
      answer: "keep both",
      status: 201,
      kept: "SMITH-2",
      disk: { files: ["SMITH-2.kvr Bob Jones", "Smith.kvr Anna Müller"], removed: [] },
    },
    {
      what: "a name taken in another case, replace",
      file: "SMITH.kvr",
      bytes: () => jones,
      answer: "replace",
      status: 201,
      kept: "Smith",
      disk: { files: ["Smith.kvr Bob Jones"], removed: ["Smith.kvr Anna Müller"] },
    },
    {
      what: "an answer that is none",
      file: "SMITH.kvr",
      bytes: () => jones,
      answer: "overwrite",
      status: 400,
      said: /'overwrite' is no answer: "keep both" or "replace"/,
      disk: unchanged,
    },
    {
      what: "an upload without the Origin",
      file: "Jones.kvr",
      bytes: () => jones,
      origin: null,
      status: 403,
      disk: unchanged,
    },
    {
      what: "an upload from another site",
      file: "Jones.kvr",
      bytes: () => jones,
      origin: "http://elsewhere.example",
      status: 403,
      disk: unchanged,
    },
  ];
  for (const c of cases)
    test(`${c.what}: ${c.status}`, async () => {
      await freshAlice();
      const others = await onDisk("bob");
      const query = new URLSearchParams({ file: c.file, ...(c.answer ? { answer: c.answer } : {}) });
      const r = await call("alice", "POST", `/worksheets?${query}`, { body: c.bytes(), origin: c.origin });
      assert.equal(r.status, c.status, r.body.toString());
      if (c.kept) assert.equal(json(r).name, c.kept);
      if (c.said) assert.match(json(r).message, c.said);
      if (c.status === 409) assert.deepEqual([json(r).taken, json(r).freeName], [["Smith.kvr"], "SMITH-2"]);
      // A .kvr is kept byte for byte.
      if (c.kept && c.file.endsWith(".kvr"))
        assert.deepEqual(await readFile(join(homeOf("alice"), `${c.kept}.kvr`)), c.bytes());
      assert.deepEqual(await onDisk("alice"), c.disk);
      assert.deepEqual(await onDisk("bob"), others, "nothing in another officer's folder");
    });

  test("the keep-both / replace round: refused first, then kept as answered", async () => {
    await freshAlice();
    const path = (/** @type {string} */ answer) =>
      `/worksheets?${new URLSearchParams({ file: "smith.json", ...(answer ? { answer } : {}) })}`;
    const first = await call("alice", "POST", path(""), { body: jsonFor("Bob Jones") });
    assert.equal(first.status, 409);
    const both = await call("alice", "POST", path("keep both"), { body: jsonFor("Bob Jones") });
    assert.deepEqual([both.status, json(both).name], [201, json(first).freeName]);
    const replaced = await call("alice", "POST", path("replace"), { body: jsonFor("Cy Young") });
    assert.equal(replaced.status, 201);
    assert.deepEqual(
      json(replaced).replaced.map((/** @type {{file: string}} */ r) => r.file),
      ["Smith.kvr"],
    );
    assert.deepEqual(await onDisk("alice"), {
      files: ["Smith.kvr Cy Young", "smith-2.kvr Bob Jones"],
      removed: ["Smith.kvr Anna Müller"],
    });
    assert.match(server.log(), /worksheet uploaded officer=alice worksheet=Smith replaced=Smith\.kvr\n/);
  });
});

describe("downloads over HTTP", { skip }, () => {
  before(async () => {
    await freshAlice();
    await writeFile(join(homeOf("alice"), "Jones.kvr"), await kvrFor("Bob Jones"));
  });

  test("the .kvr is the file's bytes; the JSON is the program's export of it; named, never cached", async () => {
    const kvr = await call("alice", "GET", "/worksheets/smith/kvr");
    assert.equal(kvr.status, 200);
    assert.deepEqual(kvr.body, await readFile(join(homeOf("alice"), "Smith.kvr")));
    assert.equal(
      kvr.headers.get("content-disposition"),
      `attachment; filename="Smith.kvr"; filename*=UTF-8''Smith.kvr`,
    );
    assert.equal(kvr.headers.get("cache-control"), "private, no-store");
    const exported = await call("alice", "GET", "/worksheets/Smith/json");
    assert.equal(exported.headers.get("content-type"), "application/json");
    assert.deepEqual(exported.body, program(homeOf("alice"), ["--export", "Smith.kvr"]).stdout);
  });

  test("the PDF has the three pages with the client's name", { skip: pdfSkip }, async () => {
    const r = await call("alice", "GET", "/worksheets/Smith/pdf");
    assert.equal(r.status, 200);
    assert.equal(r.headers.get("content-type"), "application/pdf");
    assert.match(String(r.headers.get("content-disposition")), /filename="Smith\.pdf"/);
    const dir = await h.tempFolder("pdf");
    folders.push(dir);
    await writeFile(join(dir, "Smith.pdf"), r.body);
    assert.match(execFileSync("pdfinfo", [join(dir, "Smith.pdf")]).toString(), /^Pages:\s+3$/m);
    assert.match(execFileSync("pdftotext", [join(dir, "Smith.pdf"), "-"]).toString(), /Anna Müller/);
  });

  test("the CSV has a row per worksheet, all or those named", async () => {
    const all = await call("alice", "GET", "/worksheets.csv");
    assert.equal(all.status, 200);
    assert.equal(all.headers.get("kavorin-left-out"), "0");
    assert.deepEqual(
      csvRecords(all.body.toString()).map((r) => [r.fields[0], r.fields[1]]),
      [
        ["file", "name"],
        ["Jones.kvr", "Bob Jones"],
        ["Smith.kvr", "Anna Müller"],
      ],
    );
    const chosen = await call("alice", "POST", "/worksheets.csv", {
      body: JSON.stringify({ names: ["jones"] }),
      type: "application/json",
    });
    assert.deepEqual(
      csvRecords(chosen.body.toString()).map((r) => r.fields[0]),
      ["file", "Jones.kvr"],
    );
    const unknown = await call("alice", "POST", "/worksheets.csv", {
      body: JSON.stringify({ names: ["Smith", "../bob/Smith"] }),
    });
    assert.equal(unknown.status, 404);
  });

  test("the office's CSV: a row per worksheet of every officer, with an officer column", async () => {
    await mkdir(homeOf("bob"), { recursive: true });
    await writeFile(join(homeOf("bob"), "Lee.kvr"), await kvrFor("Kim Lee"));
    const r = await call("maria", "GET", "/office.csv");
    assert.equal(r.status, 200);
    const rows = csvRecords(r.body.toString());
    assert.deepEqual(rows[0]?.fields.slice(0, 3), ["officer", "file", "name"]);
    assert.deepEqual(
      rows.slice(1).map((row) => row.fields.slice(0, 3)),
      [
        ["alice", "Jones.kvr", "Bob Jones"],
        ["alice", "Smith.kvr", "Anna Müller"],
        ["bob", "Lee.kvr", "Kim Lee"],
      ],
    );
    assert.match(
      server.log(),
      /manager download manager=maria officer="every officer" worksheet="every worksheet"/,
    );
    await rm(join(homeOf("bob"), "Lee.kvr"));
  });
});

describe("who may do what with officer A's worksheet", { skip }, () => {
  // What each caller may do with alice's Smith: alice everything, the
  // manager read it, bob and no login nothing.
  const allowed = {
    alice: ["list", "download", "upload", "remove", "restore"],
    bob: [],
    maria: ["list", "download"],
    nobody: [],
  };
  /** @type {string} */ let removedId;
  /** @type {Buffer} */ let jones;
  before(async () => {
    jones = await kvrFor("Bob Jones");
  });

  /**
   * Whether WHO's attempt at each action reached alice's Smith: listed it,
   * got its figures, put a worksheet in her folder, removed it, restored it.
   * @type {Record<string, (who: string) => Promise<boolean>>}
   */
  const attempts = {
    list: async (who) => {
      const own = await call(who, "GET", "/worksheets");
      const office = await call(who, "GET", "/office");
      const listed = (/** @type {{name: string, client: string}[]} */ list) =>
        list.some((w) => w.name === "Smith" && w.client === "Anna Müller");
      // bob's own list holds a Smith of his own, another client.
      return (
        (who === "alice" && own.status === 200 && listed(json(own).worksheets)) ||
        (office.status === 200 &&
          listed(
            json(office).officers.find((/** @type {{officer: string}} */ o) => o.officer === "alice")
              ?.worksheets ?? [],
          ))
      );
    },
    download: async (who) => {
      const expected = program(homeOf("alice"), ["--export", "Smith.kvr"]).stdout;
      for (const path of ["/worksheets/Smith/json", "/worksheets/Smith/kvr", "/office/alice/Smith/json"]) {
        const r = await call(who, "GET", path);
        if (
          r.status === 200 &&
          (path.endsWith("kvr") ? r.body.equals(await readFile(fixture)) : r.body.equals(expected))
        )
          return true;
      }
      return false;
    },
    upload: async (who) => {
      await call(who, "POST", "/worksheets?file=Visitor.kvr", { body: jones });
      return existsSync(join(homeOf("alice"), "Visitor.kvr"));
    },
    remove: async (who) => {
      for (const path of ["/worksheets/Smith", "/office/alice/Smith"]) await call(who, "DELETE", path);
      const gone = !existsSync(join(homeOf("alice"), "Smith.kvr"));
      return gone;
    },
    restore: async (who) => {
      await call(who, "POST", `/worksheets/removed/${removedId}/restore`);
      return existsSync(join(homeOf("alice"), "Smith.kvr"));
    },
  };

  for (const [who, may] of Object.entries(allowed))
    test(`${who}: ${may.length ? may.join(", ") : "nothing"}`, async () => {
      /** @type {string[]} */
      const succeeded = [];
      for (const [action, attempt] of Object.entries(attempts)) {
        await freshAlice();
        // bob has a worksheet of the same name, his own client's.
        await mkdir(homeOf("bob"), { recursive: true });
        await writeFile(join(homeOf("bob"), "Smith.kvr"), jones);
        if (action === "restore") {
          const r = await call("alice", "DELETE", "/worksheets/Smith");
          removedId = json(r).id;
        }
        if (await attempt(who)) succeeded.push(action);
        // Nothing of bob's was touched by another's attempt on alice's.
        if (who !== "bob")
          assert.deepEqual(await readFile(join(homeOf("bob"), "Smith.kvr")), jones, `${who} ${action}`);
      }
      assert.deepEqual(succeeded, may);
    });

  test("every download a manager makes is logged: manager, officer, worksheet", () => {
    assert.match(
      server.log(),
      /manager download manager=maria officer=alice worksheet=Smith file=Smith\.json\n/,
    );
    assert.doesNotMatch(server.log(), /manager download manager=(alice|bob)/);
  });
});

describe("a role changed while its login holds", { skip }, () => {
  test("made an officer, the manager reads no other officer's worksheets from the next request on", async () => {
    await freshAlice();
    assert.equal((await call("maria", "GET", "/office")).status, 200);
    assert.equal((await call("bob", "GET", "/office")).status, 403);
    assert.equal(h.runCli(["user", "set", "maria", "--officer", "--data", server.data]).status, 0);
    assert.equal(h.runCli(["user", "set", "bob", "--manager", "--data", server.data]).status, 0);
    try {
      assert.equal((await call("maria", "GET", "/office")).status, 403);
      assert.equal((await call("maria", "GET", "/office/alice/Smith/json")).status, 403);
      // Still logged in, as an officer.
      const own = await call("maria", "GET", "/worksheets");
      assert.deepEqual([own.status, json(own).role], [200, "officer"]);
      assert.equal((await call("bob", "GET", "/office")).status, 200);
      assert.equal(json(await call("bob", "GET", "/worksheets")).role, "manager");
    } finally {
      h.runCli(["user", "set", "maria", "--manager", "--data", server.data]);
      h.runCli(["user", "set", "bob", "--officer", "--data", server.data]);
    }
  });
});
