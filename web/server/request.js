// What a request says of itself and its client: its target, the client's
// address, the origin the browser reached the server at, whether that was
// by HTTPS. Behind a reverse proxy the client is the address the proxy
// names last in X-Forwarded-For, and TLS is the proxy's, as X-Forwarded-Proto
// says; those headers are believed only from the proxies the server was told
// of (--proxy: one on this machine; --auth-proxy: the sign-on proxy, which
// may be on another), never from anywhere else.

/** @typedef {import("node:http").IncomingMessage} Request */

/**
 * Which peers' forwarding headers are believed: true, a proxy on this
 * machine (--proxy); or a test of the peer's address.
 * @typedef {boolean | ((peer: string) => boolean)} ProxyTrust
 */

/** Whether a peer's ADDRESS is this machine's. @param {string} address */
export function isLoopbackPeer(address) {
  return address === "::1" || address.startsWith("127.") || address.startsWith("::ffff:127.");
}

/**
 * A request's path (its escapes left as they are) and query; undefined for
 * a target that is no path.
 * @param {Request} req @returns {{path: string, params: URLSearchParams} | undefined}
 */
export function requestTarget(req) {
  const target = req.url ?? "/";
  if (target.startsWith("/")) {
    const q = target.indexOf("?");
    return {
      path: q < 0 ? target : target.slice(0, q),
      params: new URLSearchParams(q < 0 ? "" : target.slice(q + 1)),
    };
  }
  // The absolute form a proxy may send.
  try {
    const url = new URL(target);
    return url.protocol === "http:" || url.protocol === "https:"
      ? { path: url.pathname, params: url.searchParams }
      : undefined;
  } catch {
    return undefined;
  }
}

/** @param {Request} req @param {ProxyTrust} proxy */
function fromProxy(req, proxy) {
  const peer = req.socket.remoteAddress ?? "";
  return typeof proxy === "function" ? proxy(peer) : proxy && isLoopbackPeer(peer);
}

/** The client's address. @param {Request} req @param {ProxyTrust} proxy behind --proxy */
export function clientAddress(req, proxy) {
  const peer = req.socket.remoteAddress ?? "?";
  if (!fromProxy(req, proxy)) return peer;
  const forwarded = String(req.headers["x-forwarded-for"] ?? "")
    .split(",")
    .at(-1)
    ?.trim();
  return forwarded || peer;
}

/**
 * Whether the browser reached the server by HTTPS: TLS of its own, or the
 * proxy's.
 * @param {Request} req @param {ProxyTrust} proxy
 */
export function reachedByHttps(req, proxy) {
  const tls = /** @type {{encrypted?: boolean}} */ (req.socket).encrypted === true;
  return tls || (fromProxy(req, proxy) && req.headers["x-forwarded-proto"] === "https");
}

/**
 * The origin the browser reached this server at: its scheme, host and port.
 * @param {Request} req @param {ProxyTrust} proxy @returns {string | undefined}
 */
function ownOrigin(req, proxy) {
  const scheme = reachedByHttps(req, proxy) ? "https" : "http";
  try {
    return new URL(`${scheme}://${req.headers.host ?? ""}`).origin;
  } catch {
    return undefined;
  }
}

/**
 * Whether a request's Origin, when it has one, is this server: the same
 * scheme, host and port, compared as URLs.
 * @param {Request} req @param {ProxyTrust} proxy @returns {boolean | undefined} undefined: no Origin
 */
export function sameOrigin(req, proxy) {
  const origin = req.headers.origin;
  if (origin === undefined) return undefined;
  const own = ownOrigin(req, proxy);
  try {
    return own !== undefined && new URL(origin).origin === own;
  } catch {
    return false;
  }
}
