// nginx of a test's own, as an office's single sign-on proxy: it signs the
// user in (auth_basic against a password file of the test's) and passes the
// name on in Remote-User to the server behind it, in place of any
// Remote-User the browser sent; or, with a server block of the test's, any
// nginx in front of the server (the README's reverse proxy). Its
// configuration, folder and loopback port are the test's; no system service
// is used.

import { spawn, execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { request } from "node:http";
import { request as httpsRequest } from "node:https";
import { freePort } from "./free_port.js";
import * as h from "../harness.js";

export const nginxPath = ["/usr/sbin/nginx", "/usr/bin/nginx"].find((p) => {
  try {
    execFileSync(p, ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});

/**
 * A line of nginx's auth_basic password file: a salted SHA-1 (RFC 2307's
 * {SSHA}, which nginx reads without crypt(3)).
 * @param {string} name @param {string} password
 */
export function passwordLine(name, password) {
  const salt = randomBytes(8);
  const digest = createHash("sha1").update(password).update(salt).digest();
  return `${name}:{SSHA}${Buffer.concat([digest, salt]).toString("base64")}\n`;
}

/**
 * The server block: where it listens, the server it passes to, its
 * password file.
 * @param {{listen: string, backend: string, passwords: string}} o
 */
export function signOnBlock(o) {
  return `map $http_upgrade $connection_upgrade {
    default upgrade;
    ''      close;
}
server {
    listen ${o.listen};

    location / {
        auth_basic "Office sign-in";
        auth_basic_user_file ${o.passwords};
        proxy_pass ${o.backend};
        proxy_http_version 1.1;
        proxy_set_header Host $http_host;
        proxy_set_header Upgrade $http_upgrade;
        proxy_set_header Connection $connection_upgrade;
        # The signed-in user; a Remote-User of the browser's is not passed on.
        proxy_set_header Remote-User $remote_user;
        proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
        proxy_set_header X-Forwarded-Proto $scheme;
        proxy_read_timeout 1h;
    }
}
`;
}

/**
 * @typedef {object} TestProxy
 * @property {string} url http://127.0.0.1:PORT
 * @property {string} dir
 * @property {() => Promise<void>} stop
 */

/**
 * nginx signing in the USERS (name: password) in front of BACKEND, with
 * signOnBlock's server or another (the README's, with TLS: then its
 * certificate and key, and the proxy's address is https).
 * @param {{backend: string, users: Record<string, string>,
 *   block?: (o: {listen: string, backend: string, passwords: string}) => string,
 *   tls?: boolean}} o
 * @returns {Promise<TestProxy>}
 */
export async function startSignOnProxy(o) {
  if (!nginxPath) throw new Error("no nginx");
  const dir = await h.tempFolder("nginx");
  try {
    const passwords = join(dir, "passwords");
    await writeFile(
      passwords,
      Object.entries(o.users)
        .map(([n, p]) => passwordLine(n, p))
        .join(""),
    );
    for (const sub of ["body", "proxy", "fastcgi", "uwsgi", "scgi"]) await mkdir(join(dir, sub));
    for (let attempt = 1; ; ++attempt) {
      const port = await freePort();
      await writeFile(
        join(dir, "nginx.conf"),
        // As root nginx's workers would be nobody, who cannot read the
        // test's folder.
        `${process.getuid?.() === 0 ? "user root;\n" : ""}worker_processes 1;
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
${(o.block ?? signOnBlock)({ listen: `127.0.0.1:${port}`, backend: o.backend, passwords })}
}
`,
      );
      const child = spawn(
        nginxPath,
        ["-p", dir, "-c", join(dir, "nginx.conf"), "-e", join(dir, "error.log"), "-g", "daemon off;"],
        { stdio: ["ignore", "ignore", "pipe"] },
      );
      let log = "";
      child.stderr?.setEncoding("utf8");
      child.stderr?.on("data", (t) => (log += t));
      const exited = new Promise((r) => child.once("exit", r));
      const url = `${o.tls ? "https" : "http"}://127.0.0.1:${port}`;
      const get = o.tls ? httpsRequest : request;
      // Up once it answers at all.
      const up = await h
        .waitFor("nginx to listen", async () => {
          if (child.exitCode !== null) return "ended";
          return new Promise((resolve) =>
            get(`${url}/`, { rejectUnauthorized: false }, (res) => {
              res.resume();
              resolve(true);
            })
              .on("error", () => resolve(false))
              .end(),
          );
        })
        .catch(() => "ended");
      if (up === "ended") {
        child.kill("SIGKILL");
        if (attempt < 3 && /Address already in use/.test(log)) continue;
        throw new Error(`nginx did not start:\n${log}`);
      }
      return {
        url,
        dir,
        stop: async () => {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill("SIGQUIT");
            const killer = setTimeout(() => child.kill("SIGKILL"), 10_000);
            await exited;
            clearTimeout(killer);
          }
          await rm(dir, { recursive: true, force: true });
        },
      };
    }
  } catch (e) {
    await rm(dir, { recursive: true, force: true });
    throw e;
  }
}
