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
    [["user", "rename", "alice", "--data", "d"], "user: 'rename' is none of add, passwd, set, remove, list"],
    [["user", "set", "alice", "--data", "d"], "user set needs --manager or --officer"],
    [["user", "set", "--manager", "--data", "d"], "user set needs one NAME"],
    [
      ["user", "add", "alice", "--manager", "--officer", "--data", "d"],
      "--manager and --officer do not go together",
    ],
    [["user", "passwd", "alice", "--manager", "--data", "d"], "--manager does not go with user passwd"],
    [["user", "remove", "alice", "--officer", "--data", "d"], "--officer does not go with user remove"],
    [["--data", "d", "--manager"], "--manager goes with user add or set"],
    [["--data", "d", "--keep-removed", "0"], "--keep-removed must be more than 0"],
    [["--data", "d", "--keep-removed", "a month"], "--keep-removed: 'a month' is no time"],
    [["user", "list"], "user needs --data DIR"],
    [["--data", "d", "--listen", "0.0.0.0:8080"], "plain HTTP on 0.0.0.0 would send passwords in clear"],
    [["--data", "d", "--auth", "ldap,kerberos"], "--auth: 'kerberos' is none of local, ldap"],
    [["--data", "d", "--auth", "local,local"], "--auth: local is named twice"],
    [["--data", "d", "--auth", "local,ldap"], "--auth ldap needs --ldap-url: where the office directory is"],
    [["--data", "d", "--ldap-group", "cn=officers"], "--ldap-group needs --ldap-url"],
    [["--data", "d", "--ldap-membership", "memberOf"], "--ldap-membership needs --ldap-url"],
    [
      ["--data", "d", "--ldap-url", "ldap://ldap.example"],
      "--ldap-url is given but the directory is not used: name it in --auth (--auth local,ldap) or give --auth-header",
    ],
    [
      ["--data", "d", "--auth", "ldap", "--ldap-url", "ldap://x", "--ldap-membership", "group"],
      "--ldap-membership: 'group' is none of member, memberOf",
    ],
    [
      ["--data", "d", "--auth", "ldap", "--ldap-url", "ldap://x", "--ldap-timeout", "0"],
      "--ldap-timeout must be more than 0",
    ],
    [
      ["--data", "d", "--auth-header", "Remote-User"],
      "--auth-header needs --auth-proxy ADDR[/BITS],...: the header is believed only from the sign-on proxy's addresses",
    ],
    [["--data", "d", "--auth-proxy", "127.0.0.1"], "--auth-proxy goes with --auth-header"],
    [
      ["--data", "d", "--auth-header", "Remote User", "--auth-proxy", "127.0.0.1"],
      "--auth-header: 'Remote User' is no header name",
    ],
    [
      ["--data", "d", "--auth-header", "Remote-User", "--auth-proxy", "0.0.0.0/0"],
      "--auth-proxy: '0.0.0.0/0' would believe every address",
    ],
    [
      [
        "--data",
        "d",
        "--auth-header",
        "Remote-User",
        "--auth-proxy",
        "::1",
        "--auth-logout-url",
        "javascript:alert(1)",
      ],
      "--auth-logout-url: 'javascript:alert(1)' is neither an http:// or https:// address nor a path of this server",
    ],
    [
      ["--data", "d", "--auth-logout-url", "//elsewhere.example/x"],
      "--auth-logout-url: '//elsewhere.example/x' is neither",
    ],
    [["user", "list", "--data", "d", "--auth", "ldap"], "--auth does not go with user list"],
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
    // The list is of the users file's officers; the directory's are not there.
    assert.deepEqual(run(["list"]), {
      status: 0,
      stdout: "alice\nbob.b-2_x\n",
      stderr:
        "kavorin-web: officers who sign in with the office directory or the sign-on proxy are not listed (the directory holds them)\n",
    });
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

  test("each says what it did, on one line of standard output", async () => {
    const d = await data();
    /** @param {string[]} args @param {string} [input] */
    const run = (args, input) => h.runCli(["user", ...args, "--data", d], { input });
    // arguments, what it says
    const cases = [
      [["add", "alice", "--password-stdin"], "added officer alice\n"],
      [["passwd", "alice", "--password-stdin"], "changed the password of officer alice (logged out)\n"],
      [["remove", "alice"], `removed officer alice (logged out; the folder ${d}/home/alice stays)\n`],
    ];
    for (const [args, said] of cases)
      assert.deepEqual(run(/** @type {string[]} */ (args), "a secret\n"), {
        status: 0,
        stdout: said,
        stderr: "",
      });
  });

  test(
    "run as root on a folder of another user's, the files stay that user's, in their mode",
    { skip: process.getuid?.() === 0 ? false : "not root" },
    async () => {
      const d = await data();
      const { chown, chmod, writeFile } = await import("node:fs/promises");
      await chown(d, 12345, 12345);
      /** @param {string[]} args */
      const run = (...args) => h.runCli(["user", ...args, "--data", d], { input: "a secret\n" });
      assert.equal(run("add", "alice", "--password-stdin").status, 0);
      assert.equal(run("add", "bob", "--password-stdin").status, 0);
      const logins = `${d}/logins`;
      const future = Date.now() + 3_600_000;
      await writeFile(logins, `${"a".repeat(64)} alice ${future} x\n${"b".repeat(64)} bob ${future} y\n`);
      await chown(logins, 12345, 12345);
      await chmod(logins, 0o640);
      assert.equal(run("passwd", "alice", "--password-stdin").status, 0);
      assert.equal(run("remove", "bob").status, 0);
      const owner = async (/** @type {string} */ f) => {
        const st = await stat(f);
        return [st.uid, st.gid, st.mode & 0o777];
      };
      assert.deepEqual(await owner(`${d}/users`), [12345, 12345, 0o600]);
      assert.deepEqual(await owner(logins), [12345, 12345, 0o640]);
      assert.equal(await readFile(logins, "utf8"), "", "both officers' logins ended");
    },
  );

  const root = process.getuid?.() === 0;
  test(
    "a users file the server's user cannot read: the server does not start, and says why",
    {
      skip: root && !h.asOtherUser() ? "no other user that can reach the tree" : false,
    },
    async () => {
      const d = await data();
      assert.equal(
        h.runCli(["user", "add", "alice", "--data", d, "--password-stdin"], { input: "x\n" }).status,
        0,
      );
      const { chmod, chown } = await import("node:fs/promises");
      // As root: the server as another user, the file root's (as a root's user add left it before).
      if (root) await chown(d, 12345, 12345);
      else await chmod(`${d}/users`, 0);
      const r = h.runCli(["--data", d, "--listen", "127.0.0.1:0", "--kavorin", h.kavorin], {
        prefix: root ? h.asOtherUser() : [],
      });
      assert.equal(r.status, 1, r.stderr);
      assert.match(
        r.stderr,
        new RegExp(
          `^kavorin-web: ${d}/users cannot be read by the server's user (\\S+ )?\\(uid \\d+\\): give it to that user`,
          "m",
        ),
      );
    },
  );

  test("a hand-broken line of DIR/users is skipped and said, kept, and never an officer", async (t) => {
    const d = await data();
    assert.equal(
      h.runCli(["user", "add", "alice", "--data", d, "--password-stdin"], { input: "alice-secret\n" }).status,
      0,
    );
    const good = await readFile(`${d}/users`, "utf8");
    const [, , , , , salt, hash] = good.trim().split(":");
    // each a copy of alice's line, broken in one way
    const broken = [
      `bob:scrypt:abc:8:1:${salt}:${hash}`,
      `Carol:scrypt:131072:8:1:${salt}:${hash}`,
      `../x:scrypt:131072:8:1:${salt}:${hash}`,
      `dave:scrypt:131072:8:1:${salt}`,
      `erin:md5:131072:8:1:${salt}:${hash}`,
      `fred:scrypt:1048576:1024:1:${salt}:${hash}`,
      `gina:scrypt:131072:8:1:${salt}:${hash}==`,
      `alice:scrypt:131072:8:1:${salt}:${hash}`,
    ];
    const { writeFile } = await import("node:fs/promises");
    await writeFile(`${d}/users`, good + broken.join("\n") + "\n", { mode: 0o600 });
    const list = h.runCli(["user", "list", "--data", d]);
    assert.equal(list.status, 0);
    assert.equal(list.stdout, "alice\n");
    const warnings = list.stderr
      .trim()
      .split("\n")
      .filter((line) => !line.includes("are not listed"));
    assert.equal(warnings.length, broken.length, list.stderr);
    for (const [i, w] of warnings.entries()) assert.match(w, new RegExp(`users: line ${i + 2} is skipped: `));
    assert.doesNotMatch(list.stderr, new RegExp(String(hash).slice(0, 10)), "no hash in the warnings");
    // A command keeps the broken lines for the office to mend.
    assert.equal(
      h.runCli(["user", "add", "hank", "--data", d, "--password-stdin"], { input: "x\n" }).status,
      0,
    );
    const after = await readFile(`${d}/users`, "utf8");
    for (const line of broken) assert.ok(after.includes(`${line}\n`), line);

    // (each name from an address of its own, past the limit per address)
    const server = await h.startServer({ data: d, officers: {}, args: ["--proxy"] });
    t.after(() => server.stop());
    // (alice and hank first now)
    assert.match(server.log(), /users: line 3 is skipped: its scrypt cost is not one the server can check\n/);
    assert.equal(
      server
        .log()
        .split("\n")
        .filter((l) => / is skipped: /.test(l)).length,
      broken.length - 1,
    );
    for (const name of ["bob", "Carol", "../x", "dave", "erin", "fred", "gina"]) {
      const r = await fetch(`${server.url}/login`, {
        method: "POST",
        body: new URLSearchParams({ user: name, password: "alice-secret" }),
        headers: { "X-Forwarded-For": name },
        redirect: "manual",
      });
      assert.equal(r.status, 401, name);
    }
    assert.equal(
      (await h.cookieFor(server.url, "alice", "alice-secret")).startsWith("kavorin_session="),
      true,
    );
    assert.doesNotMatch(server.log(), /request failed/);
  });

  test("roles: a manager added or made, an officer again; the line keeps the hash; older lines are officers'", async () => {
    const d = await data();
    /** @param {string[]} args */
    const run = (...args) => h.runCli(["user", ...args, "--data", d], { input: "a secret\n" });
    const said = (/** @type {string[]} */ ...args) => {
      const r = run(...args);
      assert.equal(r.status, 0, r.stderr);
      return r.stdout;
    };
    assert.equal(said("add", "maria", "--manager", "--password-stdin"), "added office manager maria\n");
    assert.equal(said("add", "alice", "--officer", "--password-stdin"), "added officer alice\n");
    assert.equal(said("add", "bob", "--password-stdin"), "added officer bob\n");
    assert.equal(said("list"), "maria (manager)\nalice\nbob\n");
    const line = (/** @type {string} */ name) =>
      readFileSync(`${d}/users`, "utf8")
        .split("\n")
        .find((l) => l.startsWith(`${name}:`)) ?? "";
    assert.match(line("maria"), /^maria:scrypt:131072:8:1:[^:]+:[^:]+:manager$/);
    // An officer's line is as it always was: an older server reads it.
    assert.match(line("alice"), /^alice:scrypt:131072:8:1:[^:]+:[^:]+$/);
    const alice = line("alice");
    assert.equal(
      said("set", "alice", "--manager"),
      "alice is an office manager now (reads every officer's worksheets)\n",
    );
    assert.equal(line("alice"), `${alice}:manager`, "the same hash, the role after it");
    assert.equal(
      said("set", "alice", "--officer"),
      "alice is an officer now (only the officer's own worksheets)\n",
    );
    assert.equal(line("alice"), alice);
    // A new password keeps the role.
    said("passwd", "maria", "--password-stdin");
    assert.match(line("maria"), /:manager$/);
    const nobody = run("set", "carol", "--manager");
    assert.deepEqual([nobody.status, nobody.stderr], [1, "kavorin-web: there is no user 'carol'\n"]);
    // A line with a role it does not know is skipped and said, as any broken line.
    const { appendFile } = await import("node:fs/promises");
    await appendFile(`${d}/users`, `${alice.replace(/^alice/, "dave")}:boss\n`);
    const list = run("list");
    assert.equal(list.stdout, "maria (manager)\nalice\nbob\n");
    assert.match(list.stderr, /users: line 4 is skipped: 'boss' is no role \(manager or officer\)/);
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
