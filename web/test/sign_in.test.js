// A login's steps on their own, without a server: the sign-in methods asked
// in their order (an officer, a refusal, or "not answering" for a name
// that is none of its own), the login made for the officer with the
// account and the role the method answered, the limit on failed attempts
// counted before any method is asked; and the users file as a method.

import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { join } from "node:path";
import { SignIn, refusals } from "../server/sign_in.js";
import { UsersView, hashPassword, writeUsers, accountOf, usersFileSignIn } from "../server/users.js";
import { Logins } from "../server/logins.js";
import * as h from "./harness.js";

/**
 * @typedef {import("../server/sign_in.js").Answer} Answer
 * @typedef {import("../server/logins.js").Officer} Officer
 */

/** @type {Officer} */
const ann = { officer: "ann", account: "ann-account", role: "officer" };
/** @type {Officer} */
const mia = { officer: "mia", account: "mia-account", role: "manager" };
// The directory's refusals that leave the name to the next method.
/** @type {import("../server/sign_in.js").Refusal} */
const passingWrong = { ...refusals.wrong, passes: true };
/** @type {import("../server/sign_in.js").Refusal} */
const passingDown = { status: 503, message: "down", counts: false, why: "down", passes: true };

/**
 * A sign-in whose methods answer as given, with a record of what was asked.
 * @param {Answer[]} answers one method each
 */
function signInWith(answers) {
  /** @type {string[]} */
  const asked = [];
  /** @type {Officer[]} */
  const made = [];
  const signIn = new SignIn({
    methods: answers.map((answer, i) => ({
      name: `method ${i + 1}`,
      check: async (name) => {
        asked.push(`method ${i + 1} for ${name}`);
        return answer;
      },
    })),
    logins: {
      add: (who) => {
        made.push(who);
        return `token of ${who.officer}`;
      },
    },
  });
  return { signIn, asked, made };
}

// Quiet: the sign-in's log lines go to standard error.
const realWrite = process.stderr.write.bind(process.stderr);
before(() => {
  process.stderr.write = /** @type {any} */ (() => true);
});
after(() => {
  process.stderr.write = realWrite;
});

describe("the methods in their order", () => {
  /** @type {[string, Answer[], string | number, string[]][]} */
  const cases = [
    // what, the methods' answers, the login made (its officer) or the status, the methods asked
    ["the first answers", [ann, mia], "ann", ["method 1"]],
    ["the first does not answer", [undefined, mia], "mia", ["method 1", "method 2"]],
    ["a refusal ends it", [refusals.busy, ann], 503, ["method 1"]],
    ["a wrong password ends it", [refusals.wrong, ann], 401, ["method 1"]],
    ["none answers: a wrong name", [undefined, undefined], 401, ["method 1", "method 2"]],
    ["no method at all", [], 401, []],
    [
      "a refusal that passes: the next method's officer",
      [passingWrong, ann],
      "ann",
      ["method 1", "method 2"],
    ],
    ["a refusal that passes, and none answers", [passingDown, undefined], 503, ["method 1", "method 2"]],
    [
      "of two that pass, not answering outweighs wrong",
      [passingWrong, passingDown],
      503,
      ["method 1", "method 2"],
    ],
    [
      "a refusal that passes, then one that does not",
      [passingDown, refusals.wrong],
      401,
      ["method 1", "method 2"],
    ],
  ];
  for (const [what, answers, outcome, askedWanted] of cases)
    test(what, async () => {
      const { signIn, asked, made } = signInWith(answers);
      const result = await signIn.attempt("someone", "pw", "10.1.1.1");
      assert.deepEqual(
        asked,
        askedWanted.map((m) => `${m} for someone`),
      );
      if (typeof outcome === "string") {
        const officer = outcome === "ann" ? ann : mia;
        assert.deepEqual(result, { token: `token of ${outcome}`, officer });
        // The login carries the officer, the account and the role the method gave.
        assert.deepEqual(made, [officer]);
      } else {
        assert.equal("status" in result && result.status, outcome);
        assert.deepEqual(made, []);
      }
    });
});

test("past 5 failed attempts a minute the next is refused before any method is asked", async () => {
  const { signIn, asked } = signInWith([refusals.wrong]);
  for (let i = 0; i < 5; ++i) await signIn.attempt("ann", "wrong", "10.1.1.2");
  assert.equal(asked.length, 5);
  const sixth = await signIn.attempt("ann", "right", "10.1.1.2");
  assert.equal("status" in sixth && sixth.status, 429);
  assert.equal(asked.length, 5);
  // A refusal that is the server's (busy) uses up no attempt.
  const busy = signInWith([refusals.busy]);
  for (let i = 0; i < 7; ++i) await busy.signIn.attempt("ann", "pw", "10.1.1.3");
  assert.equal(busy.asked.length, 7);
});

describe("the users file as a method", () => {
  /** @type {string} */ let dir;
  /** @type {import("../server/sign_in.js").SignInMethod} */ let method;
  /** @type {import("../server/users.js").Hash} */ let hash;
  before(async () => {
    dir = await h.tempFolder("sign-in");
    hash = await hashPassword("bea-secret");
    await writeUsers(join(dir, "users"), new Map([["bea", hash]]));
    method = usersFileSignIn(new UsersView(join(dir, "users")));
  });
  after(() => rm(dir, { recursive: true, force: true }));

  test("the right password: the officer, the account of the officer's line, the role officer", async () => {
    assert.deepEqual(await method.check("bea", "bea-secret", "10.1.1.4"), {
      officer: "bea",
      account: accountOf("bea", hash),
      role: "officer",
    });
  });
  test("a wrong password is refused; a name not in the file is none of its own", async () => {
    assert.equal(await method.check("bea", "wrong", "10.1.1.4"), refusals.wrong);
    assert.equal(await method.check("carl", "bea-secret", "10.1.1.4"), undefined);
    assert.equal(await method.check("Bea", "bea-secret", "10.1.1.4"), undefined);
  });
  test("a manager's line answers the role manager; a login has the role the file gives now", async () => {
    const users = join(dir, "users");
    await writeUsers(users, new Map([["bea", { ...hash, role: "manager" }]]));
    const view = new UsersView(users);
    const asManager = await usersFileSignIn(view).check("bea", "bea-secret", "10.1.1.4");
    // The role is no part of the account: the same account as an officer's line.
    assert.deepEqual(asManager, { officer: "bea", account: accountOf("bea", hash), role: "manager" });
    const logins = new Logins(
      undefined,
      (o) => view.account(o),
      (o, a) => view.role(o, a),
    );
    const token = logins.add(/** @type {import("../server/logins.js").Officer} */ (asManager));
    assert.equal(logins.loginOf(token)?.role, "manager");
    // Made an officer again: the same login, no longer a manager's.
    await writeUsers(users, new Map([["bea", hash]]));
    assert.equal(logins.loginOf(token)?.role, "officer");
    // A login another method made (an account of its own) keeps the role it was given.
    const directory = new Logins(
      undefined,
      () => "directory-account",
      (o, acct) => view.role(o, acct),
    );
    const made = directory.add({ officer: "bea", account: "directory-account", role: "manager" });
    assert.equal(directory.loginOf(made)?.role, "manager");
  });
});
