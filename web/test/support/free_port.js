// A free loopback port for a server of a test's own (nginx, slapd): the
// system's pick, let go again at once.

import { createServer } from "node:net";

/** @returns {Promise<number>} */
export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer()
      .once("error", reject)
      .listen(0, "127.0.0.1", () => {
        const port = /** @type {import("node:net").AddressInfo} */ (s.address()).port;
        s.close(() => resolve(port));
      });
  });
}
