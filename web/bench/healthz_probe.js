// Asks URL/healthz every 10 ms, one at a time, until SIGTERM; then prints
// what it saw as JSON: how many answered, how many failed or were not 200,
// and the slowest answer. A process of its own, so that the bench's own
// sockets do not slow it.
//
// usage: node healthz_probe.js URL

const [url] = process.argv.slice(2);
let answered = 0;
let failed = 0;
let worst = 0;
let running = true;
process.on("SIGTERM", () => (running = false));
while (running) {
  const start = performance.now();
  const ok = await fetch(`${url}/healthz`, { signal: AbortSignal.timeout(30_000) }).then(
    async (r) => (await r.text(), r.status === 200),
    () => false,
  );
  const took = performance.now() - start;
  worst = Math.max(worst, took);
  if (ok) ++answered;
  else ++failed;
  await new Promise((r) => setTimeout(r, Math.max(0, 10 - took)));
}
process.stdout.write(`${JSON.stringify({ answered, failed, worst })}\n`);
