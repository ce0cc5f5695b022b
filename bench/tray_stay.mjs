// A stay in the tray, on a headless desktop with xfce4-panel: the program started --minimized,
// a folder of requests, another member adding a request for the user every minute. Prints how
// late each notification came, the rhythm of a 5 s timer in the page and what visibility it read,
// and the web process's CPU time and memory over the stay.
// Usage: TOVU_BUILD=<absolute build dir> node bench/tray_stay.mjs [minutes=20]
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Driver } from '../tests/page/harness.mjs';
import { Desktop, pageScript, reported, testBinary, waitFor } from '../tests/shell/desktop.mjs';
import { ME, forMe, registerFirst } from '../tests/shell/team_folder.mjs';
import { figuresOf, webProcessOf } from '../tests/shell/web_process.mjs';

const minutes = Number(process.argv[2] ?? 20);
const NEW = '新しい依頼が届きました';

// User and system CPU time of a process, in seconds.
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

const desktop = await new Desktop({ tray: 'xfce4-panel' }).start();
const other = new Driver();
try {
  const root = join(desktop.root, 'team');
  mkdirSync(root);
  for (let n = 1; n <= 100; n += 1) {
    await other.call('create_task', { root, task: forMe(`依頼その${n}`) });
  }
  // The page's own 5 s timer: how far apart its ticks come and what visibility each reads.
  const script = pageScript(desktop, 'stay', `
    ${registerFirst(root)}
    const gaps = [];
    const seen = {};
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      seen[document.visibilityState] = (seen[document.visibilityState] || 0) + 1;
    }, 5000);
    await report('ready', true);
    while (!tasks.some((t) => t.title === 'stay:end')) await new Promise((resolve) => setTimeout(resolve, 1000));
    gaps.sort((a, b) => a - b);
    await report('ticks', {count: gaps.length, seen, min: gaps[0], median: gaps[gaps.length >> 1],
      max: gaps[gaps.length - 1]});
  `);
  const app = desktop.launch(testBinary(), ['--minimized'], { TOVU_TEST_SCRIPT: script });
  await reported(desktop, 'ready', 60000);
  const web = webProcessOf(app.pid);
  await sleep(10000);
  const start = { cpu: cpuSeconds(web), ...figuresOf(web) };
  const delays = [];
  let peak = start.rssMiB;
  for (let minute = 0; minute < minutes; minute += 1) {
    const title = `一分ごとの依頼${minute}`;
    const seen = desktop.notifications().length;
    const sent = Date.now();
    await other.call('create_task', { root, task: forMe(title) });
    const body = `田中 から：${title}`;
    await waitFor(`the notification of ${title}`, () =>
      desktop.notifications().slice(seen).some((n) => n.summary === NEW && n.body === body), 30000, 50);
    delays.push(Date.now() - sent);
    const until = sent + 60000;
    while (Date.now() < until) {
      peak = Math.max(peak, figuresOf(web).rssMiB);
      await sleep(Math.min(5000, Math.max(0, until - Date.now())));
    }
  }
  const end = { cpu: cpuSeconds(web), ...figuresOf(web) };
  await other.call('create_task', { root, task: { from: ME, to: ME, title: 'stay:end', due: '', ref: '', body: '' } });
  const ticks = await reported(desktop, 'ticks', 30000);
  const notified = desktop.notifications().filter((n) => n.summary === NEW);
  const sorted = [...delays].sort((a, b) => a - b);
  console.log(`a stay of ${minutes} min in the tray, one new request a minute`);
  console.log(`  notifications: ${notified.length} for ${minutes} requests; delay median ${sorted[sorted.length >> 1]} ms, max ${sorted[sorted.length - 1]} ms`);
  console.log(`  the page's 5 s timer: ${ticks.count} ticks, gaps min ${ticks.min.toFixed(0)} / median ${ticks.median.toFixed(0)} / max ${ticks.max.toFixed(0)} ms; visibility read: ${JSON.stringify(ticks.seen)}`);
  console.log(`  web process CPU: ${(end.cpu - start.cpu).toFixed(2)} s over ${minutes} min (${((end.cpu - start.cpu) / (minutes * 60) * 100).toFixed(2)} %)`);
  console.log(`  web process: resident ${start.rssMiB.toFixed(0)} → ${end.rssMiB.toFixed(0)} MiB (peak ${peak.toFixed(0)}), open files ${start.files} → ${end.files}`);
  await app.stop();
} finally {
  other.close();
  await desktop.stop();
}
