// The HTTP side on its own: the handler with a stub of the server behind
// it (its logins, its password check, its sessions), on a loopback server
// of the test's own, no browser and no program. Which request gets which
// answer: method, path, cookie and Origin; malformed escapes, bodies over
// the cap, unknown paths; the headers that matter.

import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { createServer, request } from "node:http";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { httpHandler } from "../server/routes.js";
import { router, sendText } from "../server/router.js";
import * as worksheetsModule from "../server/worksheets.js";
import * as h from "./harness.js";

const print = "kavorin-2026-01-01-000000.pdf";
// A print that the cases remove (they come after the list).
const removable = "kavorin-2026-01-02-000000.pdf";

/** What the stub was asked to do. */
const asked = {
  added: /** @type {string[][]} */ ([]),
  loggedOut: /** @type {(string | undefined)[][]} */ ([]),
};
/** @type {string | undefined} */
let healthProblem;

/** The logins the stub knows, by the cookie's value. @type {Record<string, import("../server/logins.js").Login>} */
const known = {
  "alice-token": { officer: "alice", account: "alice-account", role: "officer", expires: 0, digest: "a" },
  "maria-token": { officer: "maria", account: "maria-account", role: "manager", expires: 0, digest: "m" },
};

/**
 * @param {string} data @param {boolean} secure @param {boolean} [proxy]
 * @returns {import("../server/routes.js").App}
 */
function stubApp(data, secure, proxy = false) {
  return {
    data,
    secure,
    proxy,
    logins: {
      loginOf: (token) => (token === undefined ? undefined : known[token]),
      remove: () => {},
    },
    // The sign-in's answer, and the login it would make.
    signIn: async (name, password) => {
      if (password === "right") {
        asked.added.push([name, password]);
        return { token: "new-token" };
      }
      return {
        status: password === "limited" ? 429 : password === "busy" ? 503 : 401,
        message: "refused",
        counts: password === "wrong",
      };
    },
    onLogout: (token, officer, session) => asked.loggedOut.push([token, officer, session]),
    sessionsOf: (officer) => [{ id: `${officer}-session`, startedAt: 0, lastKeyAt: 0 }],
    health: () => healthProblem,
  };
}

/**
 * @typedef {{status: number, headers: import("node:http").IncomingHttpHeaders, body: string}} Answer
 */

/**
 * A request as it is written (the path not normalized).
 * @param {string} base @param {string} method @param {string} path
 * @param {Record<string, string>} [headers] @param {string | string[]} [body] chunks of a chunked body
 * @returns {Promise<Answer>}
 */
function send(base, method, path, headers = {}, body) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({ host: hostname, port, method, path, headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: text }));
    });
    req.on("error", reject);
    if (Array.isArray(body)) for (const chunk of body) req.write(chunk);
    else if (body !== undefined) req.write(body);
    req.end();
  });
}

/** @type {string} */ let data;
/** @type {string[]} */ const logged = [];
const realWrite = process.stderr.write.bind(process.stderr);
before(async () => {
  data = await h.tempFolder("routing");
  await mkdir(join(data, "home/alice/prints"), { recursive: true });
  await writeFile(join(data, "home/alice/prints", print), "%PDF-1.4 test\n");
  await writeFile(join(data, "home/alice/prints", `.${print}.label`), "MÜLLER, ANNA & O'NEIL");
  await writeFile(join(data, "home/alice/prints", removable), "%PDF-1.4 removable\n");
  // The handler's log lines, to see which requests it took for faults.
  process.stderr.write = /** @type {any} */ (
    (/** @type {string} */ chunk, /** @type {any[]} */ ...rest) => {
      logged.push(String(chunk));
      return realWrite(chunk, ...rest);
    }
  );
});
after(async () => {
  process.stderr.write = realWrite;
  await rm(data, { recursive: true, force: true });
});

/**
 * @param {boolean} secure @param {boolean} [proxy]
 * @param {(req: import("node:http").IncomingMessage, res: import("node:http").ServerResponse) => void} [handler]
 * @returns {Promise<{url: string, close: () => Promise<void>}>}
 */
async function serve(secure, proxy = false, handler = httpHandler(stubApp(data, secure, proxy))) {
  const server = createServer(handler);
  await new Promise((r) => server.listen(0, "127.0.0.1", () => r(undefined)));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((r) => server.close(() => r(undefined))),
  };
}

