// The settings sheet (display settings, folders, own entry, member list) and the welcome sheet,
// inside the shell against real member lists and outside it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, openPage, openShellPage, closeShell, flushDriver, reopen, writeTask, PAGE_TEST,
} from './harness.mjs';
import { makeRoot, member, writeMembers, readMembers, waitStatus, storageOf, commands } from './members.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

const stored = async (page, key) => JSON.parse((await storageOf(page))[key] ?? 'null');
const tabs = page => page.$$eval('#tabs .tab', els => els.map(e => e.textContent));
const UNREADABLE = 'メンバー一覧を読み込めませんでした（変更していません）: ';

async function openSettings(page, pane = 'general') {
  await page.click('#btnSettings');
  if (pane !== 'general') await page.click(`#settingsTabs [data-pane=${pane}]`);
}

test('welcome sheet: opens without a name, only はじめる closes it, the entry is merged', PAGE_TEST, async () => {
  const root = makeRoot('team');
  const start = [member('Alice', 'ありす', '🌸'), member('田中')];
  const cases = [
    // [typed name, typed reading, stored name, member list after]
    ['alice', '', 'alice', start],
    [' ALICE ', 'アリス', 'ALICE', [member('Alice', 'アリス', '🌸'), member('田中')]],
    ['新人', ' しんじん ', '新人', [...start, member('新人', 'しんじん')]],
  ];
  const shell = await openShellPage(browser, { roots: [root], viewport: { width: 800, height: 480 } });
  const { page, calls } = shell;
  for (const [name, yomi, me, after] of cases) {
    writeMembers(root, start);
    await reopen(page, { 'tovu.roots': JSON.stringify([{ name: 'team', path: root }]) });
    await page.waitForSelector('#welcome:not([hidden])');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'welcomeName');
    assert.deepEqual(await page.$$eval('#memberOptions option', os => os.map(o => o.value)), ['Alice', '田中']);
    // Neither Escape nor the backdrop closes it; an empty name is refused.
    await page.keyboard.press('Escape');
    await page.mouse.click(10, 10);
    await page.click('#welcomeOk');
    await waitStatus(page, '名前を入力してください');
    assert.equal(await page.isVisible('#welcome'), true);

    await page.fill('#welcomeName', name);
    await page.fill('#welcomeYomi', yomi);
    await page.press('#welcomeYomi', 'Enter');
    await page.waitForSelector('#welcome', { state: 'hidden' });
    assert.equal(await stored(page, 'tovu.me'), me, name);
    assert.deepEqual(readMembers(root), after.map(m => ({ ...m })), name);
    assert.equal(await page.inputValue('#meName'), me);
  }
  // A new member is sent without an emoji; the store fills it in as empty.
  assert.deepEqual(commands(calls, 'write_members').at(-1).args.members.at(-1), { name: '新人', yomi: 'しんじん' });

  // With a name stored, the sheet never opens.
  await reopen(page, { 'tovu.me': '"alice"' });
  await page.waitForFunction(() => document.getElementById('open').children.length > 0);
  assert.equal(await page.isVisible('#welcome'), false);
  await closeShell(shell);

  // Outside the shell the name alone is stored and nothing is sent.
  const demo = await openPage(browser);
  await demo.page.fill('#welcomeName', '自分');
  await demo.page.click('#welcomeOk');
  await demo.page.waitForSelector('#welcome', { state: 'hidden' });
  assert.equal(await stored(demo.page, 'tovu.me'), '自分');
  assert.deepEqual(demo.calls, []);
  await demo.context.close();
});

