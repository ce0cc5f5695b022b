// Prints how long the page's `render` takes for 100, 1,000 and 5,000 requests in Chromium, and what
// an unchanged poll costs (time, and DOM mutations, which must be zero). Run by hand:
//   node bench/page_render.mjs
import { launchBrowser, openPage } from '../tests/page/harness.mjs';

const SIZES = [100, 1000, 5000];
const RUNS = 7;

function makeTasks(n, root) {
  const list = [];
  for (let i = 0; i < n; i++) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    list.push({
      file: `${i % 5 === 0 ? 'archive' : 'inbox'}/task_20261101120000_${i}.md`,
      from: ['田中', '佐藤', '自分', 'デザイナー'][i % 4],
      to: ['自分', '相方', '鈴木'][i % 3],
      title: `依頼その${i}：資料の確認と返信`,
      due: i % 7 === 0 ? '' : `2026-11-${day}`,
      ref: i % 3 === 0 ? `https://example.com/doc/${i}` : '',
      status: i % 5 === 0 ? 'done' : 'open',
      created: `2026-11-01T12:00:${String(i % 60).padStart(2, '0')}+09:00`,
      body: i % 4 === 0 ? '確認お願いします' : '',
      root, rootName: 'team',
    });
  }
  return list;
}

// A stored user name keeps the welcome sheet closed.
const NAMED = { 'tovu.me': '"自分"' };

const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await launchBrowser();
try {
  console.log('render (median of %d runs, includes the layout that aligning forces)', RUNS);
  const { page, context } = await openPage(browser, { storage: NAMED });
  for (const n of SIZES) {
    const times = await page.evaluate(({ list, runs }) => {
      tasks = list;
      const out = [];
      const again = [];
      for (let r = 0; r < runs; r++) {
        const t0 = performance.now();
        render();
        const t1 = performance.now();
        // What the pass that `render` queues for the next frame costs over an unchanged layout.
        alignSwatches();
        again.push(performance.now() - t1);
        out.push(t1 - t0);
      }
      return { out, again };
    }, { list: makeTasks(n, 'demo'), runs: RUNS });
    console.log(`  ${String(n).padStart(5)} requests: ${median(times.out).toFixed(1)} ms (min ${Math.min(...times.out).toFixed(1)}, max ${Math.max(...times.out).toFixed(1)}); aligning again on the next frame: ${median(times.again).toFixed(1)} ms`);
  }
  // The machine's own pace, to read the figures above against: layout of 10,000 plain rows.
  const base = await page.evaluate(runs => {
    const out = [];
    for (let r = 0; r < runs; r++) {
      const box = document.createElement('div');
      const t0 = performance.now();
      box.innerHTML = Array.from({ length: 10000 }, (_, i) => '<div>row ' + i + '</div>').join('');
      document.body.append(box);
      void document.body.offsetHeight;
      out.push(performance.now() - t0);
      box.remove();
    }
    return out;
  }, RUNS);
  console.log(`  baseline, 10,000 plain rows laid out: ${median(base).toFixed(1)} ms`);
  await context.close();

  console.log('unchanged poll (page side; the bridge answers from memory)');
  for (const n of SIZES) {
    const root = '/srv/team';
    const answer = makeTasks(n, root).map(({ root: _r, rootName: _n, ...t }) => t);
    const shell = await openPage(browser, {
      storage: { ...NAMED, 'tovu.roots': JSON.stringify([{ name: 'team', path: root }]) },
      bridge: cmd => (cmd === 'list_tasks' ? { ok: answer } : { ok: null }),
    });
    await shell.page.waitForFunction(n => document.querySelectorAll('.task').length === n, n, { timeout: 0 });
    const result = await shell.page.evaluate(async runs => {
      let mutations = 0;
      const observer = new MutationObserver(records => { mutations += records.length; });
      observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
      const times = [];
      for (let r = 0; r < runs; r++) {
        const t0 = performance.now();
        await pollRefresh();
        times.push(performance.now() - t0);
      }
      await new Promise(resolve => setTimeout(resolve, 0));
      mutations += observer.takeRecords().length;
      observer.disconnect();
      return { times, mutations };
    }, RUNS);
    console.log(`  ${String(n).padStart(5)} requests: ${median(result.times).toFixed(1)} ms per poll (bridge transfer included), DOM mutations: ${result.mutations}`);
    await shell.context.close();
  }
} finally {
  await browser.close();
}
