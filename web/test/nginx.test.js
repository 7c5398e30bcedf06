// The README's nginx example, as it is written there: nginx with TLS in
// front of kavorin-web --proxy on loopback; a login in Chromium through it,
// the program's screen over the proxied WebSocket, a Secure cookie.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { rm } from "node:fs/promises";
import { join } from "node:path";
import * as h from "./harness.js";
import * as n from "./support/nginx.js";

const skip = !h.haveChromium
  ? "no Chromium"
  : !n.nginxPath
    ? "no nginx"
    : !h.commandExists("openssl")
      ? "no openssl"
      : false;

/** The nginx block of the README's "In the browser". */
function readmeExample() {
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const section = readme.slice(readme.indexOf("## In the browser"));
  const block = /```nginx\n([\s\S]*?)```/.exec(section)?.[1];
  if (!block) throw new Error("no nginx example in the README's In the browser");
  return block;
}

test(
  "the README's nginx example serves the page and its terminal by HTTPS",
  { skip, timeout: 120_000 },
  async (t) => {
    const server = await h.startServer({ args: ["--proxy"] });
    const dir = await h.tempFolder("nginx-tls");
    t.after(async () => {
      await server.stop();
      await h.removeServer(server);
      await rm(dir, { recursive: true, force: true });
    });
    execFileSync(
      "openssl",
      ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1"].concat([
        "-keyout",
        join(dir, "key.pem"),
        "-out",
        join(dir, "cert.pem"),
      ]),
      { stdio: "ignore" },
    );
    const proxy = await n.startSignOnProxy({
      backend: server.url,
      users: {},
      tls: true,
      block: (o) => {
        const example = readmeExample()
          .replace("listen 443 ssl;", `listen ${o.listen} ssl;`)
          .replace(/ssl_certificate\s+\S+;/, `ssl_certificate ${join(dir, "cert.pem")};`)
          .replace(/ssl_certificate_key\s+\S+;/, `ssl_certificate_key ${join(dir, "key.pem")};`)
          .replace("http://127.0.0.1:8080", o.backend);
        assert.notEqual(example, readmeExample());
        return example;
      },
    });
    t.after(() => proxy.stop());
    const url = proxy.url;

    const browser = await h.launchBrowser({ args: ["--ignore-certificate-errors"] });
    t.after(() => browser.close());
    const page = await h.sessionPage(browser, { ...server, url });
    await h.pageShows(page, "Press ENTER to continue");
    await page.keyboard.press("Enter");
    await h.pageShows(page, "Main Screen");
    const cookie = (await page.browserContext().cookies()).find((c) => c.name === "kavorin_session");
    assert.equal(cookie?.secure, true);
    assert.match(server.log(), /session start officer=alice address=127\.0\.0\.1/);
  },
);
