// What the page meets through the real program's bridge, where the page tests' harness cannot
// see it: answers' key order and the polls that follow from it, notification bodies on a server
// that reads markup, a folder named in bytes that are no UTF-8, deeply nested arguments.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop, mainWindowOf, pageScript, reported, testBinary, waitFor } from './desktop.mjs';

const FIELDS = ['file', 'from', 'to', 'title', 'due', 'ref', 'status', 'created', 'body'];

// Page-side helper: resolves once check() holds.
const UNTIL = 'const until = async (check) => { while (!check()) await new Promise((r) => setTimeout(r, 50)); };';

describe('the bridge through the real program', { timeout: 120000 }, () => {
  let desktop;
  before(async () => { desktop = await new Desktop().start(); });
  after(async () => { await desktop?.stop(); });

  test('answers keep their keys in field order; unchanged polls redraw nothing', async () => {
    const root = join(desktop.root, 'team');
    mkdirSync(root);
    // A root whose listing fails: its message must not come back at every poll.
    const broken = join(desktop.root, 'broken');
    mkdirSync(broken);
    writeFileSync(join(broken, 'inbox'), '');
    const script = pageScript(desktop, 'polls', `
      ${UNTIL}
      const root = ${JSON.stringify(root)};
      if (localStorage.getItem('tovu.testSeeded') === null) {
        localStorage.setItem('tovu.testSeeded', 'yes');
        const task = {from: '田中', to: '佐藤', title: '見積もりの確認', due: '2026-12-24',
          ref: 'https://example.test/a', body: '急ぎ'};
        await bridge.invoke('create_task', {root, task});
        localStorage.setItem('tovu.roots', JSON.stringify([{name: 'team', path: root},
          {name: 'broken', path: ${JSON.stringify(broken)}}]));
        localStorage.setItem('tovu.me', JSON.stringify('佐藤'));
        location.reload();
        return;
      }
      const orders = [];
      for (let i = 0; i < 6; i += 1) {
        orders.push(Object.keys((await bridge.invoke('list_tasks', {root}))[0]));
      }
      await report('orders', orders);

      // From the moment the first listing's message has gone, through three polls.
      const status = document.getElementById('status');
      const open = document.getElementById('open');
      await until(() => status.textContent.startsWith('読み込みエラー: broken: '));
      await until(() => status.textContent === '');
      const changes = {openChanges: 0, statusChanges: 0};
      const options = {subtree: true, childList: true, characterData: true, attributes: true};
      new MutationObserver((records) => { changes.openChanges += records.length; }).observe(open, options);
      new MutationObserver((records) => { changes.statusChanges += records.length; }).observe(status, options);
      await new Promise((r) => setTimeout(r, 15500));
      await report('polls', {...changes, cards: open.querySelectorAll('.task').length, line: status.textContent});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    const orders = await reported(desktop, 'orders');
    assert.equal(orders.length, 6);
    for (const keys of orders) assert.deepEqual(keys, FIELDS);
    assert.deepEqual(await reported(desktop, 'polls', 30000), { openChanges: 0, statusChanges: 0, cards: 1, line: '' });
    await app.stop();
  });
});
