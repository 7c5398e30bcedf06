// The limits on logins. Attempts are counted per key (an address; a name
// from an address) in windows of a minute, when they are taken, before their
// password is hashed: at most `limit` are checked a window, however many
// arrive at once. A login that succeeds gives its count back, so only
// failures use a key's minute up; an attempt beyond the limit while others
// are still being checked waits for them (officers behind one address who
// log in at the same moment all get in). And the hashes themselves wait in
// a queue of a fixed length, so that a burst of logins cannot hold every
// other login up for seconds.

/**
 * @typedef {{since: number, count: number, pending: number, waiters: (() => void)[]}} Window
 *   count: the attempts that count (failures, and those being checked);
 *   pending: those being checked
 * @typedef {{done: (counts: boolean) => void}} Ticket an attempt being checked
 */

export class AttemptLimit {
  /** @param {{limit?: number, windowMs?: number, waiting?: number, now?: () => number}} [o] */
  constructor(o = {}) {
    this.limit = o.limit ?? 5;
    this.windowMs = o.windowMs ?? 60_000;
    /** Attempts of one key that may wait for those being checked. */
    this.waiting = o.waiting ?? 20;
    this.now = o.now ?? Date.now;
    /** @type {Map<string, Window>} */
    this.windows = new Map();
  }

  /** @param {string} key @returns {Window} */
  #window(key) {
    const w = this.windows.get(key);
    if (w && this.now() - w.since < this.windowMs) return w;
    const fresh = { since: this.now(), count: 0, pending: 0, waiters: [] };
    this.windows.set(key, fresh);
    if (this.windows.size > 10_000) this.#sweep();
    return fresh;
  }

  /**
   * Counts an attempt of KEY's if it may be made: at once while fewer than
   * `limit` count, else once one of those being checked has turned out right
   * (and so no longer counts); undefined when the key's minute is used up.
   * @param {string} key @returns {Promise<Ticket | undefined>}
   */
  async take(key) {
    for (;;) {
      const w = this.#window(key);
      if (w.count < this.limit) {
        ++w.count;
        ++w.pending;
        return {
          done: (counts) => {
            --w.pending;
            if (!counts) --w.count;
            for (const wake of w.waiters.splice(0)) wake();
          },
        };
      }
      if (w.pending === 0 || w.waiters.length >= this.waiting) return undefined;
      await new Promise((wake) => w.waiters.push(() => wake(undefined)));
    }
  }

  #sweep() {
    const now = this.now();
    for (const [key, w] of this.windows)
      if (now - w.since >= this.windowMs && w.pending === 0) this.windows.delete(key);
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
