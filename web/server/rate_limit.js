// Failed logins counted per key (a name, an address) in windows of a
// minute: after `limit` failures the key is refused until its minute is over.

export class FailureLimit {
  /** @param {{limit?: number, windowMs?: number, now?: () => number}} [o] */
  constructor(o = {}) {
    this.limit = o.limit ?? 5;
    this.windowMs = o.windowMs ?? 60_000;
    this.now = o.now ?? Date.now;
    /** @type {Map<string, {since: number, count: number}>} */
    this.windows = new Map();
  }

  /** @param {string} key */
  #window(key) {
    const w = this.windows.get(key);
    if (w && this.now() - w.since < this.windowMs) return w;
    if (w) this.windows.delete(key);
    return undefined;
  }

  /** Whether KEY may try again now. @param {string} key */
  allowed(key) {
    const w = this.#window(key);
    return !w || w.count < this.limit;
  }

  /** @param {string} key */
  failed(key) {
    const w = this.#window(key);
    if (w) ++w.count;
    else this.windows.set(key, { since: this.now(), count: 1 });
    if (this.windows.size > 10_000) this.#sweep();
  }

  #sweep() {
    for (const key of [...this.windows.keys()]) this.#window(key);
  }
}
