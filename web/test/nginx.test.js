// The README's nginx example, as it is written there: nginx with TLS in
// front of kavorin-web --proxy on loopback; a login in Chromium through it,
// the program's screen over the proxied WebSocket, a Secure cookie.

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdir, writeFile, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { join } from "node:path";
import * as h from "./harness.js";

const nginx = ["/usr/sbin/nginx", "/usr/bin/nginx"].find((p) => {
  try {
    execFileSync(p, ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});
const skip = !h.haveChromium
  ? "no Chromium"
  : !nginx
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

/** A free loopback port. @returns {Promise<number>} */
function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const port = /** @type {import("node:net").AddressInfo} */ (s.address()).port;
      s.close(() => resolve(port));
    });
  });
}

test(
  "the README's nginx example serves the page and its terminal by HTTPS",
  { skip, timeout: 120_000 },
  async (t) => {
    const server = await h.startServer({ args: ["--proxy"] });
    const dir = await h.tempFolder("nginx");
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
    const port = await freePort();
    const example = readmeExample()
      .replace("listen 443 ssl;", `listen 127.0.0.1:${port} ssl;`)
      .replace(/ssl_certificate\s+\S+;/, `ssl_certificate ${join(dir, "cert.pem")};`)
      .replace(/ssl_certificate_key\s+\S+;/, `ssl_certificate_key ${join(dir, "key.pem")};`)
      .replace("http://127.0.0.1:8080", server.url);
    assert.notEqual(example, readmeExample());
    for (const sub of ["body", "proxy", "fastcgi", "uwsgi", "scgi"]) await mkdir(join(dir, sub));
    await writeFile(
      join(dir, "nginx.conf"),
      `worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events {}
http {
  access_log off;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
${example}
}
`,
    );
    const proxy = spawn(
      /** @type {string} */ (nginx),
      ["-p", dir, "-c", join(dir, "nginx.conf"), "-e", join(dir, "error.log"), "-g", "daemon off;"],
      {
        stdio: "ignore",
      },
    );
    t.after(() => proxy.kill("SIGQUIT"));
    const url = `https://127.0.0.1:${port}`;
    await h.waitFor("nginx", async () => {
      const { request } = await import("node:https");
      return new Promise((resolve) => {
        request(`${url}/healthz`, { rejectUnauthorized: false }, (res) => resolve(res.statusCode === 200))
          .on("error", () => resolve(false))
          .end();
      });
    });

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
