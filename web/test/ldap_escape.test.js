// The escaping of a typed name for a DN and for a search filter, case by
// case, and the filter's escaping read back by the LDAP client's own parser.

import { test } from "node:test";
import assert from "node:assert/strict";
import { FilterParser, EqualityFilter } from "ldapts";
import {
  escapeDnValue,
  escapeFilterValue,
  fillTemplate,
  bindNameFor,
  isDnTemplate,
} from "../server/ldap_escape.js";

/** @type {[string, string, string][]} [name, as a DN value (RFC 4514), as a filter value (RFC 4515)] */
const cases = [
  ["alice", "alice", "alice"],
  ["*", "*", "\\2a"],
  ["al*", "al*", "al\\2a"],
  [")(", ")(", "\\29\\28"],
  ["*)(uid=*", "*)(uid\\=*", "\\2a\\29\\28uid=\\2a"],
  ["a,b", "a\\,b", "a,b"],
  ["a=b", "a\\=b", "a=b"],
  ["a\\b", "a\\\\b", "a\\5cb"],
  ["a\0b", "a\\00b", "a\\00b"],
  [" a", "\\ a", " a"],
  ["a ", "a\\ ", "a "],
  ["a b", "a b", "a b"],
  [" ", "\\ ", " "],
  ["  ", "\\ \\ ", "  "],
  ["#a", "\\#a", "#a"],
  ["a#", "a#", "a#"],
  ['"+;<>', '\\"\\+\\;\\<\\>', '"+;<>'],
  ["jürgen", "jürgen", "jürgen"],
  ["#ko,lee=park\\jr", "\\#ko\\,lee\\=park\\\\jr", "#ko,lee=park\\5cjr"],
];

test("a name is escaped for a DN and for a filter", () => {
  for (const [name, dn, filter] of cases) {
    assert.equal(escapeDnValue(name), dn, `DN value of ${JSON.stringify(name)}`);
    assert.equal(escapeFilterValue(name), filter, `filter value of ${JSON.stringify(name)}`);
  }
});

test("an escaped filter value is read back as the name, one equality and nothing more", () => {
  for (const [name] of cases) {
    const parsed = FilterParser.parseString(`(uid=${escapeFilterValue(name)})`);
    assert.ok(parsed instanceof EqualityFilter, `${JSON.stringify(name)} gives ${parsed.constructor.name}`);
    assert.equal(parsed.value, name);
  }
});

test("every {user} of a template is filled, and $ patterns mean nothing", () => {
  assert.equal(
    fillTemplate("(|(uid={user})(mail={user}))", "a*", escapeFilterValue),
    "(|(uid=a\\2a)(mail=a\\2a))",
  );
  assert.equal(fillTemplate("(uid={user})", "$&$1$$", escapeFilterValue), "(uid=$&$1$$)");
});

test("the bind name: a DN template escapes, a principal name refuses a domain of its own", () => {
  const dn = "uid={user},ou=people,dc=example,dc=org";
  const upn = "{user}@office.example";
  assert.equal(isDnTemplate(dn), true);
  assert.equal(isDnTemplate(upn), false);
  for (const [template, name, bindName] of [
    [dn, "alice", "uid=alice,ou=people,dc=example,dc=org"],
    [dn, "a,ou=x", "uid=a\\,ou\\=x,ou=people,dc=example,dc=org"],
    [dn, "x@y", "uid=x@y,ou=people,dc=example,dc=org"],
    [upn, "anna.berg", "anna.berg@office.example"],
    [upn, "Anna", "Anna@office.example"],
    [upn, "anna@other.example", undefined],
    [upn, "OTHER\\anna", undefined],
    [upn, "anna\nberg", undefined],
    [upn, "anna\0", undefined],
    ["OFFICE\\{user}", "anna", "OFFICE\\anna"],
  ])
    assert.equal(
      bindNameFor(/** @type {string} */ (template), /** @type {string} */ (name)),
      bindName,
      `${template} ${name}`,
    );
});
