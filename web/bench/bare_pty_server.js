// The yardstick of make bench-web: the program in a pseudo-terminal behind
// a WebSocket and nothing else (no login, no sandbox, no screen copy). A
// closed socket hangs its program up; each end is one line on standard
// output: "end SESSION TIME" (TIME in ms since 1970).
//
// usage: node bare_pty_server.js PROGRAM FOLDER  (prints "listening PORT")

import { createServer } from "node:http";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pty from "node-pty";
import { WebSocketServer } from "ws";

const [program, folder] = process.argv.slice(2);
if (!program || !folder) throw new Error("usage: bare_pty_server.js PROGRAM FOLDER");
let sessions = 0;
const server = createServer((req, res) => {
  res.writeHead(req.url === "/healthz" ? 200 : 404);
  res.end(req.url === "/healthz" ? "ok\n" : "");
});
const wss = new WebSocketServer({ server, path: "/session" });
wss.on("connection", (ws) => {
  const id = ++sessions;
  const dir = join(folder, String(id));
  mkdirSync(dir);
  writeFileSync(join(dir, "kavorin.ini"), '0,0,28,36,""\r\n');
  const term = pty.spawn(program, [], {
    name: "xterm-256color",
    cols: 80,
    rows: 25,
    cwd: dir,
    env: { TERM: "xterm-256color", LANG: "C.UTF-8", PATH: "/usr/bin:/bin", HOME: dir },
    encoding: /** @type {any} */ (null),
  });
  term.onData((data) => ws.readyState === ws.OPEN && ws.send(data, { binary: true }));
  term.onExit(() => process.stdout.write(`end ${id} ${Date.now()}\n`));
  ws.on("message", (data) => term.write(/** @type {Buffer} */ (data)));
  ws.on("close", () => term.kill("SIGHUP"));
});
server.listen(0, "127.0.0.1", () => {
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  process.stdout.write(`listening ${port}\n`);
});
process.on("SIGTERM", () => process.exit(0));
