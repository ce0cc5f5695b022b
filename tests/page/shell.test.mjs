// The page inside the shell: the command bridge answers through the real dispatcher (the test
// driver) on request folders in temporary directories.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  Driver, driverBridge, launchBrowser, openPage, openShellPage, closeShell, flushDriver, rootsStorage, tempDir,
  writeTask, titles, PAGE_TEST,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

// Runs the clock to the next poll tick and waits until that poll has finished.
async function tick(page, ms = 5000) {
  await page.clock.runFor(ms);
  await page.waitForFunction(() => !polling);
}

const listCalls = calls => calls.filter(c => c.cmd === 'list_tasks');

function makeRoot(name) {
  const dir = path.join(tempDir(), name);
  fs.mkdirSync(dir);
  return dir;
}

// A folder whose listing fails: its `inbox` is a file.
function breakRoot(dir) {
  fs.rmSync(path.join(dir, 'inbox'), { recursive: true, force: true });
  fs.writeFileSync(path.join(dir, 'inbox'), '');
}

function mendRoot(dir) {
  fs.rmSync(path.join(dir, 'inbox'), { force: true });
}

test('lists every folder in folder order, polls while visible, redraws only on change', PAGE_TEST, async t => {
  const team = makeRoot('team');
  const side = makeRoot('side');
  writeTask(team, 'inbox', 'task_a.md', { from: '田中', to: '自分', title: 'A', due: '2026-11-20', created: '2026-11-01T10:00:00+09:00' });
  writeTask(team, 'archive', 'task_b.md', { from: '自分', to: '田中', title: 'B', status: 'done', created: '2026-11-01T11:00:00+09:00' });
  writeTask(side, 'inbox', 'task_c.md', { from: '鈴木', to: '自分', title: 'C', due: '2026-11-18', created: '2026-11-01T12:00:00+09:00' });
  const shell = await openShellPage(browser, { roots: [team, side], me: '自分', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page, calls } = shell;
  await page.waitForSelector('.task');
  assert.deepEqual(await titles(page, 'open'), ['C', 'A']);
  assert.deepEqual(await titles(page, 'done'), ['B']);
  assert.deepEqual(await page.evaluate(() => tasks.map(t => [t.title, t.root, t.rootName, Object.keys(t).join()])), [
    ['A', team, 'team', 'file,from,to,title,due,ref,status,created,body,root,rootName'],
    ['B', team, 'team', 'file,from,to,title,due,ref,status,created,body,root,rootName'],
    ['C', side, 'side', 'file,from,to,title,due,ref,status,created,body,root,rootName'],
  ]);
  assert.equal(await page.isEnabled('#btnNew'), true);
  assert.equal(await page.textContent('#status'), '');
  assert.deepEqual(await page.$$eval('#tabs .tab', els => els.map(e => e.textContent)), ['すべて', 'team', 'side']);
  assert.deepEqual(listCalls(calls).map(c => c.args), [{ root: team }, { root: side }]);

  // An unchanged poll lists again but touches neither the cards nor the status line.
  await page.clock.runFor(100);
  await page.evaluate(() => {
    window.__mutations = 0;
    new MutationObserver(r => { window.__mutations += r.length; })
      .observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    setStatus('そのまま');
  });
  await tick(page);
  assert.equal(listCalls(calls).length, 4);
  assert.equal(await page.evaluate(() => window.__mutations), 1, 'only the message itself changed the page');
  assert.equal(await page.textContent('#status'), 'そのまま');

  // A request written by someone else shows at the next tick; the redraw empties the line.
  writeTask(side, 'inbox', 'task_d.md', { from: '鈴木', to: '田中', title: 'D', due: '2026-11-12' });
  await page.clock.runFor(5000);
  await page.waitForFunction(() => document.querySelectorAll('#open .task').length === 3);
  assert.deepEqual(await titles(page, 'open'), ['D', 'C', 'A']);
  assert.equal(await page.textContent('#status'), '');

  // Hidden: the tick sends nothing.
  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { get: () => 'hidden', configurable: true }));
  const before = listCalls(calls).length;
  await page.clock.runFor(15000);
  await flushDriver(shell);
  assert.equal(listCalls(calls).length, before);
});

