// make bench-web: the officer's worksheets, each beside the same work done
// by the command line directly (kavorin run in the folder, unconfined):
//   the list of a folder of 1000 worksheets, read for the first time (cold)
//     and again (warm), beside one kavorin --export --format csv *.kvr;
//   the office CSV over 20 officers x 200 worksheets, cold and warm, beside
//     20 runs of kavorin --export --format csv *.kvr;
//   the upload of one worksheet (.kvr and .json), beside the program's
//     check (--export) and its --import;
//   the download of one worksheet (.kvr, .json, .pdf), beside a read of the
//     file, --export and --print.
// Each first by the worksheets' module in this process, then as HTTP round
// trips to a kavorin-web server of its own on loopback (GET /worksheets of
// the 1000, GET /office.csv as the office's manager, POST /worksheets,
// GET /worksheets/NAME/KIND), the server's caches cold at its first request.
// Without bubblewrap the server's side runs unconfined, and says so.

import { execFileSync, spawn } from "node:child_process";
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import * as h from "../test/harness.js";
import { sandboxProblem } from "../server/sandbox.js";
import { Worksheets } from "../server/worksheets.js";

const rounds = Number(process.env.BENCH_WORKSHEET_ROUNDS ?? 20);
const fixture = fileURLToPath(new URL("../../tests/e2e/fixtures/Smith.kvr", import.meta.url));
const settings = '0,0,28,36,""\r\n';
const say = (/** @type {string} */ what) => process.stderr.write(`bench-web: worksheets: ${what}\n`);

/** @param {number[]} values @param {number} q */
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}
const ms = (/** @type {number} */ v) => `${v.toFixed(1)} ms`;

/**
 * The program itself in DIR; resolves once it has ended.
 * @param {string} dir @param {string[]} args
 */
function direct(dir, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(h.kavorin, args, { cwd: dir, stdio: ["ignore", "ignore", "ignore"] });
    child.once("error", reject);
    child.once("close", (code) =>
      code === 0 ? resolve(code) : reject(new Error(`kavorin ${args[0]}: ${code}`)),
    );
  });
}

/** @param {() => Promise<unknown>} work @returns {Promise<number>} ms */
async function timed(work) {
  const started = performance.now();
  await work();
  return performance.now() - started;
}

/** The median of ROUNDS runs. @param {() => Promise<unknown>} work */
async function median(work) {
  const times = [];
  for (let i = 0; i < rounds; ++i) times.push(await timed(work));
  return quantile(times, 0.5);
}

/** An officer's folder of COUNT worksheets. @param {string} home @param {number} count */
async function fill(home, count) {
  await mkdir(home, { recursive: true });
  await writeFile(join(home, "kavorin.ini"), settings);
  for (let i = 1; i <= count; ++i)
    await copyFile(fixture, join(home, `Client${String(i).padStart(4, "0")}.kvr`));
}

/** @param {string} dir */
async function worksheetFiles(dir) {
  return (await readdir(dir)).filter((n) => n.endsWith(".kvr")).sort();
}

