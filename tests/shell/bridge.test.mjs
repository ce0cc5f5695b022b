// What the page meets through the real program's bridge, where the page tests' harness cannot
// see it: answers' key order and the polls that follow from it, notification bodies on a server
// that reads markup, a folder named in bytes that are no UTF-8, deeply nested arguments.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop, WAIT_MS, mainWindowOf, pageScript, reported, testBinary, waitFor } from './desktop.mjs';

const FIELDS = ['file', 'from', 'to', 'title', 'due', 'ref', 'status', 'created', 'body'];

// Page-side helper: resolves once check() holds.
const UNTIL = 'const until = async (check) => { while (!check()) await new Promise((r) => setTimeout(r, 50)); };';

describe('the bridge through the real program', { timeout: 1800000 }, () => {
  // Each test takes 2 to 25 s on a quiet machine.
  const TEST = { timeout: 300000 };
  let desktop;
  before(async () => { desktop = await new Desktop().start(); });
  after(async () => { await desktop?.stop(); });

  test('answers keep their keys in field order; unchanged polls redraw nothing', TEST, async (t) => {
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
    t.after(() => app.stop());
    const orders = await reported(desktop, 'orders');
    assert.equal(orders.length, 6);
    for (const keys of orders) assert.deepEqual(keys, FIELDS);
    assert.deepEqual(await reported(desktop, 'polls', 15500 + WAIT_MS), { openChanges: 0, statusChanges: 0, cards: 1, line: '' });
  });

  test('notification bodies reach a server that reads markup escaped, so they show as sent', TEST, async (t) => {
    assert.ok(desktop.bodyMarkup, 'dunst advertises body-markup');
    const bodies = ['佐藤 から：<至急> 見積もり & 請求', "<b>x</b> 'q' \"d\""];
    const script = pageScript(desktop, 'markup', `
      for (const body of ${JSON.stringify(bodies)}) await bridge.invoke('notify', {title: 'markup', body});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const onWire = await waitFor('two notifications', () => {
      const calls = desktop.notifyCalls().filter((n) => n.summary === 'markup');
      return calls.length === 2 && calls;
    });
    assert.deepEqual(onWire.map((n) => n.body), [
      '佐藤 から：&lt;至急&gt; 見積もり &amp; 請求', '&lt;b&gt;x&lt;/b&gt; &apos;q&apos; &quot;d&quot;']);
    assert.deepEqual(desktop.notifications().filter((n) => n.summary === 'markup').map((n) => n.body), bodies);
  });

  test('arguments nested too deep are refused with an argument error; the page lives on', TEST, async (t) => {
    const script = pageScript(desktop, 'deep', `
      const nest = (n) => { let v = 'x'; for (let i = 0; i < n; i += 1) v = [v]; return v; };
      const results = [];
      for (const n of [127, 128, 20000, 100000]) {
        results.push(await outcome(bridge.invoke('read_members', {root: nest(n)})));
      }
      results.push(await outcome(bridge.invoke('write_members', {root: '/r', members: [nest(200)]})));
      results.push(await outcome(bridge.invoke('read_members', {root: '/nowhere'})));
      // The whole name counts, a NUL in it included.
      results.push(await outcome(bridge.invoke('read_members\\u0000x', {root: '/nowhere'})));
      await report('deep', results);
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const tooDeep = 'invalid args `root` for command `read_members`: recursion limit exceeded';
    const [shallow, limit, deeper, deepest, members, after, withNul] = await reported(desktop, 'deep', 30000);
    assert.deepEqual(shallow, {
      error: 'invalid args `root` for command `read_members`: invalid type: sequence, expected a string' });
    assert.deepEqual(limit, { error: tooDeep });
    assert.deepEqual(deeper, { error: tooDeep });
    // Too deep even to be written as JSON text in the page: refused there, with the page's reason.
    assert.match(deepest.error, /\S/);
    assert.deepEqual(members, {
      error: 'invalid args `members` for command `write_members`: recursion limit exceeded' });
    assert.deepEqual(after, { value: [] });
    assert.match(withNul.error, /^Command read_members/);
    assert.ok(app.running());
  });

  test('a folder named in bytes that are no UTF-8 is refused through the real dialog', TEST, async (t) => {
    const parent = join(desktop.root, 'picks');
    mkdirSync(parent);
    // "café" in Latin-1: the dialog, told that file names are Latin-1, finds it under that name.
    mkdirSync(Buffer.concat([Buffer.from(`${parent}/caf`), Buffer.from([0xe9])]));
    const script = pageScript(desktop, 'pick-bytes', `
      ${UNTIL}
      const status = document.getElementById('status');
      const roots = () => localStorage.getItem('tovu.roots');
      const before = roots();
      document.getElementById('btnAddRoot').click();
      await until(() => status.textContent.startsWith('フォルダを開けませんでした'));
      await report('pick-bytes', {line: status.textContent, rootsKept: roots() === before});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script, G_FILENAME_ENCODING: 'ISO-8859-1' });
    t.after(() => app.stop());
    const main = await mainWindowOf(desktop, app);
    const dialog = await waitFor('the folder dialog',
      async () => (await desktop.windowsOf(app.pid)).find((w) => w !== main));
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(dialog)]);
    await desktop.tool('xdotool', ['key', 'ctrl+l']);
    await desktop.tool('xdotool', ['type', '--delay', '20', `${parent}/café`]);
    await sleep(500);
    await desktop.tool('xdotool', ['key', 'Return']);
    assert.deepEqual(await reported(desktop, 'pick-bytes'), {
      line: 'フォルダを開けませんでした: path is not valid Unicode', rootsKept: true });
    // Nothing was made beside the chosen folder.
    assert.equal(readdirSync(parent, { encoding: 'buffer' }).length, 1);
  });
});
