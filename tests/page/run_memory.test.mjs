// The page within one run of the program: the shell keeps the listing the page last recorded and
// hands it back when it loads the page again, which then goes on from it; a load whose storage
// reads empty where a page of the run found settings touches nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, openShellPage, closeShell, flushDriver, reopen, rootsStorage, tempDir, writeTask, PAGE_TEST,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

const NEW = '新しい依頼が届きました';
const DONE = '依頼が完了しました';

test('a load within the run goes on from the kept listing; one without its storage writes and lists nothing', PAGE_TEST, async t => {
  const team = path.join(tempDir(), 'team');
  fs.mkdirSync(team);
  writeTask(team, 'inbox', 'a.md', { from: '田中', to: '佐藤', title: '既存', created: '2026-11-01T10:00:01+09:00' });
  writeTask(team, 'inbox', 'b.md', { from: '佐藤', to: '鈴木', title: '見積', created: '2026-11-01T10:00:02+09:00' });
  const storage = { ...rootsStorage([team]), 'tovu.me': JSON.stringify('佐藤') };
  const shell = await openShellPage(browser, { roots: [team], me: '佐藤' });
  t.after(() => closeShell(shell));
  const { page, driver, calls } = shell;

  // What the page tells the shell's keeper, and a keeper handing over `memory` at the next load.
  const said = [];
  await page.exposeFunction('__runSays', (kind, value) => { said.push([kind, value]); });
  const handOver = memory => page.addInitScript(m => {
    window.tovuRun = Object.freeze({ ...m, keep: text => window.__runSays('keep', text),
      ready: found => window.__runSays('ready', found) });
  }, memory);
  const load = async (memory, seeded) => {
    said.length = 0;
    await handOver(memory);
    await reopen(page, seeded);
  };
  const notified = async since => {
    await flushDriver(shell);
    return driver.notifications.slice(since).map(n => [n.title, n.body]);
  };

  // A fresh start: the first listing only records, and is kept without the bodies.
  await load({ started: false, seen: null }, storage);
  await page.waitForFunction(() => lastSnapshot !== '');
  await expectSoon(() => said.some(([kind]) => kind === 'keep'));
  assert.deepEqual(said[0], ['ready', 'found']);
  const kept = said.find(([kind]) => kind === 'keep')[1];
  assert.deepEqual(JSON.parse(kept).map(r => [r.title, r.root, 'body' in r]).sort(),
    [['既存', team, false], ['見積', team, false]]);
  assert.deepEqual(await notified(0), []);

  // Meanwhile a request arrives for the user and 鈴木 completes the user's request.
  writeTask(team, 'inbox', 'c.md', { from: '田中', to: '佐藤', title: '新着', created: '2026-11-01T10:00:03+09:00' });
  await driver.call('archive_task', { root: team, file: 'inbox/b.md' });
  const before = driver.notifications.length;
  await load({ started: true, seen: kept }, storage);
  await page.waitForFunction(() => lastSnapshot !== '');
  assert.deepEqual(said[0], ['ready', 'found']);
  assert.deepEqual(await notified(before), [[NEW, '田中 から：新着'], [DONE, '鈴木 が完了：見積']]);

  // Storage that reads empty where a page of the run found settings: nothing shown, written or listed.
  const callsBefore = calls.length;
  await load({ started: true, seen: kept }, {});
  await expectSoon(() => said.length > 0);
  assert.deepEqual(said, [['ready', 'lost']]);
  assert.equal(await page.evaluate(() => localStorage.length), 0);
  assert.equal(await page.locator('#welcome').isHidden(), true);
  assert.equal(calls.length, callsBefore);

  // The program's very first start: storage empty. Once the page has written a setting the run
  // counts on its storage (told once), so a later load that reads it empty is not a first start.
  await load({ started: false, seen: null }, {});
  await page.waitForSelector('#welcome:not([hidden])');
  await expectSoon(() => said.some(([kind]) => kind === 'keep'));
  assert.ok(await page.evaluate(() => localStorage.length > 0));
  assert.deepEqual(said.filter(([kind]) => kind === 'ready').sort(), [['ready', 'empty'], ['ready', 'found']]);
  await page.fill('#welcomeName', '佐藤');
  await page.press('#welcomeName', 'Enter');
  await page.waitForSelector('#welcome', { state: 'hidden' });
  assert.equal(said.filter(([kind]) => kind === 'ready').length, 2);
});

async function expectSoon(check) {
  for (let i = 0; i < 200 && !check(); i += 1) await new Promise(resolve => setTimeout(resolve, 25));
  assert.ok(check());
}