const problem = await sandboxProblem({ program: h.kavorin, home: tmpdir() });
const sandbox = problem === undefined;
if (!sandbox) say(`unconfined: ${problem}`);
const pdf = existsSync(join(h.kavorin, "..", "lib/kavorin/pdf.so"));
const data = await h.tempFolder("bench-worksheets");
// The office's officers alone in a data folder of their own, for the
// office CSV to be theirs only.
const officeData = await h.tempFolder("bench-office");
/** @type {[string, string][]} */
const results = [];
try {
  say("a folder of 1000");
  const home = join(data, "home", "big");
  await fill(home, 1000);
  const files = await worksheetFiles(home);
  const worksheets = new Worksheets({ program: h.kavorin, sandbox });
  const cold = await timed(() => worksheets.list(home));
  const warm = await median(() => worksheets.list(home));
  const cli = await median(() => direct(home, ["--export", "--format", "csv", "--", ...files]));
  results.push([
    "list of 1000 worksheets",
    `cold ${ms(cold)}, warm ${ms(warm)} (median of ${rounds}); kavorin --export --format csv of the 1000: ${ms(cli)}`,
  ]);

  say("the office of 20 x 200");
  const officers = Array.from({ length: 20 }, (_v, i) => `officer${i + 1}`);
  for (const officer of officers) await fill(join(officeData, "home", officer), 200);
  const office = new Worksheets({ program: h.kavorin, sandbox });
  const officeCold = await timed(() => office.officeCsv(officeData, officers));
  const officeWarm = await median(() => office.officeCsv(officeData, officers));
  const lists = await Promise.all(officers.map((o) => worksheetFiles(join(officeData, "home", o))));
  const officeCli = await median(async () => {
    for (const [i, officer] of officers.entries())
      await direct(join(officeData, "home", officer), [
        "--export",
        "--format",
        "csv",
        "--",
        ...(lists[i] ?? []),
      ]);
  });
  results.push([
    "office CSV, 20 officers x 200 worksheets",
    `cold ${ms(officeCold)}, warm ${ms(officeWarm)}; 20 runs of kavorin --export --format csv: ${ms(officeCli)}`,
  ]);

  say("upload and download");
  const small = join(data, "home", "small");
  await fill(small, 10);
  const kvr = await readFile(fixture);
  const json = execFileSync(h.kavorin, ["--export", fixture]);
  await writeFile(join(data, "Smith.json"), json);
  const one = new Worksheets({ program: h.kavorin, sandbox });
  let n = 0;
  const uploadKvr = await median(() => one.upload(small, { fileName: `Up${++n}.kvr`, bytes: kvr }));
  const uploadJson = await median(() => one.upload(small, { fileName: `Up${++n}.json`, bytes: json }));
  const checkCli = await median(() => direct(small, ["--export", "Client0001.kvr"]));
  const importCli = await median(() =>
    direct(small, ["--import", join(data, "Smith.json"), "--output", `Cli${++n}`]),
  );
  results.push([
    "upload of one worksheet",
    `.kvr ${ms(uploadKvr)}, .json ${ms(uploadJson)}; kavorin --export (the check) ${ms(checkCli)}, --import ${ms(importCli)}`,
  ]);
  const getKvr = await median(() => one.download(small, "Client0001", "kvr"));
  const getJson = await median(() => one.download(small, "Client0001", "json"));
  const readCli = await median(() => readFile(join(small, "Client0001.kvr")));
  let line = `.kvr ${ms(getKvr)}, .json ${ms(getJson)}`;
  let beside = `a read of the file ${ms(readCli)}, kavorin --export ${ms(checkCli)}`;
  if (pdf) {
    const getPdf = await median(() => one.download(small, "Client0001", "pdf"));
    const printCli = await median(() =>
      direct(small, ["--print", "Client0001", "--printer", `pdf:${join(data, "print.pdf")}`]),
    );
    line += `, .pdf ${ms(getPdf)}`;
    beside += `, --print to a PDF ${ms(printCli)}`;
  }
  results.push(["download of one worksheet", `${line}; ${beside}`]);

  say("the same over HTTP");
  const args = sandbox ? [] : ["--no-sandbox"];
  // The folders above, as the officers' folders of a server's data folder.
  const server = await h.startServer({ data, officers: { big: "big-secret", small: "small-secret" }, args });
  const officeServer = await h.startServer({
    data: officeData,
    officers: { boss: "boss-secret" },
    args,
  });
  try {
    h.runCli(["user", "set", "boss", "--manager", "--data", officeData]);
    const big = await h.cookieFor(server.url, "big", "big-secret");
    const small = await h.cookieFor(server.url, "small", "small-secret");
    const boss = await h.cookieFor(officeServer.url, "boss", "boss-secret");
    /**
     * A request's round trip, its answer read whole.
     * @param {string} base @param {string} cookie @param {string} path @param {RequestInit} [init]
     */
    const get = async (base, cookie, path, init = {}) => {
      const r = await fetch(`${base}${path}`, {
        ...init,
        headers: { Cookie: cookie, Origin: base, ...init.headers },
      });
      const body = await r.arrayBuffer();
      if (!r.ok) throw new Error(`${path}: ${r.status} ${Buffer.from(body).toString()}`);
      return body;
    };
    const listCold = await timed(() => get(server.url, big, "/worksheets"));
    const listWarm = await median(() => get(server.url, big, "/worksheets"));
    const bytes = (await get(server.url, big, "/worksheets")).byteLength;
    results.push([
      "HTTP: GET /worksheets of 1000",
      `cold ${ms(listCold)}, warm ${ms(listWarm)} (median of ${rounds}, ${Math.round(bytes / 1024)} KiB of JSON); kavorin --export --format csv of the 1000: ${ms(cli)}`,
    ]);
    const csvCold = await timed(() => get(officeServer.url, boss, "/office.csv"));
    const csvWarm = await median(() => get(officeServer.url, boss, "/office.csv"));
    results.push([
      "HTTP: GET /office.csv, 20 officers x 200 worksheets",
      `cold ${ms(csvCold)}, warm ${ms(csvWarm)}; 20 runs of kavorin --export --format csv: ${ms(officeCli)}`,
    ]);
    let m = 0;
    const upload = (/** @type {string} */ ext, /** @type {Buffer} */ body) =>
      median(() =>
        get(server.url, small, `/worksheets?file=Http${++m}.${ext}`, {
          method: "POST",
          body: new Uint8Array(body),
        }),
      );
    const postKvr = await upload("kvr", kvr);
    const postJson = await upload("json", json);
    results.push([
      "HTTP: POST /worksheets (an upload)",
      `.kvr ${ms(postKvr)}, .json ${ms(postJson)}; kavorin --export (the check) ${ms(checkCli)}, --import ${ms(importCli)}`,
    ]);
    /** @type {string[]} */
    const parts = [];
    for (const kind of ["kvr", "json", ...(pdf ? ["pdf"] : [])])
      parts.push(
        `.${kind} ${ms(await median(() => get(server.url, small, `/worksheets/Client0001/${kind}`)))}`,
      );
    results.push(["HTTP: GET /worksheets/NAME/KIND (a download)", `${parts.join(", ")}; ${beside}`]);
  } finally {
    await server.stop();
    await officeServer.stop();
  }
} finally {
  await rm(data, { recursive: true, force: true });
  await rm(officeData, { recursive: true, force: true });
}

for (const [what, figure] of results)
  process.stdout.write(`${what}${sandbox ? "" : " (unconfined)"}:\n    ${figure}\n`);