test('a poll that adds or completes a request keeps the other cards where they stand, with focus and press', PAGE_TEST, async t => {
  const first = makeRoot('first');
  const team = makeRoot('team');
  const names = 'BCDEFGHIJK';
  [...names].forEach((name, n) => writeTask(team, 'inbox', `task_${name}.md`, {
    from: '田中', to: '自分', title: name, due: `2026-11-${11 + n}`, created: `2026-11-01T10:00:0${n}+09:00`,
  }));
  const shell = await openShellPage(browser, { roots: [first, team], me: '自分', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page, calls } = shell;
  await page.waitForFunction(n => document.querySelectorAll('#open .task').length === n, names.length);
  const cardOf = (list, title) => page.locator(`#${list} .task`).filter({ has: page.locator('.title', { hasText: new RegExp(`^${title}$`) }) });
  const focused = cardOf('open', 'F').locator('.tick');
  await focused.focus();
  // Every card drawn now is remembered by title; the lists' own changes are logged as titles.
  await page.evaluate(() => {
    document.querySelector('.task:has(.tick:focus)').scrollIntoView({ block: 'center' });
    window.__drawn = new Map([...document.querySelectorAll('.task')].map(el => [el.querySelector('.title').textContent, el]));
    window.__log = [];
    const title = el => el.querySelector?.('.title')?.textContent;
    const observer = new MutationObserver(records => {
      for (const r of records) {
        for (const el of r.addedNodes) __log.push(`+${r.target.id} ${title(el)}`);
        for (const el of r.removedNodes) __log.push(`-${r.target.id} ${title(el)}`);
      }
    });
    for (const list of [openEl, doneEl]) observer.observe(list, { childList: true });
  });
  // The log since the last look, the remembered cards no longer in the page, and the focus.
  const look = () => page.evaluate(() => {
    const log = __log.splice(0);
    const gone = [...__drawn].filter(([, el]) => !el.isConnected).map(([title]) => title);
    return { log, gone, focus: document.activeElement === __drawn.get('F').querySelector('.tick') };
  });
  const topOf = title => cardOf('open', title).evaluate(el => el.getBoundingClientRect().top);

  // A request in the first folder comes before every other in the list, and shows on top.
  writeTask(first, 'inbox', 'task_A.md', { from: '鈴木', to: '自分', title: 'A', due: '2026-11-10' });
  await tick(page);
  assert.deepEqual(await look(), { log: ['+open A'], gone: [], focus: true });

  // Another member completes a request above the focused one: the view moves by that card at most.
  const removed = await cardOf('open', 'C').evaluate(el => el.offsetHeight + parseFloat(getComputedStyle(el).marginBottom));
  const topBefore = await topOf('F');
  await shell.driver.call('archive_task', { root: team, file: 'inbox/task_C.md' });
  await tick(page);
  assert.deepEqual(await look(), { log: ['-open C', '+done C'], gone: ['C'], focus: true });
  assert.ok(Math.abs(await topOf('F') - topBefore) <= removed + 0.5, 'the view jumps no further than the removed card');

  // A press held on a box across a poll that adds a request is still a click when released.
  const box = await focused.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  writeTask(first, 'inbox', 'task_Z.md', { from: '鈴木', to: '自分', title: 'Z' });
  await tick(page);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => __drawn.get('F').querySelector('.tick').checked), true, 'the press ticked the box');
  await cardOf('done', 'F').waitFor();
  assert.deepEqual(calls.filter(c => c.cmd === 'archive_task').map(c => c.args), [{ root: team, file: 'inbox/task_F.md' }]);
  assert.deepEqual((await look()).log, ['+open Z', '-open F', '+done F']);
});

