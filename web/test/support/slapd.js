// An office directory of the tests' own: Debian's slapd started from a
// configuration in a temporary folder, on free loopback ports (ldap:// with
// StartTLS, and ldaps://), with a test CA and a server certificate made by
// openssl, and the office's entries added through the LDAP client itself.
// No system service and nothing of /etc/ldap but its schemas is used. slapd
// runs with its "stats" log on standard error, which shows every connection
// and bind, for the tests that a request never reached the directory.

import { spawn, execFileSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { freePort } from "./free_port.js";
import { join } from "node:path";
import { Client } from "ldapts";
import * as h from "../harness.js";

export const slapdPath = ["/usr/sbin/slapd"].find((p) => existsSync(p));
export const haveOpenssl = h.commandExists("openssl");

export const suffix = "dc=example,dc=org";
export const people = `ou=people,${suffix}`;
export const officersGroup = `cn=officers,ou=groups,${suffix}`;
export const managersGroup = `cn=managers,ou=groups,${suffix}`;
export const serviceDn = `cn=kavorin-web,ou=services,${suffix}`;
export const servicePassword = "service secret";
const adminDn = `cn=admin,${suffix}`;
const adminPassword = "admin-secret";

/**
 * The office's people: uid, password, groups. Bob is spelt with a capital,
 * as directories often have it; jürgen and the one with DN specials in his
 * uid are officers whose names cannot be folder names.
 * @type {{uid: string, rdn: string, password: string, groups: ("officers" | "managers")[]}[]}
 */
export const officers = [
  { uid: "alice", rdn: "alice", password: "alice-pw", groups: ["officers"] },
  { uid: "Bob", rdn: "Bob", password: "bob-pw", groups: ["officers", "managers"] },
  { uid: "carol", rdn: "carol", password: "carol-pw", groups: [] },
  { uid: "dave", rdn: "dave", password: "dave-pw", groups: ["managers"] },
  { uid: "jürgen", rdn: "jürgen", password: "jurgen-pw", groups: ["officers"] },
  // The uid #ko,lee=park\jr, its DN written out by hand.
  { uid: "#ko,lee=park\\jr", rdn: "\\#ko\\,lee\\=park\\\\jr", password: "ko-pw", groups: ["officers"] },
];

/** @param {string} rdn */
export const personDn = (rdn) => `uid=${rdn},${people}`;

/** @param {string[]} args */
const openssl = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });

/**
 * A CA (NAME.pem, NAME.key) in DIR, and with SERVER a certificate it signed
 * for 127.0.0.1 and localhost (server.pem, server.key).
 * @param {string} dir @param {string} name @param {boolean} server
 */
export function makeCa(dir, name, server) {
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(
    "req",
    "-x509",
    ...ec,
    "-days",
    "2",
    "-subj",
    `/CN=kavorin test CA ${name}`,
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign,cRLSign",
    "-keyout",
    join(dir, `${name}.key`),
    "-out",
    join(dir, `${name}.pem`),
  );
  if (!server) return join(dir, `${name}.pem`);
  openssl(
    "req",
    ...ec,
    "-subj",
    "/CN=127.0.0.1",
    "-keyout",
    join(dir, "server.key"),
    "-out",
    join(dir, "server.csr"),
  );
  writeFileSync(
    join(dir, "server.ext"),
    "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n",
  );
  openssl(
    "x509",
    "-req",
    "-in",
    join(dir, "server.csr"),
    "-CA",
    join(dir, `${name}.pem`),
    "-CAkey",
    join(dir, `${name}.key`),
    "-CAcreateserial",
    "-days",
    "2",
    "-extfile",
    join(dir, "server.ext"),
    "-out",
    join(dir, "server.pem"),
  );
  return join(dir, `${name}.pem`);
}

/** @param {string} dir @param {boolean} tls */
function configuration(dir, tls) {
  return `include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
moduleload memberof
pidfile ${dir}/slapd.pid
argsfile ${dir}/slapd.args
# A directory where a bind with a DN and an empty password is an anonymous
# bind that succeeds, as RFC 4513 has it and some offices' servers do.
allow bind_anon_dn
${
  tls
    ? `TLSCACertificateFile ${dir}/ca.pem
TLSCertificateFile ${dir}/server.pem
TLSCertificateKeyFile ${dir}/server.key
`
    : ""
}
database mdb
maxsize 16777216
suffix "${suffix}"
rootdn "${adminDn}"
rootpw ${adminPassword}
directory ${dir}/db
overlay memberof
# As offices have it: passwords only for binds, entries only for those who
# have bound, nothing for anonymous searches.
access to attrs=userPassword by self write by anonymous auth by * none
access to * by users read by * none
`;
}

/**
 * @typedef {object} TestDirectory
 * @property {string} url ldap://127.0.0.1:PORT
 * @property {string | undefined} ldapsUrl ldaps://127.0.0.1:PORT (with TLS)
 * @property {string | undefined} caFile the test CA that signed the server's certificate
 * @property {string} dir
 * @property {() => string} log slapd's log so far
 * @property {() => void} pause SIGSTOP: it accepts connections and answers nothing
 * @property {() => void} resume
 * @property {() => Promise<void>} stop
 */