test('a member list that cannot be read is shown empty and never overwritten', PAGE_TEST, async () => {
  const root = makeRoot('team');
  const broken = '[{"name": "Alice"},\n oops';
  fs.writeFileSync(path.join(root, 'members.json'), broken);
  const shell = await openShellPage(browser, { roots: [root] });
  const { page, calls } = shell;

  // The welcome sheet offers nothing, stores the name, reports the list and leaves the file.
  await page.waitForSelector('#welcome:not([hidden])');
  assert.equal(await page.locator('#memberOptions option').count(), 0);
  await page.fill('#welcomeName', '自分');
  await page.fill('#welcomeYomi', 'じぶん');
  await page.click('#welcomeOk');
  await page.waitForSelector('#welcome', { state: 'hidden' });
  assert.equal(await stored(page, 'tovu.me'), '自分');
  assert.match(await page.textContent('#status'), new RegExp('^' + UNREADABLE + '.+ at line 2 column \\d+$'));

  // The member pane shows it empty; saving the own entry stores the name and stops the same way.
  await openSettings(page, 'members');
  await page.waitForSelector('#memberRows .empty');
  assert.equal(await page.textContent('#memberRows'), 'メンバーはまだいません');
  assert.deepEqual([await page.inputValue('#meYomi'), await page.inputValue('#meIcon')], ['', '']);
  await page.fill('#meName', '自分2');
  await page.fill('#meIcon', '😀');
  await page.click('#btnSaveMe');
  await page.waitForFunction(t => document.getElementById('status').textContent.startsWith(t) &&
    document.getElementById('status').textContent !== t, UNREADABLE);
  assert.equal(await stored(page, 'tovu.me'), '自分2');
  assert.equal(fs.readFileSync(path.join(root, 'members.json'), 'utf8'), broken);
  assert.deepEqual(commands(calls, 'write_members'), []);
  await closeShell(shell);
});

test('a member list that cannot be written: the message, the name kept, the welcome sheet closed', PAGE_TEST, async () => {
  const blocker = path.join(makeRoot('parent'), 'a-file');
  fs.writeFileSync(blocker, '');
  const root = path.join(blocker, 'team');
  const shell = await openShellPage(browser, { roots: [root] });
  const { page } = shell;
  await page.waitForSelector('#welcome:not([hidden])');
  await page.fill('#welcomeName', '自分');
  await page.click('#welcomeOk');
  await page.waitForSelector('#welcome', { state: 'hidden' });
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('保存に失敗: '));
  assert.equal(await stored(page, 'tovu.me'), '自分');
  await openSettings(page, 'members');
  await page.click('#btnSaveMe');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('保存に失敗: '));
  await closeShell(shell);
});

test('own entry: found by the old name, then the new one, else appended; list view follows the tab', PAGE_TEST, async () => {
  const x = makeRoot('x', [member('A', 'a', '🅰'), member('other', 'o')]);
  const y = makeRoot('y', [member('A', 'a')]);
  const shell = await openShellPage(browser, { roots: [x, y], me: 'A' });
  const { page } = shell;
  await openSettings(page, 'members');
  await page.waitForFunction(() => meYomi.value === 'a');
  assert.deepEqual(await page.$$eval('#meRoot option', os => os.map(o => [o.textContent, o.value])), [['x', x], ['y', y]]);
  assert.equal(await page.inputValue('#meRoot'), x);
  assert.deepEqual([await page.inputValue('#meName'), await page.inputValue('#meIcon')], ['A', '🅰']);
  assert.equal(await page.getAttribute('#meIcon', 'maxlength'), '4');

  // Renaming A to B in x, with the reading and emoji cleared.
  await page.fill('#meName', ' B ');
  await page.fill('#meYomi', '');
  await page.fill('#meIcon', '');
  await page.click('#btnSaveMe');
  await waitStatus(page, '保存しました');
  assert.equal(await stored(page, 'tovu.me'), 'B');
  assert.deepEqual(readMembers(x), [member('B'), member('other', 'o')]);
  await page.waitForFunction(() => document.getElementById('memberRows').textContent === 'Bothero');

  // In y, which still holds A, the entry for B is appended beside it.
  // The reading left from x would pass for y's: a mark in it goes once y's entry has been read.
  await page.fill('#meYomi', '×');
  await page.selectOption('#meRoot', y);
  await page.waitForFunction(() => meName.value === 'B' && meYomi.value === '');
  await page.fill('#meYomi', 'びー');
  // The first save's message may still show: clear it, so only this save's message counts.
  await page.evaluate(() => setStatus(''));
  await page.click('#btnSaveMe');
  await waitStatus(page, '保存しました');
  assert.deepEqual(readMembers(y), [member('A', 'a'), member('B', 'びー')]);
  // The list view stays on the tab's folder (x, the first while "すべて" is active).
  assert.equal(await page.textContent('#memberRootName'), '（x）');
  assert.equal(await page.textContent('#memberRows'), 'Bothero');

  // With the tab on y the list view and the folder choice follow it.
  await page.click('#btnClose');
  await page.click('#tabs .tab:nth-child(3)');
  await openSettings(page, 'members');
  assert.equal(await page.inputValue('#meRoot'), y);
  assert.equal(await page.textContent('#memberRootName'), '（y）');
  await page.waitForFunction(() => document.getElementById('memberRows').textContent === 'AaBびー');
  assert.equal(await page.locator('#memberRows .member-name').first().evaluate(e => getComputedStyle(e).fontWeight), '600');

  // Refusals.
  await page.fill('#meName', '  ');
  await page.click('#btnSaveMe');
  await waitStatus(page, '名前を入力してください');
  await closeShell(shell);

  const none = await openShellPage(browser, { me: '自分' });
  await openSettings(none.page, 'members');
  await none.page.click('#btnSaveMe');
  await waitStatus(none.page, '先に保存先フォルダを追加してください');
  assert.equal(await none.page.textContent('#memberRows'), 'メンバーはまだいません');
  assert.equal(await none.page.textContent('#memberRootName'), '');
  await closeShell(none);
});