test('a poll that changes the list keeps the tabs: the focus on one, and a press held on one chooses it', PAGE_TEST, async t => {
  const team = makeRoot('team');
  const side = makeRoot('side');
  writeTask(team, 'inbox', 'task_a.md', { from: '田中', to: '自分', title: 'A' });
  const shell = await openShellPage(browser, { roots: [team, side], me: '自分', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  await page.waitForSelector('.task');
  await page.evaluate(() => { window.__tabs = [...tabsEl.children]; });
  // Whether the tabs drawn at first are still the tabs, which one has the focus, which is chosen.
  const look = () => page.evaluate(() => ({
    kept: tabsEl.children.length === __tabs.length && __tabs.every((el, i) => tabsEl.children[i] === el),
    focus: __tabs.indexOf(document.activeElement),
    marked: __tabs.map(el => el.classList.contains('active')),
  }));
  let count = 1;
  const change = async () => {
    writeTask(team, 'inbox', `task_${count}x.md`, { from: '田中', to: '自分', title: `新${count}` });
    count += 1;
    await tick(page);
    await page.waitForFunction(n => tasks.length === n, count);
  };

  await page.focus('#tabs .tab:nth-child(3)');
  await change();
  assert.deepEqual(await look(), { kept: true, focus: 2, marked: [true, false, false] });
  await page.keyboard.press('Enter');
  assert.deepEqual(await look(), { kept: true, focus: 2, marked: [false, false, true] });
  assert.equal(await page.evaluate(() => active), side);

  const box = await page.locator('#tabs .tab').first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await change();
  await page.mouse.up();
  assert.deepEqual((await look()).marked, [true, false, false], 'the press chose すべて');
  assert.equal(await page.evaluate(() => localStorage.getItem('tovu.active')), '"all"');
  assert.equal((await look()).kept, true);
});

test('inside the shell with no folder: the hint, then nothing is polled', PAGE_TEST, async t => {
  const shell = await openShellPage(browser, { me: '自分', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page, calls } = shell;
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await page.textContent('#status'), '⚙ 設定から保存先フォルダを追加してください');
  assert.equal(await page.isDisabled('#btnNew'), true);
  assert.equal(await page.textContent('#open .empty'), '未完了の依頼はありません');
  await page.clock.runFor(3999);
  assert.equal(await page.textContent('#status'), '⚙ 設定から保存先フォルダを追加してください');
  await page.clock.runFor(1);
  assert.equal(await page.textContent('#status'), '');
  await page.clock.runFor(20000);
  assert.deepEqual(calls, []);
});

test('a failing folder: its error on the status line, the others listed, no repeat while unchanged', PAGE_TEST, async t => {
  const good = makeRoot('good');
  const bad = makeRoot('bad');
  writeTask(good, 'inbox', 'task_a.md', { from: 'x', to: 'y', title: 'A' });
  breakRoot(bad);
  const shell = await openShellPage(browser, { roots: [bad, good], me: 'y', time: '2026-11-10T00:00:00Z' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  await page.waitForSelector('.task');
  assert.deepEqual(await titles(page, 'open'), ['A']);
  assert.equal(await page.textContent('#status'), 'bad: Not a directory (os error 20)'.replace(/^/, '読み込みエラー: '));
  await page.clock.runFor(4000);
  assert.equal(await page.textContent('#status'), '');
  await tick(page, 1000);
  assert.equal(await page.textContent('#status'), '', 'the same failure is not shown again');
  // Mended: the next poll redraws and the line stays empty.
  mendRoot(bad);
  writeTask(bad, 'inbox', 'task_b.md', { from: 'x', to: 'z', title: 'B' });
  await page.clock.runFor(5000);
  await page.waitForFunction(() => document.querySelectorAll('#open .task').length === 2);
  assert.deepEqual(await titles(page, 'open'), ['B', 'A']);
  assert.equal(await page.textContent('#status'), '');
});

test('ticking moves the file; a refused move puts the box back with the reason', PAGE_TEST, async t => {
  const root = makeRoot('team');
  writeTask(root, 'inbox', 'task_1.md', { from: 'a', to: 'b', title: '一', created: '2026-11-01T10:00:00+09:00' });
  writeTask(root, 'inbox', 'task_2.md', { from: 'a', to: 'b', title: '手で完了', status: 'done' });
  writeTask(root, 'inbox', 'task_3.md', { from: 'a', to: 'b', title: '消える' });
  const key1 = root + '|inbox/task_1.md';
  // The clock stands still: no poll comes between a tick and its answer (the test above covers one).
  const shell = await openShellPage(browser, {
    roots: [root], me: 'b', storage: { 'tovu.colors': JSON.stringify({ [key1]: '#2fbf7a' }) },
    time: '2026-11-10T00:00:00Z',
  });
  t.after(() => closeShell(shell));
  const { page } = shell;
  await page.waitForSelector('.task');
  const card = title => page.locator('.task', { hasText: title });
  const strip = title => card(title).locator('.swatch').evaluate(e => getComputedStyle(e).backgroundColor);
  assert.equal(await strip('一'), 'rgb(47, 191, 122)');

  await card('一').locator('.tick').click();
  await page.waitForFunction(() => document.querySelectorAll('#done .task').length === 2);
  assert.deepEqual(await titles(page, 'done'), ['一', '手で完了'], 'the answer takes the old place in the list');
  assert.ok(fs.existsSync(path.join(root, 'archive/task_1.md')));
  assert.ok(!fs.existsSync(path.join(root, 'inbox/task_1.md')));
  assert.equal(await strip('一'), 'rgb(142, 142, 147)', 'the colour was stored under the inbox key');
  assert.equal(await page.evaluate(() => lastSnapshot === JSON.stringify(tasks)), true);

  await card('一').locator('.tick').click();
  await page.waitForFunction(() => [...document.querySelectorAll('#open .task .title')].some(e => e.textContent === '一'));
  assert.equal(await strip('一'), 'rgb(47, 191, 122)', 'back in the inbox, the colour returns');

  // A request marked done by hand inside the inbox cannot be reopened.
  await card('手で完了').locator('.tick').click();
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  const msg = await page.textContent('#status');
  assert.match(msg, /^未完了に戻せませんでした: ./);
  assert.equal(await card('手で完了').locator('.tick').isChecked(), true);
  assert.deepEqual(await titles(page, 'done'), ['手で完了']);

  // A file that vanished cannot be completed.
  fs.rmSync(path.join(root, 'inbox/task_3.md'));
  await card('消える').locator('.tick').click();
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('完了にできませんでした: '));
  assert.equal(await card('消える').locator('.tick').isChecked(), false);
  assert.equal(await card('消える').locator('.tick').evaluate(e => e.closest('#open') !== null), true);
});

test('a poll that lists while a tick is on its way leaves the other requests as they are', PAGE_TEST, async t => {
  const root = makeRoot('team');
  writeTask(root, 'inbox', 'task_a.md', { from: '田中', to: '自分', title: '一', created: '2026-11-01T10:00:00+09:00' });
  writeTask(root, 'inbox', 'task_b.md', { from: '田中', to: '自分', title: '二', created: '2026-11-01T11:00:00+09:00' });
  // The answer to the tick waits until the test lets it go.
  const driver = new Driver();
  const answer = driverBridge(driver);
  let release;
  const held = new Promise(resolve => { release = resolve; });
  const bridge = async (cmd, args) => {
    if (cmd === 'archive_task') await held;
    return answer(cmd, args);
  };
  const { page, context } = await openPage(browser, {
    bridge, time: '2026-11-10T00:00:00Z',
    storage: { ...rootsStorage([root]), 'tovu.me': JSON.stringify('自分') },
  });
  t.after(async () => {
    await context.close();
    driver.close();
  });
  await page.waitForFunction(() => document.querySelectorAll('#open .task').length === 2);

  await page.locator('.task', { hasText: '二' }).locator('.tick').click();
  // Meanwhile another member's request arrives, and a poll lists it first.
  writeTask(root, 'inbox', 'task_0.md', { from: '田中', to: '自分', title: '新', created: '2026-11-01T09:00:00+09:00' });
  await tick(page);
  assert.deepEqual((await titles(page, 'open')).sort(), ['一', '二', '新']);
  release();
  await page.waitForFunction(() => document.querySelectorAll('#done .task').length === 1);
  assert.deepEqual((await titles(page, 'open')).sort(), ['一', '新']);
  assert.deepEqual(await titles(page, 'done'), ['二']);
});

test('request files with markup show as text and run nothing', PAGE_TEST, async t => {
  const root = makeRoot('<b>root');
  const evil = '<img src=x onerror="window.__ran=1">';
  writeTask(root, 'inbox', 'task_x.md', {
    from: evil, to: '<script>window.__ran=2</script>', title: `${evil}"'&`, ref: 'javascript:window.__ran=3',
    body: '<svg onload="window.__ran=4">',
  });
  const shell = await openShellPage(browser, { roots: [root], me: '自分' });
  t.after(() => closeShell(shell));
  const { page } = shell;
  await page.waitForSelector('.task');
  await page.locator('.task .ref').click();
  await page.locator('#tabs .tab').nth(1).click();
  await page.locator('#tabs .tab').nth(0).click();
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  assert.equal(await page.locator('.task img, .task script, .task svg, .task b, #tabs b').count(), 0);
  assert.equal(await page.textContent('.task .title'), `${evil}"'&`);
  assert.equal(await page.textContent('.task .src'), '<b>root');
  assert.equal(await page.textContent('#tabs .tab:nth-child(2)'), '<b>root');
  assert.equal(await page.locator('.task a').count(), 0);
  assert.equal(await page.textContent('.task .ref'), '📎 javascript:window.__ran=3');
});
