// kavorin-web's command line: help, version, the usage errors (status 2),
// the listen rules, and the user subcommands that keep DIR/users.

import { test, describe, after } from "node:test";
import assert from "node:assert/strict";
import { readFile, stat, rm } from "node:fs/promises";
import { readFileSync } from "node:fs";
import * as h from "./harness.js";

/** @type {string[]} */
const folders = [];
after(async () => {
  for (const f of folders) await rm(f, { recursive: true, force: true });
});
async function data() {
  const d = await h.tempFolder("cli");
  folders.push(d);
  return d;
}

describe("help and version", () => {
  test("--help shows the usage and ends with 0", () => {
    const r = h.runCli(["--help"]);
    assert.equal(r.status, 0);
    assert.match(r.stdout, /^Usage: kavorin-web --data DIR/);
    assert.match(r.stdout, /Exit status: 0 done, 1 failed, 2 wrong usage/);
  });
  test("--version is package.json's, which follows the program's", () => {
    const pkg = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8"));
    assert.deepEqual(h.runCli(["--version"]), {
      status: 0,
      stdout: `kavorin-web ${pkg.version}\n`,
      stderr: "",
    });
  });
});

describe("usage errors end with 2 and say what is wrong", () => {
  // arguments, what standard error says
  const cases = [
    [[], "--data DIR is needed"],
    [["--data"], "option '--data' needs a value"],
    [["--data", "d", "--bogus"], "unknown option '--bogus'"],
    [["--data", "d", "extra"], "unexpected argument 'extra'"],
    [["--data", "d", "--listen", "8080"], "--listen: '8080' is not ADDR:PORT"],
    [["--data", "d", "--listen", "127.0.0.1:70000"], "--listen: '127.0.0.1:70000' is not ADDR:PORT"],
    [["--data", "d", "--tls-cert", "c.pem"], "--tls-cert and --tls-key go together"],
    [["--data", "d", "--idle-timeout", "soon"], "--idle-timeout: 'soon' is no time"],
    [["--data", "d", "--max-sessions", "0"], "--max-sessions: '0' is no whole number of 1 or more"],
    [["--data", "d", "--no-sandbox=yes"], "option '--no-sandbox' takes no value"],
    [["--data", "d", "--password-stdin"], "--password-stdin goes with user add or passwd"],
    [["user", "add", "--data", "d"], "user add needs one NAME"],
    [["user", "add", "Alice", "--data", "d"], "'Alice' is no user name"],
    [["user", "add", "a/b", "--data", "d"], "'a/b' is no user name"],
    [["user", "add", "..", "--data", "d"], "'..' is no user name"],
    [["user", "add", "x".repeat(33), "--data", "d"], `'${"x".repeat(33)}' is no user name`],
    [["user", "list", "alice", "--data", "d"], "user list takes no NAME"],
    [
      ["user", "remove", "alice", "--data", "d", "--password-stdin"],
      "--password-stdin does not go with user remove",
    ],
    [["user", "rename", "alice", "--data", "d"], "user: 'rename' is none of add, passwd, remove, list"],
    [["user", "list"], "user needs --data DIR"],
    [["--data", "d", "--listen", "0.0.0.0:8080"], "plain HTTP on 0.0.0.0 would send passwords in clear"],
  ];
  for (const [args, message] of cases)
    test(`kavorin-web ${/** @type {string[]} */ (args).join(" ")}`, () => {
      const r = h.runCli(/** @type {string[]} */ (args));
      assert.equal(r.status, 2, r.stderr);
      assert.ok(r.stderr.includes(`kavorin-web: ${message}`), r.stderr);
      assert.match(r.stderr, /Try 'kavorin-web --help' for more information\.\n$/);
    });
});