test('own entry: which member is filled in and which one a save replaces', PAGE_TEST, async t => {
  const cases = [
    {
      name: 'found in another letter case and with blanks',
      me: 'alice', list: [member('x'), member(' ALICE ', 'ありす', '🌸')],
      filled: ['ありす', '🌸'], typed: ['alice', 'ありす2', '🌸'],
      after: [member('x'), member('alice', 'ありす2', '🌸')],
    },
    {
      name: 'the old name missing, the new one there: that entry is replaced',
      me: 'old', list: [member('other', 'o'), member('New', 'にゅー', '🆕'), member('z')],
      filled: ['', ''], typed: ['new', 'n', ''],
      after: [member('other', 'o'), member('new', 'n'), member('z')],
    },
    {
      name: 'duplicates: only the first is replaced, the other stays in its place',
      me: 'dup', list: [member('x'), member('Dup', 'd1', '1'), member('y'), member('dup', 'd2', '2')],
      filled: ['d1', '1'], typed: ['dup', 'dd', '1'],
      after: [member('x'), member('dup', 'dd', '1'), member('y'), member('dup', 'd2', '2')],
    },
  ];
  const root = makeRoot('team');
  const shell = await openShellPage(browser, { roots: [root], me: 'x' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  for (const c of cases) {
    writeMembers(root, c.list);
    await reopen(page, { 'tovu.roots': JSON.stringify([{ name: 'team', path: root }]), 'tovu.me': JSON.stringify(c.me) });
    await openSettings(page, 'members');
    await page.waitForFunction(() => document.querySelector('#memberRows .item-row'));
    await flushDriver(shell);
    assert.deepEqual([await page.inputValue('#meYomi'), await page.inputValue('#meIcon')], c.filled, c.name);
    const [name, yomi, icon] = c.typed;
    await page.fill('#meName', name);
    await page.fill('#meYomi', yomi);
    await page.fill('#meIcon', icon);
    await page.click('#btnSaveMe');
    await waitStatus(page, '保存しました');
    assert.deepEqual(readMembers(root), c.after, c.name);
  }
});

test('folders: add through the dialog, duplicates, cancel and failure; rename; remove', PAGE_TEST, async () => {
  const team = makeRoot('team');
  const upper = path.join(path.dirname(team), 'Team');
  fs.mkdirSync(upper);
  writeTask(team, 'inbox', 'task_a.md', { from: 'x', to: 'y', title: 'A', created: '2026-11-01T10:00:00+09:00' });
  const shell = await openShellPage(browser, { roots: [team], me: 'y', time: '2026-11-10T00:00:00Z' });
  const { page, calls, driver } = shell;
  await page.waitForSelector('#open .task');
  await openSettings(page);
  assert.equal(await page.getAttribute('#rootList .root-name', 'aria-label'), '保存先の名前');
  assert.equal(await page.$eval('#rootList .root-name', e => getComputedStyle(e).fontWeight), '600');
  assert.equal(await page.inputValue('#rootList .root-name'), 'team');
  assert.equal(await page.textContent('#rootList .root-path'), team);

  // A cancelled dialog changes nothing and says nothing; a failed one says why.
  await driver.call('__set_pick', { cancel: true });
  await page.click('#btnAddRoot');
  for (const end = Date.now() + 30_000; commands(calls, 'pick_folder').length < 1;) {
    assert.ok(Date.now() < end, 'timed out waiting for the page to ask for a folder');
    await new Promise(r => setTimeout(r, 10));
  }
  await flushDriver(shell);
  assert.equal(await page.textContent('#status'), '');
  assert.equal(await page.locator('#rootList .item-row').count(), 1);
  await driver.call('__set_pick', { nonlocal: true });
  await page.click('#btnAddRoot');
  await waitStatus(page, 'フォルダを開けませんでした: URL is not a valid path');
  assert.equal(commands(calls, 'pick_folder').length, 2);
  assert.deepEqual(commands(calls, 'pick_folder')[0].args, {});
  // The same path again is refused; another letter case is another folder.
  await driver.call('__set_pick', { path: team });
  await page.click('#btnAddRoot');
  await waitStatus(page, 'その保存先はすでに登録されています');
  assert.deepEqual(await stored(page, 'tovu.roots'), [{ name: 'team', path: team }]);
  await driver.call('__set_pick', { path: upper });
  await page.click('#btnAddRoot');
  await page.waitForFunction(() => document.querySelectorAll('#rootList .item-row').length === 2);
  assert.deepEqual(await stored(page, 'tovu.roots'), [{ name: 'team', path: team }, { name: 'Team', path: upper }]);
  assert.deepEqual(await tabs(page), ['すべて', 'team', 'Team']);
  assert.equal(await stored(page, 'tovu.active'), null);
  assert.deepEqual(commands(calls, 'list_tasks').at(-1).args, { root: upper });

  // Renaming to blanks keeps the name; a new name shows on the tab at once, on the cards at the next listing.
  const nameField = page.locator('#rootList .root-name').first();
  await nameField.fill('   ');
  await nameField.press('Enter');
  assert.equal(await page.inputValue('#rootList .root-name'), 'team');
  assert.deepEqual(await stored(page, 'tovu.roots'), [{ name: 'team', path: team }, { name: 'Team', path: upper }]);
  await nameField.fill(' 本店 ');
  await nameField.blur();
  assert.deepEqual(await tabs(page), ['すべて', '本店', 'Team']);
  assert.equal(await stored(page, 'tovu.roots').then(r => r[0].name), '本店');
  assert.equal(await page.textContent('#open .task .src'), 'team');
  await page.clock.runFor(5000);
  await page.waitForFunction(() => document.querySelector('#open .task .src').textContent === '本店');

  // Removing a folder that is not the active tab leaves the tab; removing the active one goes to "すべて".
  await page.click('#btnClose');
  await page.click('#tabs .tab:nth-child(2)');
  await openSettings(page);
  await page.click('#rootList .item-row:nth-child(2) .danger');
  await waitStatus(page, '「Team」の登録を外しました（ファイルは消えません）');
  assert.equal(await stored(page, 'tovu.active'), team);
  await page.click('#rootList .danger');
  await waitStatus(page, '「本店」の登録を外しました（ファイルは消えません）');
  assert.equal(await page.evaluate(() => active), 'all');
  assert.equal(await stored(page, 'tovu.active'), 'all');
  assert.deepEqual(await stored(page, 'tovu.roots'), []);
  assert.equal(await page.textContent('#rootList'), '保存先はまだありません');
  assert.deepEqual(await tabs(page), []);
  assert.equal(await page.locator('.task').count(), 0);
  assert.ok(fs.existsSync(path.join(team, 'inbox', 'task_a.md')));
  await closeShell(shell);

  // Outside the shell no folder can be added.
  const demo = await openPage(browser, { storage: { 'tovu.me': '"自分"' } });
  await openSettings(demo.page);
  await demo.page.click('#btnAddRoot');
  await waitStatus(demo.page, 'デスクトップアプリで開いてください');
  assert.deepEqual(demo.calls, []);
  await demo.context.close();
});

test('a rename loses neither the click nor the Tab that ends it', PAGE_TEST, async t => {
  const team = makeRoot('team');
  const side = makeRoot('side');
  const shell = await openShellPage(browser, { roots: [team, side], me: '自分' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  await page.waitForSelector('#btnNew:not([disabled])');
  await openSettings(page);
  const nameField = page.locator('#rootList .root-name').first();
  const showBox = key => page.locator(`#showList input[data-key=${key}]`);
  const cases = [
    {
      name: 'Tab goes on to the row\'s 外す',
      then: () => page.keyboard.press('Tab'),
      check: async () => assert.deepEqual(
        await page.evaluate(() => [document.activeElement.className, document.activeElement.dataset.path]), ['danger', team]),
    },
    {
      name: 'one click ticks a row',
      then: () => page.locator('#showList .show-row').nth(1).click(),
      check: async () => {
        assert.equal(await showBox('due').isChecked(), false);
        assert.deepEqual(await stored(page, 'tovu.show'), { people: true, due: false, ref: true, note: true });
      },
    },
    {
      name: 'one click on 外す removes the folder',
      then: () => page.locator('#rootList .danger').first().click(),
      check: async () => {
        await waitStatus(page, '「本店3」の登録を外しました（ファイルは消えません）');
        assert.deepEqual(await stored(page, 'tovu.roots'), [{ name: 'side', path: side }]);
      },
    },
  ];
  for (const [i, c] of cases.entries()) {
    const name = '本店' + (i + 1);
    await nameField.fill(' ' + name + ' ');
    await c.then();
    await c.check();
    if (i === cases.length - 1) break;
    // The new name is everywhere it shows, the field trimmed, before the next edit.
    assert.equal(await nameField.inputValue(), name, c.name);
    assert.deepEqual(await tabs(page), ['すべて', name, 'side'], c.name);
    assert.equal(await page.textContent('#memberRootName'), '（' + name + '）', c.name);
    assert.equal(await page.textContent('#meRoot option'), name, c.name);
  }
  assert.deepEqual(await tabs(page), ['すべて', 'side']);
});

test('display settings: panes, theme, shown rows and done section take effect and are stored', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, {
    storage: { 'tovu.me': '"自分"' }, viewport: { width: 800, height: 480 },
  });
  const activeIn = seg => page.$$eval(`#${seg} button.active`, els => els.map(e => e.textContent));
  // Start-up drew the colour chips (automatic selected) and filled the closed sheet.
  assert.deepEqual(await page.$$eval('#fColor .chip', els => els.map(e => [e.dataset.color, e.classList.contains('sel')])), [
    ['', true], ['#f6b94c', false], ['#2fbf7a', false], ['#f0595b', false], ['#4f7bf2', false], ['#a06cf0', false],
    ['#8e8e93', false]]);
  assert.equal(await page.isVisible('#settings'), false);
  assert.equal(await page.textContent('#rootList'), '保存先はまだありません');
  assert.deepEqual(await activeIn('themeSeg'), ['システム']);
  const autoChip = () => page.$eval('#fColor .chip.auto', e => getComputedStyle(e).backgroundColor);
  assert.equal(await autoChip(), 'rgb(231, 229, 223)');
  await openSettings(page, 'members');
  assert.equal(await page.isVisible('#members'), true);
  assert.equal(await page.isVisible('#general'), false);
  assert.deepEqual(await activeIn('settingsTabs'), ['メンバー']);
  // A click on the sheet keeps it; on the backdrop beside it, closes it; it reopens on the first pane.
  await page.click('#settings .sheet', { position: { x: 5, y: 200 } });
  assert.equal(await page.isVisible('#settings'), true);
  await page.mouse.click(10, 200);
  assert.equal(await page.isVisible('#settings'), false);
  await openSettings(page);
  assert.equal(await page.isVisible('#general'), true);
  assert.equal(await page.isVisible('#members'), false);
  assert.deepEqual(await activeIn('settingsTabs'), ['設定']);

  assert.deepEqual(await activeIn('themeSeg'), ['システム']);
  await page.click('#themeSeg button:has-text("ダーク")');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await stored(page, 'tovu.theme'), 'dark');
  assert.equal(await autoChip(), 'rgb(58, 58, 62)');
  assert.deepEqual(await activeIn('themeSeg'), ['ダーク']);
  await page.click('#themeSeg button:has-text("システム")');
  assert.equal(await page.getAttribute('html', 'data-theme'), null);
  assert.equal(await stored(page, 'tovu.theme'), 'system');

  assert.deepEqual(await activeIn('doneSeg'), ['表示する']);
  await page.click('#doneSeg button:has-text("表示しない")');
  assert.equal(await stored(page, 'tovu.showDone'), false);
  assert.deepEqual(await activeIn('doneSeg'), ['表示しない']);
  assert.equal(await page.isHidden('#doneSection'), true);

  // A click anywhere on a row toggles its box.
  assert.deepEqual(await page.$$eval('#showList .show-row', rows => rows.map(r => [r.textContent, r.querySelector('input').checked])),
    [['誰から誰へ', true], ['期日', true], ['資料', true], ['メモ', true]]);
  await page.click('#showList .show-row:nth-child(3) span');
  assert.deepEqual(await stored(page, 'tovu.show'), { people: true, due: true, ref: false, note: true });
  await page.click('#btnClose');
  assert.match(await page.getAttribute('#open .task', 'class'), /hide-ref/);
  assert.equal(await page.isHidden('#doneSection'), true);
  await context.close();
});
