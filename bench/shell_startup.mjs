// Shell start-up and idle memory, on a headless desktop (Xvfb, window manager, tray host).
// Prints the time from process start to the page's load event, and the resident memory of the
// program and its web processes after 10 s idle.
// Usage: TOVU_BUILD=<absolute build dir> node bench/shell_startup.mjs [runs]
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop, testBinary, waitFor } from '../tests/shell/desktop.mjs';

const runs = Number(process.argv[2] ?? 3);

function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {}
  }
  const found = [pid];
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parents) {
      if (found.includes(parent) && !found.includes(child)) { found.push(child); grew = true; }
    }
  }
  return found;
}

function residentKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return { name: status.match(/^Name:\s+(.*)$/m)[1], kib: Number(status.match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0) };
  } catch {
    return { name: '?', kib: 0 };
  }
}

const desktop = await new Desktop().start();
try {
  const script = join(desktop.root, 'loaded.js');
  writeFileSync(script, `(() => {
    const send = () => window.tovuBridge.invoke('notify',
        {title: 'bench:loaded', body: String(performance.timeOrigin + performance.now())});
    if (document.readyState === 'complete') send(); else window.addEventListener('load', send);
  })();`);
  const times = [];
  let memory = null;
  for (let run = 0; run < runs; run += 1) {
    const seen = desktop.notifications().length;
    const started = Date.now();
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    const note = await waitFor('the page load', () =>
      desktop.notifications().slice(seen).find((n) => n.summary === 'bench:loaded'), 30000);
    times.push(Number(note.body) - started);
    if (run === runs - 1) {
      await sleep(10000);
      memory = descendants(app.pid).map((pid) => ({ pid, ...residentKiB(pid) }));
    }
    await app.stop();
  }
  times.sort((a, b) => a - b);
  console.log(`start to page loaded: median ${times[Math.floor(times.length / 2)].toFixed(0)} ms ` +
    `(runs: ${times.map((t) => t.toFixed(0)).join(', ')} ms)`);
  const total = memory.reduce((sum, p) => sum + p.kib, 0);
  console.log(`resident memory after 10 s idle: ${(total / 1024).toFixed(1)} MiB in all`);
  for (const p of memory) console.log(`  ${p.name} (${p.pid}): ${(p.kib / 1024).toFixed(1)} MiB`);
} finally {
  await desktop.stop();
}
