// The addresses of the office's single sign-on proxy (--auth-proxy
// ADDR[/BITS],...): a header naming the signed-in user is believed only on a
// connection from one of them, since anyone else can send the same header.

import { isIP } from "node:net";
import { isLoopbackPeer } from "./request.js";
import { UsageError } from "./usage_error.js";

/** @typedef {{family: 4 | 6, network: bigint, bits: number}} ProxyRange */

/** @param {string} address IPv4, dotted @returns {bigint} */
function ipv4Value(address) {
  return address.split(".").reduce((v, part) => (v << 8n) | BigInt(Number(part)), 0n);
}

/** @param {string} address IPv6, as net.isIP takes it @returns {bigint} */
function ipv6Value(address) {
  let text = address;
  // An IPv4 tail (::ffff:10.0.0.1) is two groups.
  const tail = /(\d+\.\d+\.\d+\.\d+)$/.exec(text)?.[1];
  if (tail) {
    const v = ipv4Value(tail);
    text = `${text.slice(0, -tail.length)}${(v >> 16n).toString(16)}:${(v & 0xffffn).toString(16)}`;
  }
  const [head = "", rest] = text.split("::");
  const left = head ? head.split(":") : [];
  const right = rest ? rest.split(":") : [];
  const groups = [...left, ...Array(8 - left.length - right.length).fill("0"), ...right];
  return groups.reduce((v, g) => (v << 16n) | BigInt(parseInt(g, 16)), 0n);
}

/**
 * An address as a family and a number: an IPv4-mapped IPv6 address (how a
 * dual-stack socket shows an IPv4 peer) as the IPv4 one; a zone dropped.
 * @param {string} address @returns {{family: 4 | 6, value: bigint} | undefined}
 */
function addressValue(address) {
  const plain = address.replace(/%.*$/, "");
  const family = isIP(plain);
  if (family === 4) return { family: 4, value: ipv4Value(plain) };
  if (family !== 6) return undefined;
  const value = ipv6Value(plain);
  if (value >> 32n === 0xffffn) return { family: 4, value: value & 0xffffffffn };
  return { family: 6, value };
}

/**
 * The value of --auth-proxy: addresses and networks, separated by commas.
 * @param {string} text @param {string} [option] @returns {ProxyRange[]}
 */
export function parseProxyList(text, option = "--auth-proxy") {
  /** @type {ProxyRange[]} */
  const list = [];
  for (const item of text.split(",").map((s) => s.trim())) {
    const m = /^([^/\s%]+)(?:\/(\d{1,3}))?$/.exec(item);
    const parsed = m ? addressValue(/** @type {string} */ (m[1])) : undefined;
    if (!m || !parsed)
      throw new UsageError(
        `${option}: '${item}' is not ADDR or ADDR/BITS (for example 127.0.0.1, 10.0.0.0/24 or ::1)`,
      );
    const written = isIP(/** @type {string} */ (m[1])) === 4 ? 32 : 128;
    const bits = m[2] === undefined ? written : Number(m[2]);
    if (bits > written) throw new UsageError(`${option}: '${item}': BITS is at most ${written}`);
    // An IPv4-mapped entry (::ffff:10.0.0.1/128) counts as the IPv4 one.
    const size = parsed.family === 4 ? 32 : 128;
    const own = bits - (written - size);
    if (own <= 0)
      throw new UsageError(`${option}: '${item}' would believe every address; give the proxy's own`);
    const hostBits = BigInt(size - own);
    list.push({ family: parsed.family, network: (parsed.value >> hostBits) << hostBits, bits: own });
  }
  return list;
}

/**
 * Whether the connection's peer ADDRESS is one of the proxy's.
 * @param {ProxyRange[]} list @param {string | undefined} address a socket's remoteAddress
 */
export function isTrustedProxy(list, address) {
  const a = address === undefined ? undefined : addressValue(address);
  if (!a) return false;
  const size = a.family === 4 ? 32 : 128;
  return list.some((r) => {
    if (r.family !== a.family) return false;
    const hostBits = BigInt(size - r.bits);
    return a.value >> hostBits === r.network >> hostBits;
  });
}

/**
 * Whose X-Forwarded-For and X-Forwarded-Proto the server believes: a
 * reverse proxy on this machine (--proxy), and the sign-on proxy
 * (--auth-proxy), which may be on another and is trusted with more already,
 * the officer's name. Behind a sign-on proxy that ends TLS on another
 * machine, the browser's origin is https:// and its address the one the
 * proxy saw.
 * @param {{proxy: boolean, authHeader?: string, authProxy?: string}} s
 * @returns {import("./request.js").ProxyTrust}
 */
export function forwardersOf(s) {
  if (s.authHeader === undefined || s.authProxy === undefined) return s.proxy;
  const list = parseProxyList(s.authProxy);
  const local = s.proxy;
  return (peer) => isTrustedProxy(list, peer) || (local && isLoopbackPeer(peer));
}
