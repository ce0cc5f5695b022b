// One request's whole road between two members on one shared folder: the real program with its
// real page, form, poll and notifications is the user 佐藤; dispatch-driver is the instance of 田中.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, TITLE, closeToTray, mainWindowOf, pageScript, quitFromTray, reported, testBinary, waitFor,
} from './desktop.mjs';

const ME = '佐藤';
const OTHER = '田中';
const POLL_MS = 5000;
// A notification is due within one poll period and the time a listing and the bus take on a busy
// machine: less than another poll period, so a poll missed still shows.
const DUE_MS = POLL_MS + 4000;

const request = (from, to, title) => ({ from, to, title, due: '2026-12-24', ref: '', body: '' });

// How the user keeps the window while requests come and go: notifying is why the program lives in
// the tray, so a window closed to the tray or never shown changes nothing. That nothing is said
// out of turn does not hang on the window: the first start alone waits polls out to show it.
const STARTS = [
  { name: 'the window shown', args: [], close: false, quiet: true },
  { name: 'the window closed to the tray', args: [], close: true },
  { name: 'a start with --minimized', args: ['--minimized'], close: false },
];

describe('the whole road between two members', { timeout: 1800000 }, () => {
  let desktop;
  let other;
  let root;
  before(async () => {
    desktop = await new Desktop().start();
    other = new Driver();
    root = join(desktop.root, 'team');
    mkdirSync(root);

    // A first run: the user registers the folder and enters a name, then quits.
    const seed = pageScript(desktop, 'seed', `
      localStorage.setItem('tovu.roots', JSON.stringify([{name: 'team', path: ${JSON.stringify(root)}}]));
      localStorage.setItem('tovu.me', JSON.stringify(${JSON.stringify(ME)}));
      await report('seeded', true);
    `);
    const first = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: seed });
    try {
      await mainWindowOf(desktop, first);
      await reported(desktop, 'seeded');
      await sleep(1000);
      assert.equal((await quitFromTray(desktop, first)).code, 0);
    } finally {
      await first.stop();
    }
    // While the program is not running, the members enter themselves.
    await other.call('write_members', { root, members: [
      { name: ME, yomi: 'さとう', icon: '🐢' }, { name: OTHER, yomi: 'たなか', icon: '🦊' }] });
  });
  after(async () => {
    other?.close();
    await desktop?.stop();
  });

  // The program's own notifications, the test's reports left out.
  const shown = () => desktop.notifications()
    .filter((n) => !n.summary.startsWith('tovu-test:'))
    .map(({ app, summary, body }) => ({ app, summary, body }));

  // The start with the notifications of the requests that come and go after it; `run` tells the
  // test's reports of one start from those of another.
  async function road(t, run, start) {
    const earlier = shown().length;
    const mine = () => shown().slice(earlier);
    for (const folder of ['inbox', 'archive']) rmSync(join(root, folder), { recursive: true, force: true });

    // While the program is not running, a request for the user and one from the user arrive.
    const waiting = ['既にある依頼', '先週の依頼'];
    await other.call('create_task', { root, task: request(OTHER, ME, waiting[0]) });
    await other.call('create_task', { root, task: request(ME, OTHER, waiting[1]) });

    // The next start lists them silently, also at its polls. Meanwhile the user writes a request
    // for 田中 in the form, choosing the addressee by the reading, and presses 保存.
    const page = pageScript(desktop, `page-${run}`, `
      const until = async (check) => {
        while (!check()) await new Promise((resolve) => setTimeout(resolve, 50));
      };
      const $ = (id) => document.getElementById(id);
      await until(() => ${JSON.stringify(waiting)}.every((title) => document.body.textContent.includes(title)));
      await report('listed-${run}', {welcome: !$('welcome').hidden});

      $('btnNew').click();
      await until(() => !$('formNew').hidden);
      $('fTo').value = 'たなか';
      $('fTo').dispatchEvent(new Event('input'));
      await until(() => document.querySelector('#sugTo .sug-item'));
      document.querySelector('#sugTo .sug-item').dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));
      $('fTitle').value = '報告書の確認';
      $('btnSaveNew').click();
      await until(() => $('formNew').hidden);
      await report('saved-${run}', true);
    `);
    const app = desktop.launch(testBinary(), start.args, { TOVU_TEST_SCRIPT: page });
    t.after(() => app.stop());
    const inTray = async () => (await desktop.windowsOf(app.pid)).length === 0;
    const minimized = start.args.includes('--minimized');
    let id;
    if (minimized) {
      await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
      assert.ok(await inTray());
    } else {
      id = await mainWindowOf(desktop, app);
    }
    assert.deepEqual(await reported(desktop, `listed-${run}`), { welcome: false });
    assert.equal(await reported(desktop, `saved-${run}`), true);
    if (start.close) await closeToTray(desktop, app, id);
    // 田中's instance finds it in the folder.
    const sent = (await other.call('list_tasks', { root })).find((t) => t.title === '報告書の確認');
    assert.deepEqual([sent.from, sent.to, sent.status], [ME, OTHER, 'open']);
    if (start.quiet) {
      await sleep(POLL_MS + 1000);
      assert.deepEqual(mine(), []);
    }

    // 田中 writes a request for the user into the folder.
    let since = Date.now();
    await other.call('create_task', { root, task: request(OTHER, ME, '請求書の送付') });
    const arrived = { app: TITLE, summary: '新しい依頼が届きました', body: `${OTHER} から：請求書の送付` };
    await waitFor('the new request notified', () => mine().length >= 1, DUE_MS);
    assert.ok(Date.now() - since <= DUE_MS);
    assert.deepEqual(mine(), [arrived]);

    // 田中 completes the request the user sent.
    since = Date.now();
    const done = await other.call('archive_task', { root, file: sent.file });
    assert.equal(done.status, 'done');
    const completed = { app: TITLE, summary: '依頼が完了しました', body: `${OTHER} が完了：報告書の確認` };
    await waitFor('the completion notified', () => mine().length >= 2, DUE_MS);
    assert.ok(Date.now() - since <= DUE_MS);
    assert.deepEqual(mine(), [arrived, completed]);

    // Later polls find nothing new and say nothing again.
    if (start.quiet) {
      await sleep(POLL_MS + 1000);
      assert.deepEqual(mine(), [arrived, completed]);
    }
    assert.ok(app.running());
    assert.equal(await inTray(), start.close || minimized);
  }

  for (const [run, start] of STARTS.entries()) {
    test(`new and completed requests are notified once, with ${start.name}; a start notifies nothing`,
      { timeout: 300000 }, (t) => road(t, run, start));
  }
});
