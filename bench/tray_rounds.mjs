// What a long stay in the tray costs the web process, on a headless desktop with xfce4-panel:
// its open files and memory before and after N close/show rounds (closed by the window manager,
// shown by the item's Activate), then its peak and end over M redraws of a list of C cards while
// the window is in the tray: with one card changed at each redraw, with a request added at the
// front of the list and removed again by turns, then with every card changed; and how many of
// the cards drawn before each redraw were still the same elements after it.
// Usage: TOVU_BUILD=<absolute build dir> node bench/tray_rounds.mjs [rounds=100] [redraws=200] [cards=150]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Driver } from '../tests/page/harness.mjs';
import { Desktop, mainWindowOf, pageScript, reported, testBinary, waitFor } from '../tests/shell/desktop.mjs';
import { forMe, registerFirst } from '../tests/shell/team_folder.mjs';
import { figuresOf, webProcessOf } from '../tests/shell/web_process.mjs';

const [rounds, redraws, cards] = [100, 200, 150].map((value, i) => Number(process.argv[2 + i] ?? value));

const show = (f) => `${f.files} open files (${f.memfds} shared-memory), resident ${f.rssMiB.toFixed(0)} MiB ` +
  `(anonymous ${f.anonMiB.toFixed(0)} MiB)`;

const desktop = await new Desktop({ tray: 'xfce4-panel' }).start();
const other = new Driver();
try {
  const root = join(desktop.root, 'team');
  mkdirSync(root);
  for (let n = 1; n <= cards; n += 1) {
    await other.call('create_task', { root, task: forMe(`依頼その${n}`) });
  }
  const script = pageScript(desktop, 'bench', `
    ${registerFirst(root)}
    const until = async (check) => {
      while (!check()) await new Promise((resolve) => setTimeout(resolve, 50));
    };
    await until(() => document.querySelectorAll('.task').length >= ${cards});
    await report('ready', true);
    const retitle = (list, r) => {
      for (const t of list) t.title = t.title.replace(/ #\\d+$/, '') + ' #' + r;
    };
    // A poll may list the folder anew between two redraws: the added request is looked for, not assumed.
    const FRONT = 'inbox/bench_front.md';
    const frontByTurns = () => {
      const at = tasks.findIndex((t) => t.file === FRONT);
      if (at >= 0) tasks.splice(at, 1);
      else tasks.unshift(Object.assign({}, tasks[0], {file: FRONT, title: 'bench:front', created: ''}));
    };
    const redraw = async (change) => {
      const started = performance.now();
      let kept = 0;
      let drawn = 0;
      for (let r = 0; r < ${redraws}; r += 1) {
        change(r);
        const before = new Set(document.querySelectorAll('.task'));
        render();
        for (const el of document.querySelectorAll('.task')) {
          drawn += 1;
          if (before.has(el)) kept += 1;
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return {ms: performance.now() - started, kept: kept / ${redraws}, drawn: drawn / ${redraws}};
    };
    // The bench writes these requests into the folder when the redraws are to begin.
    await until(() => tasks.some((t) => t.title === 'bench:one'));
    await report('one', await redraw((r) => retitle([tasks[r % tasks.length]], r)));
    await until(() => tasks.some((t) => t.title === 'bench:front'));
    await report('front', await redraw(frontByTurns));
    await until(() => tasks.some((t) => t.title === 'bench:all'));
    await report('all', await redraw((r) => retitle(tasks, r)));
  `);
  const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
  const id = await mainWindowOf(desktop, app);
  await reported(desktop, 'ready', 60000);
  const item = await waitFor('the item to register', () => desktop.itemOf(app.pid));
  const web = webProcessOf(app.pid);
  await sleep(2000);

  const before = figuresOf(web);
  const shown = async () => (await desktop.windowsOf(app.pid)).includes(id);
  const roundsStarted = Date.now();
  for (let round = 0; round < rounds; round += 1) {
    await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
    await waitFor('the window to hide', async () => !(await shown()));
    await desktop.busCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '0', '0');
    await waitFor('the window to show', shown);
  }
  const roundsMs = Date.now() - roundsStarted;
  await sleep(2000);
  const after = figuresOf(web);
  console.log(`close/show rounds: ${rounds} in ${(roundsMs / 1000).toFixed(1)} s`);
  console.log(`  before: ${show(before)}`);
  console.log(`  after:  ${show(after)}`);
  console.log(`  change: ${after.files - before.files} open files, ${(after.rssMiB - before.rssMiB).toFixed(0)} MiB resident`);

  // The redraws run with the window in the tray, as they do over a day.
  await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
  await waitFor('the window to hide', async () => !(await shown()));
  const phases = [
    ['one', 'one card changed'], ['front', 'a request added at the front and removed by turns'],
    ['all', 'every card changed'],
  ];
  for (const [phase, label] of phases) {
    await sleep(2000);
    const start = figuresOf(web);
    let peak = start;
    const sampler = setInterval(() => {
      const now = figuresOf(web);
      if (now.rssMiB > peak.rssMiB) peak = now;
    }, 100);
    await other.call('create_task', { root, task: forMe(`bench:${phase}`) });
    const { ms, kept, drawn } = await reported(desktop, phase, 300000);
    const end = figuresOf(web);
    await sleep(40000);
    clearInterval(sampler);
    const settled = figuresOf(web);
    console.log(`list redraws, ${label}: ${redraws} of ${cards} cards in ${(ms / 1000).toFixed(1)} s, window in the tray`);
    console.log(`  cards kept per redraw: ${kept.toFixed(1)} of ${drawn.toFixed(1)} drawn`);
    console.log(`  start:   ${show(start)}`);
    console.log(`  peak:    ${show(peak)} (${(peak.rssMiB - start.rssMiB).toFixed(0)} MiB over the start)`);
    console.log(`  end:     ${show(end)}`);
    console.log(`  40 s on: ${show(settled)}`);
  }
  await app.stop();
} finally {
  other.close();
  await desktop.stop();
}