describe("the answers", () => {
  /** @type {{url: string, close: () => Promise<void>}} */ let s;
  before(async () => {
    s = await serve(false);
  });
  after(() => s.close());

  /** The headers a case may send, by name (the server's address is known late). */
  /** @type {Record<string, () => Record<string, string>>} */
  const headerSets = {
    alice: () => ({ Cookie: "kavorin_session=alice-token" }),
    maria: () => ({ Cookie: "kavorin_session=maria-token" }),
    stranger: () => ({ Cookie: "kavorin_session=someone-else" }),
    form: () => ({ "Content-Type": "application/x-www-form-urlencoded" }),
    "own origin": () => ({ Origin: s.url }),
    "another site": () => ({ Origin: "http://elsewhere.example" }),
    // The same host by another scheme, and on another port, is another origin.
    "https origin": () => ({ Origin: s.url.replace("http:", "https:") }),
    "another port": () => ({ Origin: s.url.replace(/:\d+$/, ":1") }),
    "null origin": () => ({ Origin: "null" }),
  };
  const form = (/** @type {string} */ password) => `user=alice&password=${password}`;
  /**
   * method, path, the headers by name, body, status, and what else the answer must have
   * @type {[string, string, string[], string | string[] | undefined, number, ((a: Answer) => void)?][]}
   */
  const cases = [
    ["GET", "/healthz", [], undefined, 200],
    ["HEAD", "/healthz", [], undefined, 200],
    [
      "GET",
      "/login",
      [],
      undefined,
      200,
      (a) => {
        assert.match(String(a.headers["content-type"]), /^text\/html/);
        assert.equal(a.headers["cache-control"], "no-store");
      },
    ],
    ["GET", "/login", ["alice"], undefined, 303, (a) => assert.equal(a.headers.location, "/")],
    ["PUT", "/login", [], undefined, 405],
    [
      "POST",
      "/login",
      ["form", "own origin"],
      form("right"),
      303,
      (a) => {
        assert.equal(a.headers.location, "/");
        assert.match(
          String(a.headers["set-cookie"]),
          /^kavorin_session=new-token; HttpOnly; SameSite=Strict; Path=\/$/,
        );
        assert.deepEqual(asked.added.at(-1), ["alice", "right"]);
      },
    ],
    ["POST", "/login", ["form"], form("right"), 303],
    ["POST", "/login", ["form", "own origin"], form("wrong"), 401],
    ["POST", "/login", ["form"], form("limited"), 429],
    ["POST", "/login", ["form"], form("busy"), 503],
    ["POST", "/login", ["form", "another site"], form("right"), 403],
    ["POST", "/login", ["form", "https origin"], form("right"), 403],
    ["POST", "/login", ["form", "another port"], form("right"), 403],
    ["POST", "/login", ["form", "null origin"], form("right"), 403],
    ["POST", "/login", ["form"], form("x".repeat(5000)), 413],
    // chunked, no length given
    ["POST", "/login", ["form"], Array.from({ length: 100 }, () => "x".repeat(1000)), 413],
    ["GET", "/", [], undefined, 303, (a) => assert.equal(a.headers.location, "/login")],
    [
      "GET",
      "/",
      ["alice"],
      undefined,
      200,
      (a) => assert.match(String(a.headers["content-security-policy"]), /script-src 'self' 'sha256-/),
    ],
    ["GET", "/", ["stranger"], undefined, 303],
    [
      "GET",
      "/assets/login.css",
      [],
      undefined,
      200,
      (a) => {
        assert.equal(a.headers["content-type"], "text/css; charset=utf-8");
        assert.equal(a.headers["cache-control"], "no-cache");
      },
    ],
    ["GET", "/assets/terminal.js", [], undefined, 401],
    ["GET", "/assets/terminal.js", ["alice"], undefined, 200],
    ["GET", "/sessions", [], undefined, 401],
    [
      "GET",
      "/sessions",
      ["alice"],
      undefined,
      200,
      (a) => {
        assert.deepEqual(JSON.parse(a.body), [{ id: "alice-session", startedAt: 0, lastKeyAt: 0 }]);
        assert.deepEqual(
          [a.headers["content-type"], a.headers["cache-control"]],
          ["application/json", "no-store"],
        );
      },
    ],
    [
      "GET",
      "/prints",
      ["alice"],
      undefined,
      200,
      (a) =>
        assert.deepEqual(JSON.parse(a.body), [
          { name: removable, client: "" },
          { name: print, client: "MÜLLER, ANNA & O'NEIL" },
        ]),
    ],
    ["GET", "/prints", ["stranger"], undefined, 401],
    [
      "GET",
      `/prints/${print}`,
      ["alice"],
      undefined,
      200,
      (a) => {
        assert.equal(a.headers["content-type"], "application/pdf");
        // Saved under the client's name and the time, where the print has a client.
        assert.equal(
          a.headers["content-disposition"],
          `attachment; filename="${print}"; filename*=UTF-8''M%C3%9CLLER%2C%20ANNA%20%26%20O%27NEIL%202026-01-01%2000.00.00.pdf`,
        );
        assert.equal(a.headers["cache-control"], "private, no-store");
        assert.equal(a.body, "%PDF-1.4 test\n");
      },
    ],
    ["GET", `/prints/${print.replace(".pdf", "%2Epdf")}`, ["alice"], undefined, 200],
    ["GET", `/prints/${print}`, [], undefined, 401],
    // A malformed escape is no path at all, with a login or without.
    ["GET", "/prints/%E0", ["alice"], undefined, 400],
    ["GET", "/prints/%", ["alice"], undefined, 400],
    ["GET", "/prints/%E0", [], undefined, 400],
    ["POST", "/login%zz", ["form"], form("right"), 400],
    ["GET", "/prints/..%2Fusers", ["alice"], undefined, 404],
    ["GET", "/prints/kavorin-2026-01-01-000001.pdf", ["alice"], undefined, 404],
    ["GET", "/%E0", ["alice"], undefined, 400],
    ["GET", "//elsewhere/prints", ["alice"], undefined, 404],
    ["GET", "/assets/../prints", ["alice"], undefined, 404],
    ["GET", "/anything", ["alice"], undefined, 404],
    ["GET", "/anything", [], undefined, 401],
    ["POST", "/sessions", ["alice"], undefined, 404],
    ["GET", "/logout", ["alice"], undefined, 404, () => assert.deepEqual(asked.loggedOut, [])],
    ["POST", "/logout", ["alice", "form"], `session=${"x".repeat(2000)}`, 413],
    [
      "POST",
      "/logout",
      ["alice", "another site"],
      undefined,
      403,
      () => assert.match(logged.join(""), /refused why="logout from another origin" officer=alice /),
    ],
    // A manager is an officer too.
    ["GET", "/sessions", ["maria"], undefined, 200],
    ["GET", "/", ["maria"], undefined, 200],
    ["POST", "/logout", [], undefined, 401],
    [
      "POST",
      "/logout",
      ["alice", "own origin"],
      undefined,
      303,
      (a) => {
        assert.equal(a.headers.location, "/login");
        assert.match(String(a.headers["set-cookie"]), /^kavorin_session=; .*Max-Age=0/);
        assert.deepEqual(asked.loggedOut, [["alice-token", "alice", undefined]]);
      },
    ],
    // The page names its own session: only that one is hung up.
    [
      "POST",
      "/logout",
      ["alice", "own origin", "form"],
      "session=s-1",
      303,
      () => assert.deepEqual(asked.loggedOut.at(-1), ["alice-token", "alice", "s-1"]),
    ],
    // A print removed goes to the removed prints; another origin, no
    // Origin, a name that is none of a print's, one not there, and no login
    // remove nothing.
    ["DELETE", `/prints/${removable}`, ["alice", "another site"], undefined, 403],
    ["DELETE", `/prints/${removable}`, ["alice"], undefined, 403],
    ["DELETE", `/prints/${removable}`, [], undefined, 401],
    ["DELETE", "/prints/..%2F..%2Fusers", ["alice", "own origin"], undefined, 404],
    ["DELETE", "/prints/kavorin-2026-01-03-000000.pdf", ["alice", "own origin"], undefined, 404],
    [
      "DELETE",
      `/prints/${removable}`,
      ["alice", "own origin"],
      undefined,
      204,
      () => {
        assert.equal(existsSync(join(data, "home/alice/prints", removable)), false);
        assert.equal(
          readFileSync(join(data, "home/alice/prints/removed", removable), "utf8"),
          "%PDF-1.4 removable\n",
        );
        assert.match(
          logged.join(""),
          new RegExp(`print removed officer=alice address=\\S+ print=${removable}`),
        );
      },
    ],
    ["DELETE", `/prints/${removable}`, ["alice", "own origin"], undefined, 404],
    ["GET", `/prints/${removable}`, ["alice"], undefined, 404],
  ];
  /** @param {string | string[] | undefined} body */
  const bodyText = (body) =>
    body === undefined
      ? ""
      : Array.isArray(body)
        ? " chunked body"
        : ` ${body.length > 40 ? `body of ${body.length}` : body}`;
  for (const [method, path, names, body, status, more] of cases)
    test(`${method} ${path}${names.length ? ` (${names.join(", ")})` : ""}${bodyText(body)}: ${status}`, async () => {
      const headers = Object.assign({}, ...names.map((n) => /** @type {() => object} */ (headerSets[n])()));
      const answer = await send(s.url, method, path, headers, body);
      assert.equal(answer.status, status, answer.body);
      assert.equal(answer.headers["x-content-type-options"], "nosniff");
      assert.match(String(answer.headers["content-security-policy"]), /frame-ancestors 'none'/);
      assert.equal(answer.headers["strict-transport-security"], undefined, "no HSTS without TLS of its own");
      more?.(answer);
    });

  test("the absolute form of a request's target is its path", async () => {
    assert.equal((await send(s.url, "GET", "http://elsewhere/healthz")).status, 200);
    assert.equal((await send(s.url, "GET", "*")).status, 400);
  });

  test("/healthz names what keeps sessions from starting (503)", async () => {
    healthProblem = "the program kavorin is missing";
    try {
      const answer = await send(s.url, "GET", "/healthz");
      assert.deepEqual([answer.status, answer.body], [503, "the program kavorin is missing\n"]);
    } finally {
      healthProblem = undefined;
    }
  });

  test("behind --proxy the Origin's scheme is X-Forwarded-Proto's", async () => {
    const behind = await serve(false, true);
    try {
      const formHeaders = { "Content-Type": "application/x-www-form-urlencoded" };
      const https = { ...formHeaders, "X-Forwarded-Proto": "https" };
      const host = new URL(behind.url).host;
      const status = async (/** @type {Record<string, string>} */ headers) =>
        (await send(behind.url, "POST", "/login", headers, form("right"))).status;
      assert.equal(await status({ ...https, Origin: `https://${host}` }), 303);
      assert.equal(await status({ ...https, Origin: `http://${host}` }), 403);
      assert.equal(await status({ ...formHeaders, Origin: `https://${host}` }), 403);
    } finally {
      await behind.close();
    }
  });

  test("no request was taken for a fault of the server's", () => {
    assert.deepEqual(
      logged.filter((l) => /request failed/.test(l)),
      [],
    );
  });
});

describe("who may call a route", () => {
  // A table of the router's own: one route for each kind of caller.
  /** @type {import("../server/router.js").Route[]} */
  const table = ["anyone", "officer", "manager"].map((who) => ({
    methods: ["GET"],
    path: `/for/${who}/:thing`,
    who: /** @type {import("../server/router.js").Caller} */ (who),
    origin: false,
    handler: (c) => sendText(c, 200, `${c.login?.officer ?? "nobody"} ${c.params.thing}`),
  }));
  /** @type {{url: string, close: () => Promise<void>}} */ let s;
  before(async () => {
    s = await serve(
      false,
      false,
      router(table, { secure: false, proxy: false, loginOf: (t) => (t ? known[t] : undefined) }),
    );
  });
  after(() => s.close());
  // the route's caller, the cookie, the status
  /** @type {[string, string | undefined, number][]} */
  const cases = [
    ["anyone", undefined, 200],
    ["anyone", "alice-token", 200],
    ["officer", undefined, 401],
    ["officer", "alice-token", 200],
    ["officer", "maria-token", 200],
    ["manager", undefined, 401],
    ["manager", "alice-token", 403],
    ["manager", "maria-token", 200],
  ];
  for (const [who, token, status] of cases)
    test(`a route for ${who}, called by ${token ?? "no login"}: ${status}`, async () => {
      /** @type {Record<string, string>} */
      const headers = token ? { Cookie: `kavorin_session=${token}` } : {};
      const a = await send(s.url, "GET", `/for/${who}/a%20b`, headers);
      assert.equal(a.status, status, a.body);
      if (status === 200) assert.equal(a.body, `${known[token ?? ""]?.officer ?? "nobody"} a b\n`);
    });
});

test("with TLS of its own every answer has Strict-Transport-Security", async () => {
  const s = await serve(true);
  try {
    for (const path of ["/healthz", "/login", "/anything"])
      assert.equal((await send(s.url, "GET", path)).headers["strict-transport-security"], "max-age=31536000");
  } finally {
    await s.close();
  }
});

describe("the worksheets' routes", () => {
  // A stand-in for the worksheets of the folders: its answers by the name
  // asked for, and the folders it was asked about.
  /** @type {string[]} */
  const homes = [];
  const { WorksheetError } = worksheetsModule;
  /** @param {string} name */
  const fault = (name) =>
    name === "Missing"
      ? new WorksheetError("not found", `"${name}": no such worksheet`, { name })
      : name === "Broken"
        ? new WorksheetError("failed", "Broken.kvr cannot be read: an input/output error", { name })
        : undefined;
  const item = {
    name: "Smith",
    file: "Smith.kvr",
    client: "Anna Müller",
    loanAmount: 1,
    salePrice: 2,
    mortgageRatio: 3,
    totalRatio: 4,
    mortgageRatioOver: false,
    totalRatioOver: true,
    savedAt: 5,
    size: 6,
  };
  const csv = { fileName: "worksheets.csv", type: "text/csv; charset=utf-8", body: Buffer.from("file\n") };
  /** @type {import("../server/worksheet_routes.js").WorksheetParts["store"]} */
  const store = {
    list: async (home) => (homes.push(home), [item]),
    removed: async (home) => (homes.push(home), []),
    download: async (home, name, kind) => {
      homes.push(home);
      const e = fault(name);
      if (e) throw e;
      return {
        fileName: `${name}.${kind}`,
        type: "application/octet-stream",
        body: Buffer.from(`${name} ${kind}`),
      };
    },
    csv: async (home, names) => (
      homes.push(home),
      { ...csv, problems: names ? [] : [{ name: "x", problem: "y" }] }
    ),
    upload: async (home, u) => {
      homes.push(home);
      const name = u.fileName.replace(/\.kvr$/, "");
      if (name === "Taken" && !u.answer)
        throw new WorksheetError("taken", '"Taken": a worksheet of that name is there', {
          name,
          taken: ["taken.kvr"],
          freeName: "Taken-2",
        });
      if (name === "Damaged")
        throw new WorksheetError("refused", "kavorin: Damaged.kvr: it ends before the worksheet is complete");
      if (name.includes("/")) throw new WorksheetError("bad name", `"${name}": a name cannot hold "/"`);
      if (name === "Big") throw new WorksheetError("too large", "Big.kvr: larger than any worksheet");
      return { name: u.answer === "keep both" ? `${name}-2` : name, file: `${name}.kvr`, replaced: [] };
    },
    remove: async (home, name) => {
      homes.push(home);
      const e = fault(name);
      if (e) throw e;
      return { id: "1", name, file: `${name}.kvr`, removedAt: 7 };
    },
    restore: async (home, id) => (homes.push(home), { name: `restored ${id}`, file: "x.kvr" }),
    office: async (_data, officers) => officers.map((officer) => ({ officer, worksheets: [item] })),
    officeCsv: async () => ({ ...csv, fileName: "office-worksheets.csv", problems: [] }),
  };
  /** @type {{url: string, close: () => Promise<void>}} */ let s;
  before(async () => {
    await writeFile(join(data, "kavorin.ini"), '0,0,28,36,""\r\n');
    const app = {
      ...stubApp(data, false),
      worksheets: { store, officers: async () => ["alice", "maria"], keepRemovedMs: 30 * 24 * 3600 * 1000 },
    };
    s = await serve(false, false, httpHandler(app));
  });
  after(() => s.close());

  /** @type {Record<string, () => Record<string, string>>} */
  const headerSets = {
    alice: () => ({ Cookie: "kavorin_session=alice-token" }),
    maria: () => ({ Cookie: "kavorin_session=maria-token" }),
    own: () => ({ Origin: s.url }),
    elsewhere: () => ({ Origin: "http://elsewhere.example" }),
    json: () => ({ "Content-Type": "application/json" }),
  };
  /** @param {Answer} a */
  const refusal = (a) => JSON.parse(a.body);
  /**
   * method, path, the headers by name, body, status, and what else the answer must have
   * @type {[string, string, string[], string | undefined, number, ((a: Answer) => void)?][]}
   */
  const cases = [
    ["GET", "/worksheets", [], undefined, 401],
    [
      "GET",
      "/worksheets",
      ["alice"],
      undefined,
      200,
      (a) => {
        assert.deepEqual(JSON.parse(a.body), { officer: "alice", role: "officer", worksheets: [item] });
        assert.equal(a.headers["cache-control"], "no-store");
      },
    ],
    [
      "GET",
      "/worksheets/removed",
      ["alice"],
      undefined,
      200,
      (a) => assert.deepEqual(JSON.parse(a.body), { keptDays: 30, removed: [] }),
    ],
    [
      "GET",
      "/worksheets/Smith/kvr",
      ["alice"],
      undefined,
      200,
      (a) => {
        assert.equal(a.body, "Smith kvr");
        assert.equal(
          a.headers["content-disposition"],
          `attachment; filename="Smith.kvr"; filename*=UTF-8''Smith.kvr`,
        );
        assert.equal(a.headers["cache-control"], "private, no-store");
        assert.equal(a.headers["content-length"], "9");
      },
    ],
    [
      "GET",
      `/worksheets/${encodeURIComponent('Mü"l(l)er')}/pdf`,
      ["alice"],
      undefined,
      200,
      (a) =>
        assert.equal(
          a.headers["content-disposition"],
          `attachment; filename="M__l(l)er.pdf"; filename*=UTF-8''M%C3%BC%22l%28l%29er.pdf`,
        ),
    ],
    ["GET", "/worksheets/Smith/kvr", [], undefined, 401],
    ["GET", "/worksheets/Smith/exe", ["alice"], undefined, 404],
    [
      "GET",
      "/worksheets/Missing/json",
      ["alice"],
      undefined,
      404,
      (a) =>
        assert.deepEqual(refusal(a), {
          kind: "not found",
          message: '"Missing": no such worksheet',
          name: "Missing",
        }),
    ],
    [
      "GET",
      "/worksheets/Broken/json",
      ["alice"],
      undefined,
      500,
      (a) => {
        assert.equal(refusal(a).message, "Broken.kvr cannot be read: an input/output error");
        assert.match(logged.join(""), /worksheet failed officer=alice what="download json" error=/);
      },
    ],
    [
      "GET",
      "/worksheets.csv",
      ["alice"],
      undefined,
      200,
      (a) => assert.equal(a.headers["kavorin-left-out"], "1"),
    ],
    ["POST", "/worksheets.csv", ["alice", "own", "json"], '{"names": ["Smith"]}', 200],
    ["POST", "/worksheets.csv", ["alice", "own", "json"], '{"names": "Smith"}', 400],
    ["POST", "/worksheets.csv", ["alice", "json"], '{"names": ["Smith"]}', 403],
    [
      "POST",
      "/worksheets?file=Jones.kvr",
      ["alice", "own"],
      "1,2",
      201,
      (a) => {
        assert.deepEqual(JSON.parse(a.body), { name: "Jones", file: "Jones.kvr", replaced: [] });
        assert.match(logged.join(""), /worksheet uploaded officer=alice worksheet=Jones\n/);
      },
    ],
    // Without an Origin, or with another, nothing is taken.
    [
      "POST",
      "/worksheets?file=Sneaky.kvr",
      ["alice"],
      "1,2",
      403,
      () => assert.match(logged.join(""), /refused why="upload without an Origin" officer=alice /),
    ],
    ["POST", "/worksheets?file=Sneaky.kvr", ["alice", "elsewhere"], "1,2", 403],
    ["POST", "/worksheets?file=Sneaky.kvr", ["own"], "1,2", 401],
    [
      "POST",
      "/worksheets?file=Taken.kvr",
      ["alice", "own"],
      "1,2",
      409,
      (a) =>
        assert.deepEqual(refusal(a), {
          kind: "taken",
          message: '"Taken": a worksheet of that name is there',
          name: "Taken",
          taken: ["taken.kvr"],
          freeName: "Taken-2",
        }),
    ],
    [
      "POST",
      "/worksheets?file=Taken.kvr&answer=keep%20both",
      ["alice", "own"],
      "1,2",
      201,
      (a) => assert.equal(JSON.parse(a.body).name, "Taken-2"),
    ],
    ["POST", "/worksheets?file=Taken.kvr&answer=maybe", ["alice", "own"], "1,2", 400],
    ["POST", `/worksheets?file=${encodeURIComponent("../Jones.kvr")}`, ["alice", "own"], "1,2", 400],
    ["POST", "/worksheets?file=Damaged.kvr", ["alice", "own"], "1,2", 422],
    ["POST", "/worksheets?file=Big.kvr", ["alice", "own"], "1,2", 413],
    // Past what is read at all (a JSON's 1 MiB and one byte): the router's 413.
    ["POST", "/worksheets?file=Huge.json", ["alice", "own"], "x".repeat(1024 * 1024 + 2), 413],
    [
      "DELETE",
      "/worksheets/Smith",
      ["alice", "own"],
      undefined,
      200,
      (a) => assert.equal(JSON.parse(a.body).name, "Smith"),
    ],
    ["DELETE", "/worksheets/Smith", ["alice"], undefined, 403],
    ["DELETE", "/worksheets/Missing", ["alice", "own"], undefined, 404],
    ["POST", "/worksheets/removed/17/restore", ["alice", "own"], undefined, 200],
    ["POST", "/worksheets/removed/17/restore", ["alice", "elsewhere"], undefined, 403],
    // The office: a manager's only.
    ["GET", "/office", ["alice"], undefined, 403],
    ["GET", "/office", [], undefined, 401],
    [
      "GET",
      "/office",
      ["maria"],
      undefined,
      200,
      (a) =>
        assert.deepEqual(
          JSON.parse(a.body).officers.map((/** @type {{officer: string}} */ o) => o.officer),
          ["alice", "maria"],
        ),
    ],
    ["GET", "/office.csv", ["alice"], undefined, 403],
    [
      "GET",
      "/office.csv",
      ["maria"],
      undefined,
      200,
      (a) => assert.match(String(a.headers["content-disposition"]), /filename="office-worksheets\.csv"/),
    ],
    ["GET", "/office/alice/Smith/json", ["alice"], undefined, 403],
    [
      "GET",
      "/office/alice/Smith/pdf",
      ["maria"],
      undefined,
      200,
      (a) => {
        assert.equal(a.body, "Smith pdf");
        assert.match(
          logged.join(""),
          /manager download manager=maria officer=alice worksheet=Smith file=Smith\.pdf\n/,
        );
      },
    ],
    // A manager reads the figures and the pages, never takes the file.
    ["GET", "/office/alice/Smith/kvr", ["maria"], undefined, 404],
    ["GET", "/office/nobody/Smith/json", ["maria"], undefined, 404],
    ["GET", "/office/..%2Falice/Smith/json", ["maria"], undefined, 404],
    ["GET", "/office/alice/Missing/json", ["maria"], undefined, 404],
  ];
  for (const [method, path, names, body, status, more] of cases)
    test(`${method} ${path}${names.length ? ` (${names.join(", ")})` : ""}: ${status}`, async () => {
      const headers = Object.assign({}, ...names.map((n) => /** @type {() => object} */ (headerSets[n])()));
      const answer = await send(s.url, method, path, headers, body);
      assert.equal(answer.status, status, answer.body);
      assert.equal(answer.headers["x-content-type-options"], "nosniff");
      more?.(answer);
    });

  test("an officer's routes are only ever about the officer's own folder", () => {
    assert.ok(homes.length > 0);
    assert.deepEqual([...new Set(homes)], [join(data, "home", "alice")]);
  });
});
