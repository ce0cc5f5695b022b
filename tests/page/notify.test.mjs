// Notification rules: consecutive listings of real request folders, and the notifications that the
// page hands to the dispatcher's notify command between them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openShellPage, closeShell, flushDriver, tempDir, writeTask, PAGE_TEST } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

const NEW = '新しい依頼が届きました';
const DONE = '依頼が完了しました';

function makeRoot(name) {
  const dir = path.join(tempDir(), name);
  fs.mkdirSync(dir);
  return dir;
}

const created = n => `2026-11-01T10:00:0${n}+09:00`;

// Runs the steps in order. Each step changes the folders, lets the poll timer fire once and
// compares the notifications handed over since the previous step.
async function runSteps(shell, steps) {
  const { page, driver } = shell;
  let seen = 0;
  for (const step of steps) {
    await step.act?.();
    if (step.act) {
      await page.clock.runFor(5000);
      await page.waitForFunction(() => !polling);
    } else {
      await page.waitForFunction(() => lastSnapshot !== '');
    }
    await flushDriver(shell);
    const fresh = driver.notifications.slice(seen).map(n => [n.title, n.body]);
    seen = driver.notifications.length;
    assert.deepEqual(fresh, step.expect, step.name);
  }
}

const driverCall = (shell, cmd, args) => shell.driver.call(cmd, args);

test('notification rules over consecutive listings', PAGE_TEST, async t => {
  const team = makeRoot('team');
  const other = makeRoot('other');
  writeTask(team, 'inbox', 'a.md', { from: '田中', to: '佐藤', title: '既存', created: created(1) });
  writeTask(team, 'inbox', 'b.md', { from: '佐藤', to: '鈴木', title: '見積', created: created(2) });
  writeTask(team, 'inbox', 'c.md', { from: '佐藤', to: '鈴木', title: '作成日なし' });
  writeTask(team, 'archive', 'd.md', { from: '鈴木', to: '佐藤', title: '再開', status: 'done', created: created(4) });
  writeTask(team, 'inbox', 'g.md', { from: '田中', to: '鈴木', title: '宛先変更', created: created(7) });
  writeTask(team, 'inbox', 'l.md', { from: '佐藤', to: '田中', title: 'ページで完了', created: '2026-11-01T10:00:10+09:00' });
  const shell = await openShellPage(browser, { roots: [team, other], me: '佐藤', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));

  await runSteps(shell, [
    { name: 'the first listing only records', expect: [] },
    {
      name: 'a new open request to the user, with blanks around the name',
      act: () => writeTask(team, 'inbox', 'e.md', { from: '田中', to: ' 佐藤 ', title: '見積書', created: created(5) }),
      expect: [[NEW, '田中 から：見積書']],
    },
    {
      name: 'own, not addressed to the user, or already done: nothing',
      act: () => {
        writeTask(team, 'inbox', 'f.md', { from: '佐藤', to: '佐藤', title: '自分宛', created: created(6) });
        writeTask(other, 'inbox', 'h.md', { from: '田中', to: '鈴木', title: '他人宛', created: created(8) });
        writeTask(team, 'archive', 'i.md', { from: '田中', to: '佐藤', title: '済み', status: 'done', created: created(9) });
      },
      expect: [],
    },
    {
      name: 'new requests go out before completions, completions with the earlier values',
      act: async () => {
        await driverCall(shell, 'archive_task', { root: team, file: 'inbox/b.md' });
        writeTask(team, 'archive', 'b.md', { from: '佐藤', to: '鈴木', title: '見積（改）', status: 'done', created: created(2) });
        writeTask(other, 'inbox', 'j.md', { from: '山田', to: '佐藤', title: '確認', created: '2026-11-02T09:00:00+09:00' });
      },
      expect: [[NEW, '山田 から：確認'], [DONE, '鈴木 が完了：見積']],
    },
    {
      name: 'a request the user sent, ticked done in the page: the next listing announces it',
      act: async () => {
        const { page } = shell;
        await page.locator('#open .task', { hasText: 'ページで完了' }).locator('.tick').click();
        await page.waitForSelector('#done .task:has-text("ページで完了")');
      },
      expect: [[DONE, '田中 が完了：ページで完了']],
    },
    {
      name: 'a request without created changes identity when it moves: nothing',
      act: () => driverCall(shell, 'archive_task', { root: team, file: 'inbox/c.md' }),
      expect: [],
    },
    {
      name: 'reopened, hand-edited, or re-addressed to the user: nothing',
      act: async () => {
        await driverCall(shell, 'unarchive_task', { root: team, file: 'archive/d.md' });
        writeTask(team, 'inbox', 'a.md', { from: '田中', to: '佐藤', title: '既存（改題）', due: '2026-12-01', created: created(1) });
        writeTask(team, 'inbox', 'g.md', { from: '田中', to: '佐藤', title: '宛先変更', created: created(7) });
      },
      expect: [],
    },
    {
      name: 'a listing with a failed folder neither notifies nor records',
      act: () => {
        fs.writeFileSync(path.join(other, 'inbox', 'broken.md'), Buffer.from([0x2d, 0x2d, 0x2d, 0x0a, 0xff, 0xfe]));
        writeTask(team, 'inbox', 'k.md', { from: '田中', to: '佐藤', title: '障害中', created: created(3) });
      },
      expect: [],
    },
    {
      name: 'the folder reads again: what arrived meanwhile is notified',
      act: () => fs.rmSync(path.join(other, 'inbox', 'broken.md')),
      expect: [[NEW, '田中 から：障害中']],
    },
  ]);
  assert.equal(await shell.page.textContent('#status'), '');
});