describe("the listen rules", () => {
  test("plain HTTP on another address than loopback starts with --insecure-http", async (t) => {
    const server = await h.startServer({ args: ["--listen", "0.0.0.0:0", "--insecure-http"] });
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
    });
    assert.match(server.log(), /listening on http:\/\/0\.0\.0\.0:\d+\//);
  });

  test(
    "with a certificate and key: HTTPS, and the cookie is Secure",
    { skip: h.commandExists("openssl") ? false : "no openssl" },
    async (t) => {
      const dir = await data();
      const { execFileSync } = await import("node:child_process");
      execFileSync(
        "openssl",
        [
          "req",
          "-x509",
          "-newkey",
          "rsa:2048",
          "-nodes",
          "-days",
          "1",
          "-subj",
          "/CN=127.0.0.1",
          "-keyout",
          `${dir}/key.pem`,
          "-out",
          `${dir}/cert.pem`,
        ],
        { stdio: "ignore" },
      );
      const server = await h.startServer({
        args: ["--listen", "127.0.0.1:0", "--tls-cert", `${dir}/cert.pem`, "--tls-key", `${dir}/key.pem`],
      });
      t.after(async () => {
        await server.stop();
        await h.removeServer(server);
      });
      assert.match(server.url, /^https:/);
      const https = await import("node:https");
      const cookie = await new Promise((resolve, reject) => {
        const req = https.request(
          `${server.url}/login`,
          {
            method: "POST",
            rejectUnauthorized: false,
            headers: { "Content-Type": "application/x-www-form-urlencoded" },
          },
          (res) => resolve(res.headers["set-cookie"]?.[0]),
        );
        req.on("error", reject);
        req.end("user=alice&password=alice-secret");
      });
      assert.match(String(cookie), /; HttpOnly; SameSite=Strict; Path=\/; Secure$/);
    },
  );
});

describe("user add, passwd, remove, list", () => {
  test("the users file: added, listed, a changed password, removed; mode 0600, salted scrypt", async () => {
    const d = await data();
    /** @param {string[]} args @param {string} [input] */
    const run = (args, input) => h.runCli(["user", ...args, "--data", d], { input });
    assert.equal(run(["add", "alice", "--password-stdin"], "first secret\n").status, 0);
    assert.equal(run(["add", "bob.b-2_x", "--password-stdin"], "other\n").status, 0);
    assert.deepEqual(run(["list"]), { status: 0, stdout: "alice\nbob.b-2_x\n", stderr: "" });
    const users = `${d}/users`;
    assert.equal((await stat(users)).mode & 0o777, 0o600);
    const before = await readFile(users, "utf8");
    assert.match(before, /^alice:scrypt:131072:8:1:[A-Za-z0-9+/=]{24}:[A-Za-z0-9+/=]{44}$/m);
    assert.doesNotMatch(before, /first secret/);

    const again = run(["add", "alice", "--password-stdin"], "x\n");
    assert.deepEqual([again.status, again.stderr], [1, "kavorin-web: user 'alice' is there already\n"]);
    assert.equal(run(["passwd", "alice", "--password-stdin"], "second secret\n").status, 0);
    const after = await readFile(users, "utf8");
    assert.notEqual(after.split("\n")[0], before.split("\n")[0]);
    assert.equal(after.split("\n")[1], before.split("\n")[1], "bob's line as it was");

    const server = await h.startServer({ data: d, officers: {} });
    try {
      // field: the old password no longer logs in, the new one does
      const login = async (/** @type {string} */ password) =>
        (
          await fetch(`${server.url}/login`, {
            method: "POST",
            body: new URLSearchParams({ user: "alice", password }),
            redirect: "manual",
          })
        ).status;
      assert.equal(await login("first secret"), 401);
      assert.equal(await login("second secret"), 303);
      const cookie = await h.cookieFor(server.url, "alice", "second secret");
      const prints = async () =>
        (await fetch(`${server.url}/prints`, { headers: { Cookie: cookie } })).status;
      assert.equal(await prints(), 200);
      assert.equal(run(["remove", "alice"]).status, 0);
      assert.equal(await login("second secret"), 401, "a removed officer cannot log in");
      assert.equal(await prints(), 401, "nor go on with a login made before");
    } finally {
      await server.stop();
    }
    assert.deepEqual(run(["list"]).stdout, "bob.b-2_x\n");
    const gone = run(["remove", "alice"]);
    assert.deepEqual([gone.status, gone.stderr], [1, "kavorin-web: there is no user 'alice'\n"]);
    const empty = run(["add", "carol", "--password-stdin"], "\n");
    assert.deepEqual(
      [empty.status, empty.stderr],
      [1, "kavorin-web: the password is empty; nothing was changed\n"],
    );
  });

  test("without a terminal and without --password-stdin, user add says how", async () => {
    const d = await data();
    // setsid: a session without a controlling terminal.
    const r = h.runCli(["user", "add", "alice", "--data", d], { prefix: ["setsid", "-w"] });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /no terminal to ask the password on: give it with --password-stdin/);
    assert.deepEqual(h.runCli(["user", "list", "--data", d]).stdout, "");
  });
});