/**
 * A running directory with the office's entries.
 * @param {{tls?: boolean}} [o] tls: StartTLS and ldaps:// with a test CA
 * @returns {Promise<TestDirectory>}
 */
export async function startDirectory(o = {}) {
  if (!slapdPath) throw new Error("no slapd");
  const tls = o.tls ?? false;
  const dir = await h.tempFolder("slapd");
  try {
    await mkdir(join(dir, "db"));
    const caFile = tls ? makeCa(dir, "ca", true) : undefined;
    const conf = join(dir, "slapd.conf");
    await writeFile(conf, configuration(dir, tls));
    // A free port may be taken again before slapd binds it: a few tries.
    for (let attempt = 1; ; ++attempt) {
      const port = await freePort();
      const securePort = tls ? await freePort() : undefined;
      const urls = [`ldap://127.0.0.1:${port}/`, ...(securePort ? [`ldaps://127.0.0.1:${securePort}/`] : [])];
      const child = spawn(
        /** @type {string} */ (slapdPath),
        ["-f", conf, "-h", urls.join(" "), "-d", "stats"],
        {
          stdio: ["ignore", "ignore", "pipe"],
        },
      );
      let log = "";
      child.stderr?.setEncoding("utf8");
      child.stderr?.on("data", (t) => (log += t));
      const exited = new Promise((r) => child.once("exit", r));
      const started = await h
        .waitFor(
          "slapd to start",
          () =>
            child.exitCode !== null || child.signalCode !== null ? "ended" : log.includes("slapd starting"),
          20_000,
        )
        .catch(() => "ended");
      if (started === "ended") {
        child.kill("SIGKILL");
        if (attempt < 3 && /bind|Address already in use/i.test(log)) continue;
        throw new Error(`slapd did not start:\n${log}`);
      }
      /** @type {TestDirectory} */
      const directory = {
        url: `ldap://127.0.0.1:${port}`,
        ldapsUrl: securePort ? `ldaps://127.0.0.1:${securePort}` : undefined,
        caFile,
        dir,
        log: () => log,
        pause: () => void child.kill("SIGSTOP"),
        resume: () => void child.kill("SIGCONT"),
        stop: async () => {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill("SIGCONT");
            child.kill("SIGTERM");
            const killer = setTimeout(() => child.kill("SIGKILL"), 10_000);
            await exited;
            clearTimeout(killer);
          }
        },
      };
      await populate(directory.url);
      return directory;
    }
  } catch (e) {
    await rm(dir, { recursive: true, force: true });
    throw e;
  }
}

/** Stops the directory and removes its folder. @param {TestDirectory} d */
export async function removeDirectory(d) {
  await d.stop();
  await rm(d.dir, { recursive: true, force: true });
}

/** The office's entries, added as the directory's administrator. @param {string} url */
async function populate(url) {
  const client = new Client({ url, timeout: 10_000, connectTimeout: 10_000 });
  try {
    await client.bind(adminDn, adminPassword);
    await client.add(suffix, {
      objectClass: ["dcObject", "organization"],
      dc: "example",
      o: "Example office",
    });
    for (const ou of ["people", "groups", "services"])
      await client.add(`ou=${ou},${suffix}`, { objectClass: "organizationalUnit", ou });
    await client.add(serviceDn, {
      objectClass: ["organizationalRole", "simpleSecurityObject"],
      cn: "kavorin-web",
      userPassword: servicePassword,
    });
    for (const p of officers)
      await client.add(personDn(p.rdn), {
        objectClass: "inetOrgPerson",
        uid: p.uid,
        cn: p.uid,
        sn: p.uid,
        userPassword: p.password,
      });
    // Groups after their members, so that memberof gives them memberOf.
    for (const [group, dn] of [
      ["officers", officersGroup],
      ["managers", managersGroup],
    ])
      await client.add(/** @type {string} */ (dn), {
        objectClass: "groupOfNames",
        cn: /** @type {string} */ (group),
        member: officers
          .filter((p) => p.groups.includes(/** @type {any} */ (group)))
          .map((p) => personDn(p.rdn)),
      });
  } finally {
    await client.unbind();
  }
}

/**
 * What FN made the directory see: slapd's log from now until a marker bind
 * made after FN, which shows that the log has caught up.
 * @param {TestDirectory} d @param {() => Promise<unknown>} fn
 */
export async function seenDuring(d, fn) {
  const from = d.log().length;
  await fn();
  const marker = `cn=marker-${Math.random().toString(36).slice(2)},${suffix}`;
  const client = new Client({ url: d.url, timeout: 10_000 });
  await client.bind(marker, "x").catch(() => {});
  await client.unbind();
  const seen = await h.waitFor("the marker in slapd's log", () => {
    const text = d.log().slice(from);
    const at = text.indexOf(`BIND dn="${marker}"`);
    return at >= 0 && text.slice(0, at);
  });
  // The marker's own connection is the one expected.
  return { connections: seen.split("ACCEPT from").length - 1 - 1, text: seen };
}
