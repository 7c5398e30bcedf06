// bubblewrap around each session's program: the system read-only, the
// officer's folder the only writable path and the working directory (/data
// inside), no network, a process namespace of its own, an empty /tmp.
// Nothing here kills the program when its terminal hangs up (no
// --die-with-parent): it must get SIGHUP and write its rescue file.

import { execFile } from "node:child_process";
import { lstatSync, existsSync, realpathSync } from "node:fs";
import { dirname } from "node:path";

// KAVORIN_WEB_BWRAP names another bubblewrap (the tests name a missing one).
export const bwrap = process.env.KAVORIN_WEB_BWRAP ?? "/usr/bin/bwrap";

// What the program reads of /etc: the loader's cache, the time zone for
// the date on printed pages, fontconfig for the PDF printer's font.
const systemPieces = [
  "/etc/ld.so.cache",
  "/etc/ld.so.conf",
  "/etc/ld.so.conf.d",
  "/etc/localtime",
  "/etc/fonts",
  "/etc/terminfo",
  "/var/cache/fontconfig",
];

/** The top-level links of a merged /usr (/lib -> usr/lib), or the folders. */
function rootPieces() {
  /** @type {string[]} */
  const args = [];
  for (const name of ["/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"]) {
    let stat;
    try {
      stat = lstatSync(name);
    } catch {
      continue;
    }
    if (stat.isSymbolicLink()) args.push("--symlink", realpathSync(name).replace(/^\//, ""), name);
    else args.push("--ro-bind", name, name);
  }
  return args;
}

/**
 * The bubblewrap command line that runs the program in the officer's folder.
 * @param {{program: string, home: string, args?: string[], run?: string}} o program: an
 *   absolute path; run: another command in its place, with the same binds
 * @returns {string[]} bwrap's arguments
 */
export function sandboxArguments(o) {
  const args = ["--unshare-all", "--ro-bind", "/usr", "/usr", ...rootPieces()];
  for (const piece of systemPieces) args.push("--ro-bind-try", piece, piece);
  args.push("--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp");
  // The program and its modules (beside it in ../lib/kavorin or, in a build
  // tree, lib/kavorin), read-only, where they are outside /usr; only these,
  // since the data folder may lie below the program's folder.
  if (!o.program.startsWith("/usr/")) {
    const programDir = dirname(o.program);
    args.push("--ro-bind", o.program, o.program);
    for (const modules of [programDir + "/lib/kavorin", dirname(programDir) + "/lib/kavorin"])
      args.push("--ro-bind-try", modules, modules);
  }
  // The folder last, and everything else read-only: a name like ../X or
  // /etc/X cannot be saved outside it (/tmp is empty and goes with the session).
  args.push("--bind", o.home, "/data", "--remount-ro", "/", "--chdir", "/data");
  args.push("--", o.run ?? o.program, ...(o.args ?? []));
  return args;
}

/**
 * Whether bubblewrap can run here (it needs user namespaces) with the binds
 * a session has: undefined when it can, else why not. HOME stands for an
 * officer's folder (a folder beside them).
 * @param {{program: string, home: string}} o
 * @returns {Promise<string | undefined>}
 */
export function sandboxProblem(o) {
  return new Promise((resolve) => {
    if (!existsSync(bwrap)) return resolve(`${bwrap} is not installed (Debian: bubblewrap)`);
    execFile(
      bwrap,
      sandboxArguments({ ...o, run: "/usr/bin/true" }),
      { timeout: 10_000, cwd: o.home },
      (err, _stdout, stderr) =>
        resolve(err ? `bubblewrap cannot run here: ${stderr.trim() || err.message}` : undefined),
    );
  });
}
