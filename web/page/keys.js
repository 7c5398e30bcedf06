// The keys typed while the connection is down, held for the session they
// were typed in and sent in their order once it is back. Bounded: a page
// left offline does not gather a screenful of keys that would all act at
// once when it comes back.

export const heldKeysLimit = 256;

export class HeldKeys {
  constructor() {
    /** @type {string[]} each as the terminal gave it: one key, or a paste */
    this.keys = [];
    /** @type {string | undefined} the session they are for */
    this.session = undefined;
  }

  get count() {
    return this.keys.length;
  }

  /**
   * @param {string} session @param {string} keys
   * @returns {boolean} false: refused, the limit is reached
   */
  hold(session, keys) {
    if (this.session !== session) this.keys = [];
    this.session = session;
    if (this.keys.length >= heldKeysLimit) return false;
    this.keys.push(keys);
    return true;
  }

  /** Takes the keys held for SESSION (none for another). @param {string} session */
  take(session) {
    const keys = this.session === session ? this.keys : [];
    this.keys = [];
    return keys;
  }

  /** Puts keys that could not be sent back in front. @param {string} session @param {string[]} keys */
  giveBack(session, keys) {
    if (this.session !== session) this.keys = [];
    this.session = session;
    this.keys.unshift(...keys);
  }

  /** Throws them away. @returns {number} how many there were */
  drop() {
    const n = this.keys.length;
    this.keys = [];
    this.session = undefined;
    return n;
  }
}

/** What the page says of keys it threw away. @param {number} n */
export function droppedKeysText(n) {
  return n === 1
    ? "The key typed while reconnecting was not sent."
    : `The ${n} keys typed while reconnecting were not sent.`;
}
