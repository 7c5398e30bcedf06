// Officers from the office directory, against a real one (slapd of the
// test's own): the login table for a direct bind and for search-then-bind,
// with either way of reading the groups; the look-up of the trusted-header
// path; StartTLS and ldaps:// with a test CA; the service password file;
// and a directory that does not answer or has stopped.

import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Client } from "ldapts";
import { openDirectory, DirectorySettingsError, messages } from "../server/directory.js";
import * as h from "./harness.js";
import * as s from "./support/slapd.js";

const skip = s.slapdPath ? false : "no slapd";

/** A file of DIR with TEXT and MODE. @param {string} dir @param {string} name @param {string} text @param {number} mode */
function file(dir, name, text, mode) {
  const path = join(dir, name);
  writeFileSync(path, text);
  chmodSync(path, mode);
  return path;
}

/**
 * @typedef {{officer: string, manager: boolean} | {answer: string, why?: RegExp, unseen?: true}} Expected
 * The login table: [what, user, password, expected]; unseen: the directory
 * is not even asked.
 * @type {[string, string, string, Expected][]}
 */
const logins = [
  ["right password", "alice", "alice-pw", { officer: "alice", manager: false }],
  [
    "a manager, typed in capitals, spelt Bob by the directory",
    "BOB",
    "bob-pw",
    { officer: "bob", manager: true },
  ],
  ["in the managers' group only", "dave", "dave-pw", { officer: "dave", manager: true }],
  ["wrong password", "alice", "alice-wrong", { answer: "wrong" }],
  ["unknown user", "zoe", "zoe-pw", { answer: "wrong" }],
  ["empty password", "alice", "", { answer: "wrong", why: /empty password/, unseen: true }],
  ["outside the group", "carol", "carol-pw", { answer: "outside", why: /not a member of cn=officers/ }],
  ["outside the group, wrong password", "carol", "carol-wrong", { answer: "wrong" }],
  ["* alone", "*", "alice-pw", { answer: "wrong" }],
  ["* matching alice were it not escaped", "al*", "alice-pw", { answer: "wrong" }],
  [")( widening the filter were it not escaped", "*)(uid=alice", "alice-pw", { answer: "wrong" }],
  [", adding an RDN were it not escaped", "alice,ou=people", "alice-pw", { answer: "wrong" }],
  ["= naming another attribute were it not escaped", "uid=alice", "alice-pw", { answer: "wrong" }],
  ["a NUL", "alice\0", "alice-pw", { answer: "wrong", why: /NUL/, unseen: true }],
  // Found only when # , = and \ are escaped right: then the name is refused.
  ["DN specials in a real uid", "#ko,lee=park\\jr", "ko-pw", { answer: "bad-name", why: /#ko,lee=park\\jr/ }],
  ["not a valid officer name", "jürgen", "jurgen-pw", { answer: "bad-name" }],
  ["not a valid officer name, wrong password", "jürgen", "wrong", { answer: "wrong" }],
];

/** @param {import("../server/directory.js").Answer} got @param {Expected} want @param {string} what */
function assertAnswer(got, want, what) {
  if ("officer" in want) {
    assert.ok(got.ok, `${what}: ${JSON.stringify(got)}`);
    assert.equal(got.officer, want.officer, what);
    assert.equal(got.manager, want.manager, what);
    return;
  }
  assert.ok(!got.ok, `${what}: ${JSON.stringify(got)}`);
  assert.equal(got.answer, want.answer, `${what}: ${got.why}`);
  if (want.why) assert.match(got.why, want.why, what);
}

describe("the office directory", { skip, timeout: 120_000 }, () => {
  /** @type {s.TestDirectory} */
  let d;
  /** @type {string} */
  let servicePasswordFile;
  /** @type {Record<string, import("../server/directory.js").DirectorySettings>} */
  let ways;
  before(async () => {
    d = await s.startDirectory({ tls: s.haveOpenssl });
    servicePasswordFile = file(d.dir, "service-password", `${s.servicePassword}\n`, 0o600);
    const groups = { group: s.officersGroup, managerGroup: s.managersGroup };
    const direct = { url: d.url, bindDn: `uid={user},${s.people}`, ...groups };
    const search = {
      url: d.url,
      searchBase: s.people,
      searchFilter: "(&(objectClass=inetOrgPerson)(uid={user}))",
      serviceDn: s.serviceDn,
      servicePasswordFile,
      ...groups,
    };
    ways = {
      "direct bind, group's member": direct,
      "direct bind, officer's memberOf": { ...direct, membership: "memberOf" },
      "search then bind, group's member": search,
      "search then bind, officer's memberOf": { ...search, membership: "memberOf" },
    };
  });
  after(() => s.removeDirectory(d));

  test("the directory would take an empty password (so it must never be sent)", async () => {
    const client = new Client({ url: d.url, timeout: 10_000 });
    await client.bind(s.personDn("alice"), "");
    await client.unbind();
  });

  test("the login table, for each way of binding and of reading the groups", async () => {
    for (const [way, settings] of Object.entries(ways)) {
      const directory = openDirectory(settings);
      for (const [what, user, password, want] of logins) {
        /** @type {import("../server/directory.js").Answer | undefined} */
        let got;
        const seen = await s.seenDuring(d, async () => (got = await directory.authenticate(user, password)));
        assertAnswer(/** @type {any} */ (got), want, `${way}: ${what}`);
        if ("unseen" in want) {
          assert.equal(seen.connections, 0, `${way}: ${what}: the directory was asked:\n${seen.text}`);
          assert.doesNotMatch(seen.text, /BIND dn="uid=alice/, `${way}: ${what}`);
        }
      }
    }
  });

  test("the answers' messages: the rule for a name, the directory's own text", async () => {
    const directory = openDirectory(ways["search then bind, group's member"] ?? assert.fail());
    const badName = await directory.authenticate("jürgen", "jurgen-pw");
    assert.ok(!badName.ok);
    assert.equal(badName.message, messages.badName("jürgen"));
    assert.match(badName.message, /1 to 32 characters of a-z, 0-9, '\.', '_', '-'/);
    const wrong = await directory.authenticate("alice", "nope");
    assert.ok(!wrong.ok);
    assert.equal(wrong.message, "Wrong name or password.");
    assert.match(wrong.why, /result 49/);
  });

  test("the trusted-header look-up: entry, groups and name without a password", async () => {
    /** @type {[string, Expected][]} */
    const table = [
      ["alice", { officer: "alice", manager: false }],
      ["Bob", { officer: "bob", manager: true }],
      ["dave", { officer: "dave", manager: true }],
      ["carol", { answer: "outside" }],
      ["zoe", { answer: "wrong", why: /no such user/ }],
      ["al*", { answer: "wrong" }],
      ["*)(uid=alice", { answer: "wrong" }],
      ["jürgen", { answer: "bad-name" }],
      ["#ko,lee=park\\jr", { answer: "bad-name" }],
      ["", { answer: "wrong" }],
      ["alice\0", { answer: "wrong", why: /NUL/ }],
    ];
    const search = ways["search then bind, group's member"] ?? assert.fail();
    // A direct bind's DN read by the service account.
    const direct = {
      ...(ways["direct bind, group's member"] ?? assert.fail()),
      serviceDn: s.serviceDn,
      servicePasswordFile,
    };
    for (const [way, settings] of Object.entries({ search, direct })) {
      const directory = openDirectory(settings);
      for (const [user, want] of table) assertAnswer(await directory.lookup(user), want, `${way}: ${user}`);
    }
    // Without the service account the office's directory shows nothing.
    const anonymous = openDirectory(ways["direct bind, group's member"] ?? assert.fail());
    assertAnswer(await anonymous.lookup("alice"), { answer: "wrong" }, "anonymous look-up");
  });

  test(
    "StartTLS and ldaps:// with the test CA; another CA is refused",
    { skip: !s.haveOpenssl },
    async () => {
      const bindDn = `uid={user},${s.people}`;
      const caFile = /** @type {string} */ (d.caFile);
      const startTls = openDirectory({ url: d.url, startTls: true, caFile, bindDn });
      const seen = await s.seenDuring(d, async () =>
        assertAnswer(
          await startTls.authenticate("alice", "alice-pw"),
          { officer: "alice", manager: false },
          "StartTLS",
        ),
      );
      assert.match(seen.text, /EXT oid=1\.3\.6\.1\.4\.1\.1466\.20037/);
      assert.match(
        seen.text,
        /BIND dn="uid=alice,ou=people,dc=example,dc=org" mech=SIMPLE bind_ssf=0 ssf=(?!0\b)\d+/,
      );
      const ldaps = openDirectory({ url: /** @type {string} */ (d.ldapsUrl), caFile, bindDn });
      assertAnswer(
        await ldaps.authenticate("alice", "alice-pw"),
        { officer: "alice", manager: false },
        "ldaps",
      );
      assert.deepEqual(await ldaps.check(), { ok: true });

      const otherCa = s.makeCa(d.dir, "other", false);
      for (const settings of [
        { url: d.url, startTls: true, caFile: otherCa, bindDn },
        { url: /** @type {string} */ (d.ldapsUrl), caFile: otherCa, bindDn },
      ]) {
        const r = await openDirectory(settings).authenticate("alice", "alice-pw");
        assertAnswer(r, { answer: "unavailable", why: /certificate/i }, `${settings.url} with another CA`);
        assert.ok(!r.ok && r.message === messages.unavailable);
      }
    },
  );

  test("the service password file: read at the start, refused when others may read it", async () => {
    const search = ways["search then bind, group's member"] ?? assert.fail();
    const withFile = (/** @type {string} */ path) => ({ ...search, servicePasswordFile: path });
    assert.deepEqual(
      await openDirectory(withFile(file(d.dir, "pw-0640", `${s.servicePassword}\n`, 0o640))).check(),
      {
        ok: true,
      },
    );
    assert.deepEqual(
      await openDirectory(withFile(file(d.dir, "pw-crlf", `${s.servicePassword}\r\n`, 0o600))).check(),
      {
        ok: true,
      },
    );
    for (const [what, path, message] of [
      ["readable by others", file(d.dir, "pw-0644", s.servicePassword, 0o644), /mode 0644.*every user/],
      ["writable by others", file(d.dir, "pw-0602", s.servicePassword, 0o602), /mode 0602/],
      ["empty", file(d.dir, "pw-empty", "\nsecond line\n", 0o600), /no password on its first line/],
      ["missing", join(d.dir, "pw-none"), /cannot read .*pw-none/],
    ])
      assert.throws(
        () => openDirectory(withFile(/** @type {string} */ (path))),
        (e) => e instanceof DirectorySettingsError && /** @type {RegExp} */ (message).test(e.message),
        /** @type {string} */ (what),
      );

    // A wrong service password is the directory's trouble, not the officer's.
    const wrong = openDirectory(withFile(file(d.dir, "pw-wrong", "not it\n", 0o600)));
    assertAnswer(
      await wrong.authenticate("alice", "alice-pw"),
      { answer: "unavailable", why: /service account cn=kavorin-web.*result 49/ },
      "wrong service password",
    );
    const check = await wrong.check();
    assert.ok(!check.ok && /result 49/.test(check.why));
  });

  test("settings that cannot work are refused with the reason", () => {
    const base = { url: d.url, bindDn: "uid={user},ou=people,dc=example,dc=org" };
    for (const [settings, message] of [
      [{ ...base, url: "http://127.0.0.1" }, /is not ldap:\/\/HOST/],
      [{ ...base, url: "ldap://" }, /is not ldap:\/\/HOST/],
      [{ ...base, url: "ldap://127.0.0.1:99999" }, /is not ldap:\/\/HOST/],
      [{ ...base, url: "ldaps://127.0.0.1", startTls: true }, /--ldap-starttls goes with an ldap:\/\//],
      [{ ...base, caFile: "/nonexistent/ca.pem", startTls: true }, /--ldap-ca: cannot read/],
      [{ url: d.url }, /needs --ldap-bind-dn or --ldap-search-base/],
      [{ ...base, bindDn: "uid=alice,dc=example,dc=org" }, /has no \{user\}/],
      [{ url: d.url, searchBase: s.people, searchFilter: "(uid=alice)" }, /has no \{user\}/],
      [{ url: d.url, searchBase: s.people, searchFilter: "(uid={user}" }, /is no LDAP filter/],
      [{ ...base, serviceDn: s.serviceDn }, /go together/],
      [
        { url: d.url, bindDn: "{user}@office.example", group: s.officersGroup },
        /give --ldap-search-base too/,
      ],
      [{ ...base, timeoutMs: 0 }, /time-out/],
    ])
      assert.throws(
        () => openDirectory(/** @type {any} */ (settings)),
        (e) => e instanceof DirectorySettingsError && /** @type {RegExp} */ (message).test(e.message),
        JSON.stringify(settings),
      );
  });
});

describe("a directory that does not answer", { skip, timeout: 120_000 }, () => {
  /** @type {s.TestDirectory} */
  let d;
  before(async () => (d = await s.startDirectory()));
  after(() => s.removeDirectory(d));

  test("paused: the answer is 'does not answer' once the time-out is over, and a check fails", async () => {
    const timeoutMs = 1500;
    const password = file(d.dir, "service-password", s.servicePassword, 0o600);
    const ways = [
      { url: d.url, bindDn: `uid={user},${s.people}`, group: s.officersGroup, timeoutMs },
      {
        url: d.url,
        searchBase: s.people,
        serviceDn: s.serviceDn,
        servicePasswordFile: password,
        group: s.officersGroup,
        timeoutMs,
      },
    ];
    for (const settings of ways)
      assertAnswer(
        await openDirectory(settings).authenticate("alice", "alice-pw"),
        { officer: "alice", manager: false },
        "before",
      );
    d.pause();
    try {
      for (const settings of ways) {
        const directory = openDirectory(settings);
        const started = Date.now();
        const r = await directory.authenticate("alice", "alice-pw");
        const took = Date.now() - started;
        assertAnswer(r, { answer: "unavailable", why: /no answer within 1\.5 s/ }, "paused");
        assert.ok(!r.ok && r.message === "The office directory does not answer; try again or ask IT");
        // Given up by the time-out, not by some other fault; and not held up.
        assert.ok(took >= timeoutMs - 100 && took < timeoutMs + 5000, `answered after ${took} ms`);
        const check = await directory.check();
        assert.ok(!check.ok && /no answer within/.test(check.why));
        assertAnswer(await directory.lookup("alice"), { answer: "unavailable" }, "paused look-up");
      }
    } finally {
      d.resume();
    }
    // It answers again as soon as the directory does.
    for (const settings of ways)
      assertAnswer(
        await openDirectory(settings).authenticate("alice", "alice-pw"),
        { officer: "alice", manager: false },
        "after",
      );
  });

  test("stopped: 'does not answer' at once", async () => {
    const directory = openDirectory({ url: d.url, bindDn: `uid={user},${s.people}`, timeoutMs: 5000 });
    await d.stop();
    const started = Date.now();
    const r = await directory.authenticate("alice", "alice-pw");
    assertAnswer(r, { answer: "unavailable", why: /ECONNREFUSED/ }, "stopped");
    assert.ok(Date.now() - started < 5000);
    const check = await directory.check();
    assert.ok(!check.ok && /ECONNREFUSED/.test(check.why));
  });
});
