// The limits on logins. Attempts are counted per key (an address; a name
// from an address) in windows of a minute, when they are taken, before their
// password is hashed: at most `limit` are checked a window, however many
// arrive at once. A login that succeeds gives its count back, so only
// failures (and those still being checked) use a key's minute up. And the
// hashes themselves wait in a queue of a fixed length, so that a burst of
// logins cannot hold every other login up for seconds.

export class AttemptLimit {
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

  /** Counts an attempt of KEY's if it may be made now. @param {string} key @returns {boolean} */
  take(key) {
    const w = this.#window(key);
    if (w && w.count >= this.limit) return false;
    if (w) ++w.count;
    else this.windows.set(key, { since: this.now(), count: 1 });
    if (this.windows.size > 10_000) this.#sweep();
    return true;
  }

  /** An attempt that succeeded (or was not made after all) does not count. @param {string} key */
  giveBack(key) {
    const w = this.#window(key);
    if (w && w.count > 0) --w.count;
  }

  #sweep() {
    for (const key of [...this.windows.keys()]) this.#window(key);
  }
}

/**
 * At most `running` jobs at a time (the hashes use libuv's thread pool,
 * which the server's file work shares), and at most `waiting` more queued.
 */
export class JobQueue {
  /** @param {{running?: number, waiting?: number}} [o] */
  constructor(o = {}) {
    this.running = o.running ?? 2;
    this.waiting = o.waiting ?? 8;
    this.busy = 0;
    /** @type {(() => void)[]} */
    this.queue = [];
  }

  /**
   * Runs JOB when its turn comes; undefined (and JOB not run) when the queue is full.
   * @template T @param {() => Promise<T>} job @returns {Promise<T> | undefined}
   */
  run(job) {
    if (this.busy >= this.running && this.queue.length >= this.waiting) return undefined;
    return new Promise((resolve, reject) => {
      const start = () => {
        ++this.busy;
        job()
          .then(resolve, reject)
          .finally(() => {
            --this.busy;
            this.queue.shift()?.();
          });
      };
      if (this.busy < this.running) start();
      else this.queue.push(start);
    });
  }
}