test('with no name nothing is notified, but states are recorded; names match without case', PAGE_TEST, async t => {
  const root = makeRoot('team');
  writeTask(root, 'inbox', 'a.md', { from: 'Tanaka', to: 'sato', title: 'one', created: created(1) });
  const shell = await openShellPage(browser, { roots: [root], time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  await runSteps(shell, [
    { name: 'first listing', expect: [] },
    {
      name: 'no name: nothing',
      act: () => writeTask(root, 'inbox', 'b.md', { from: 'Tanaka', to: 'sato', title: 'two', created: created(2) }),
      expect: [],
    },
    {
      name: 'after the name is set, only what arrives from then on',
      act: async () => {
        await shell.page.evaluate(() => { me = 'Sato'; });
        writeTask(root, 'inbox', 'c.md', { from: 'tanaka', to: '  SATO\u3000', title: 'three', created: created(3) });
      },
      expect: [[NEW, 'tanaka から：three']],
    },
  ]);
});

test('a failed folder at start: the first listing without failure is the one that records', PAGE_TEST, async t => {
  const good = makeRoot('good');
  const bad = makeRoot('bad');
  writeTask(good, 'inbox', 'a.md', { from: '田中', to: '佐藤', title: '前から', created: created(1) });
  fs.writeFileSync(path.join(bad, 'inbox'), '');
  const shell = await openShellPage(browser, { roots: [good, bad], me: '佐藤', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  await runSteps(shell, [
    { name: 'failed first listing', expect: [] },
    {
      name: 'first error-free listing records silently, however much it finds',
      act: () => {
        fs.rmSync(path.join(bad, 'inbox'));
        writeTask(good, 'inbox', 'c.md', { from: '田中', to: '佐藤', title: '直後', created: created(3) });
      },
      expect: [],
    },
    {
      name: 'then a new request is notified',
      act: () => writeTask(bad, 'inbox', 'b.md', { from: '田中', to: '佐藤', title: '新着', created: created(2) }),
      expect: [[NEW, '田中 から：新着']],
    },
  ]);
});

test('a start with no folder is the first listing: folders added later bring their requests as new', PAGE_TEST, async t => {
  const team = makeRoot('team');
  const side = makeRoot('side');
  writeTask(team, 'inbox', 'a.md', { from: '田中', to: '佐藤', title: '既存', created: created(1) });
  writeTask(team, 'inbox', 'b.md', { from: '佐藤', to: '佐藤', title: '自分宛', created: created(2) });
  writeTask(team, 'archive', 'c.md', { from: '田中', to: '佐藤', title: '済み', status: 'done', created: created(3) });
  writeTask(side, 'inbox', 'd.md', { from: '山田', to: '佐藤', title: '横から', created: created(4) });
  const shell = await openShellPage(browser, { me: '佐藤', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page, driver } = shell;
  const rows = () => page.locator('#rootList .item-row').count();
  async function addFolder(dir) {
    await driver.call('__set_pick', { path: dir });
    await page.click('#btnSettings');
    const before = await rows();
    await page.click('#btnAddRoot');
    await page.waitForFunction(n => document.querySelectorAll('#rootList .item-row').length === n, before + 1);
    await page.click('#btnClose');
  }
  await runSteps(shell, [
    { name: 'no folder: the empty first listing records', expect: [] },
    { name: 'the first folder added', act: () => addFolder(team), expect: [[NEW, '田中 から：既存']] },
    { name: 'a folder added later', act: () => addFolder(side), expect: [[NEW, '山田 から：横から']] },
    {
      name: 'a folder removed and added again is listed afresh',
      act: async () => {
        await page.click('#btnSettings');
        await page.click('#rootList .danger');
        await page.waitForFunction(() => document.querySelectorAll('#rootList .item-row').length === 1);
        await page.click('#btnClose');
        await addFolder(team);
      },
      expect: [[NEW, '田中 から：既存']],
    },
  ]);
});

test('a request without created: reopened it is not new; one written under a done one\'s name is', PAGE_TEST, async t => {
  const root = makeRoot('team');
  writeTask(root, 'inbox', 'hand.md', { from: '田中', to: '佐藤', title: '手書き' });
  const shell = await openShellPage(browser, { roots: [root], me: '佐藤', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  const box = list => page.locator(`#${list} .task`, { hasText: '手書き' }).locator('.tick');
  await runSteps(shell, [
    { name: 'first listing', expect: [] },
    {
      name: 'ticked done in the page',
      act: async () => {
        await box('open').click();
        await box('done').waitFor();
      },
      expect: [],
    },
    {
      name: 'the tick cleared again: the request is back under its inbox name, not new',
      act: async () => {
        await box('done').click();
        await box('open').waitFor();
      },
      expect: [],
    },
    {
      name: 'done again, then a new request is written under the same name',
      act: async () => {
        await driverCall(shell, 'archive_task', { root, file: 'inbox/hand.md' });
        await page.clock.runFor(5000);
        await page.waitForFunction(() => !polling && tasks.some(t => t.file === 'archive/hand.md'));
        writeTask(root, 'inbox', 'hand.md', { from: '田中', to: '佐藤', title: '二度目' });
      },
      expect: [[NEW, '田中 から：二度目']],
    },
    {
      name: 'a new one under a name of its own',
      act: () => writeTask(root, 'inbox', 'other.md', { from: '山田', to: '佐藤', title: '別件' }),
      expect: [[NEW, '山田 から：別件']],
    },
  ]);
});

test('moves into numbered names are no arrivals; a request with created is never taken for a moved one', PAGE_TEST, async t => {
  const root = makeRoot('team');
  const other = makeRoot('side');
  // Requests without created, each with a namesake in the folder it moves to, so the store numbers it.
  writeTask(root, 'archive', 'r.md', { from: '田中', to: '佐藤', title: '再開する', status: 'done' });
  writeTask(root, 'inbox', 'r.md', { from: '山田', to: '鈴木', title: '同じ名前の別件' });
  writeTask(root, 'inbox', 'c.md', { from: '田中', to: '佐藤', title: '完了する' });
  writeTask(root, 'archive', 'c.md', { from: '山田', to: '鈴木', title: '同じ名前の済み', status: 'done' });
  writeTask(root, 'archive', 'p.md', { from: '田中', to: '佐藤', title: '画面で再開', status: 'done' });
  writeTask(root, 'inbox', 'p.md', { from: '山田', to: '鈴木', title: '画面の別件' });
  writeTask(root, 'archive', 'd.md', { from: '田中', to: '佐藤', title: '消される', status: 'done', created: created(1) });
  writeTask(root, 'archive', 'e.md', { from: '田中', to: '佐藤', title: '消される手書き', status: 'done' });
  writeTask(other, 'archive', 'r.md', { from: '田中', to: '佐藤', title: '再開する', status: 'done' });
  const shell = await openShellPage(browser, { roots: [root, other], me: '佐藤', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const moved = (cmd, file) => driverCall(shell, cmd, { root, file }).then(answer => answer.file);
  await runSteps(shell, [
    { name: 'first listing', expect: [] },
    {
      name: 'reopened into a numbered name by another member',
      act: async () => assert.equal(await moved('unarchive_task', 'archive/r.md'), 'inbox/r-2.md'),
      expect: [],
    },
    {
      name: 'completed into a numbered name, then reopened from there',
      act: async () => {
        assert.equal(await moved('archive_task', 'inbox/c.md'), 'archive/c-2.md');
        await shell.page.clock.runFor(5000);
        await shell.page.waitForFunction(() => !polling && tasks.some(t => t.file === 'archive/c-2.md'));
        assert.equal(await moved('unarchive_task', 'archive/c-2.md'), 'inbox/c-2.md');
      },
      expect: [],
    },
    {
      name: 'completed and reopened into another numbered name between two listings',
      act: async () => {
        writeTask(root, 'archive', 'c-2.md', { from: '山田', to: '鈴木', title: '二つ目の済み', status: 'done' });
        assert.equal(await moved('archive_task', 'inbox/c-2.md'), 'archive/c-2-2.md');
        assert.equal(await moved('unarchive_task', 'archive/c-2-2.md'), 'inbox/c-2-2.md');
      },
      expect: [],
    },
    {
      name: 'reopened in the page into a numbered name',
      act: async () => {
        const { page } = shell;
        await page.locator('#done .task', { hasText: '画面で再開' }).locator('.tick').click();
        await page.waitForFunction(() => tasks.some(t => t.file === 'inbox/p-2.md'));
      },
      expect: [],
    },
    {
      name: 'new requests written under the names of done ones deleted meanwhile: each announced once',
      act: () => {
        fs.rmSync(path.join(root, 'archive/d.md'));
        writeTask(root, 'inbox', 'd.md', { from: '田中', to: '佐藤', title: '消される', created: created(2) });
        fs.rmSync(path.join(root, 'archive/e.md'));
        writeTask(root, 'inbox', 'e-2.md', { from: '田中', to: '佐藤', title: '別の手書き' });
      },
      expect: [[NEW, '田中 から：消される'], [NEW, '田中 から：別の手書き']],
    },
    {
      name: 'a namesake in another folder is no move',
      act: async () => {
        fs.rmSync(path.join(other, 'archive/r.md'));
        writeTask(root, 'inbox', 'r-9.md', { from: '田中', to: '佐藤', title: '再開する' });
      },
      expect: [[NEW, '田中 から：再開する']],
    },
    { name: 'nothing is announced twice', act: () => {}, expect: [] },
  ]);
});
