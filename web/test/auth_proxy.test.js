// The trusted sign-on proxy: which addresses --auth-proxy believes, case by
// case; and nginx as the office's proxy in front of a small server that
// believes Remote-User only from those addresses: through the proxy the
// signed-in name arrives, a forged one is replaced, and the same header
// sent straight from another address is not believed.

import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer, request } from "node:http";
import { parseProxyList, isTrustedProxy } from "../server/trusted_proxy.js";
import { UsageError } from "../server/options.js";
import * as n from "./support/nginx.js";

test("--auth-proxy: the addresses it believes, IPv4 and IPv6", () => {
  /** @type {[string, string[], string[]][]} [list, believed, not believed] */
  const table = [
    ["127.0.0.1", ["127.0.0.1", "::ffff:127.0.0.1"], ["127.0.0.2", "::1", "10.0.0.1", "", "x"]],
    ["10.0.0.0/8", ["10.0.0.0", "10.255.255.255", "::ffff:10.1.2.3"], ["11.0.0.0", "9.255.255.255"]],
    ["10.1.2.3/24", ["10.1.2.0", "10.1.2.255"], ["10.1.3.0"]],
    ["192.168.1.7/32", ["192.168.1.7"], ["192.168.1.6", "192.168.1.8"]],
    ["::1", ["::1", "0:0:0:0:0:0:0:1"], ["::2", "127.0.0.1"]],
    ["fd00::/8", ["fd00::1", "fdff:ffff::ffff"], ["fc00::1", "fe00::"]],
    ["2001:db8:0:0::/64", ["2001:db8::1", "2001:db8::ffff:ffff:ffff:ffff"], ["2001:db8:0:1::1"]],
    ["fe80::1", ["fe80::1%eth0", "fe80::1"], ["fe80::2%eth0"]],
    ["::ffff:10.0.0.5", ["10.0.0.5", "::ffff:10.0.0.5"], ["10.0.0.6"]],
    ["::ffff:10.0.0.0/120", ["10.0.0.200"], ["10.0.1.0"]],
    [" 127.0.0.1 , ::1,10.9.9.9/16", ["127.0.0.1", "::1", "10.9.0.1"], ["10.10.0.1", "127.0.0.2"]],
  ];
  for (const [text, yes, no] of table) {
    const list = parseProxyList(text);
    for (const a of yes) assert.equal(isTrustedProxy(list, a), true, `${text} believes ${a}`);
    for (const a of no) assert.equal(isTrustedProxy(list, a), false, `${text} does not believe ${a}`);
  }
  assert.equal(isTrustedProxy(parseProxyList("127.0.0.1"), undefined), false);
});

test("--auth-proxy: what is no address, and what would believe everyone", () => {
  for (const [text, message] of [
    ["", /'' is not ADDR or ADDR\/BITS/],
    ["127.0.0.1,", /'' is not ADDR/],
    ["localhost", /'localhost' is not ADDR/],
    ["1.2.3", /is not ADDR/],
    ["01.2.3.4", /is not ADDR/],
    ["256.0.0.1", /is not ADDR/],
    ["10.0.0.0/", /is not ADDR/],
    ["/8", /is not ADDR/],
    ["10.0.0.0/8/8", /is not ADDR/],
    ["fe80::1%eth0", /is not ADDR/],
    ["127.0.0.1/33", /BITS is at most 32/],
    ["::1/129", /BITS is at most 128/],
    ["0.0.0.0/0", /would believe every address/],
    ["::/0", /would believe every address/],
    ["::ffff:0.0.0.0/96", /would believe every address/],
  ])
    assert.throws(
      () => parseProxyList(/** @type {string} */ (text)),
      (e) =>
        e instanceof UsageError &&
        /^--auth-proxy: /.test(e.message) &&
        /** @type {RegExp} */ (message).test(e.message),
      /** @type {string} */ (text),
    );
});

test(
  "nginx as the sign-on proxy: its Remote-User believed, the same header from elsewhere not",
  { skip: n.nginxPath ? false : "no nginx", timeout: 60_000 },
  async (t) => {
    const trusted = parseProxyList("127.0.0.1");
    // The server behind the proxy: what it believes.
    const backend = createServer((req, res) => {
      const believed = isTrustedProxy(trusted, req.socket.remoteAddress);
      res.setHeader("Content-Type", "application/json");
      res.end(
        JSON.stringify({
          peer: req.socket.remoteAddress,
          believed,
          user: believed ? (req.headers["remote-user"] ?? null) : null,
          sent: req.headers["remote-user"] ?? null,
        }),
      );
    });
    await new Promise((r) => backend.listen(0, "127.0.0.1", () => r(undefined)));
    t.after(() => backend.close());
    const backendUrl = `http://127.0.0.1:${/** @type {import("node:net").AddressInfo} */ (backend.address()).port}`;
    const proxy = await n.startSignOnProxy({ backend: backendUrl, users: { alice: "alice-pw" } });
    t.after(() => proxy.stop());

    /**
     * @param {string} url @param {Record<string, string>} headers @param {string} [from] the local address
     * @returns {Promise<{status: number, body: any}>}
     */
    const get = (url, headers, from) =>
      new Promise((resolve, reject) => {
        request(`${url}/`, { headers, localAddress: from }, (res) => {
          let text = "";
          res.setEncoding("utf8");
          res.on("data", (c) => (text += c));
          res.on("end", () => {
            let body = text;
            try {
              body = JSON.parse(text);
            } catch {
              // nginx's own page
            }
            resolve({ status: res.statusCode ?? 0, body });
          });
        })
          .on("error", reject)
          .end();
      });
    const basic = (/** @type {string} */ who) => `Basic ${Buffer.from(who).toString("base64")}`;

    const signedIn = await get(proxy.url, { Authorization: basic("alice:alice-pw") });
    assert.deepEqual(signedIn, {
      status: 200,
      body: { peer: "127.0.0.1", believed: true, user: "alice", sent: "alice" },
    });
    // A Remote-User of the browser's own is replaced by the signed-in name.
    for (const forged of ["Remote-User", "remote-user", "REMOTE-USER"]) {
      const r = await get(proxy.url, { Authorization: basic("alice:alice-pw"), [forged]: "admin" });
      assert.equal(r.status, 200);
      assert.equal(r.body.user, "alice", `${forged}: ${JSON.stringify(r.body)}`);
    }
    // Without a login nginx answers itself; a forged header gets nowhere.
    /** @type {Record<string, string>[]} */
    const withoutLogin = [
      { "Remote-User": "alice" },
      { Authorization: basic("alice:wrong"), "Remote-User": "alice" },
    ];
    for (const headers of withoutLogin) assert.equal((await get(proxy.url, headers)).status, 401);

    // Straight to the server from another address of this machine.
    const direct = await get(backendUrl, { "Remote-User": "alice" }, "127.0.0.2");
    assert.deepEqual(direct.body, { peer: "127.0.0.2", believed: false, user: null, sent: "alice" });
  },
);
