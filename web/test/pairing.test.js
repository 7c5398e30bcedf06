// A session and the page it is paired with, at the socket (no browser): a
// page that resumes a session is heard from the moment its socket is open,
// so keys it sends before its hello and the screen are back reach the
// program, in their order.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.js";
import { programSocket } from "./program_socket.js";

/** @type {h.Server} */ let server;
/** @type {string} */ let cookie;
before(async () => {
  server = await h.startServer();
  cookie = await h.cookieFor(server.url, "alice", "alice-secret");
});
after(async () => {
  await server?.stop();
  if (server) await h.removeServer(server);
});

test("keys sent as soon as a resumed session's socket is open reach the program in order", async () => {
  const first = await programSocket(server.url, cookie);
  const hello = await first.told("hello");
  await first.shows("Press ENTER to continue");
  first.ws.close();
  await h.waitFor("the session without its page", () =>
    server.log().includes(`session without a page officer=alice session=${hello.session}`),
  );
  const again = await programSocket(server.url, cookie, `resume=${encodeURIComponent(hello.session)}`);
  // Before the hello: Enter, Esc, then item 8 and a name.
  for (const keys of ["\r", "\x1b", "8", "\r", "Kim", "\r"]) again.send(keys);
  assert.equal((await again.told("hello")).session, hello.session);
  await again.shows("Name(s): Kim");
  again.ws.close();
});
