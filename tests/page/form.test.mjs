// The new-request form: member matching and resolution, the suggestion lists and their keys,
// the Escape rule, saving with its refusals, and the road of one request between two pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, openShellPage, closeShell, titles, PAGE_TEST } from './harness.mjs';
import { makeRoot, member, waitStatus, storageOf, commands } from './members.mjs';
import { FORM_LAYOUT, probeFormLayout, seedLayoutFolder } from './form_layout.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

const NAMED = { 'tovu.me': '"自分"' };

const suggestions = (page, list = 'sugTo') =>
  page.$$eval('#' + list + ' .sug-item', els => els.map(e => e.dataset.name));
const highlighted = (page, list = 'sugTo') =>
  page.$$eval('#' + list + ' .sug-item', els => els.findIndex(e => e.classList.contains('active')));
const isOpen = (page, list = 'sugTo') => page.isVisible('#' + list);

async function openForm(page) {
  await page.click('#btnNew');
  await page.waitForSelector('#formNew:not([hidden])');
}

test('matching folds width, case, blanks and katakana; saving resolves only registered names', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { storage: NAMED });
  const normCases = [
    [null, ''],
    ['', ''],
    ['ＡＢＣ　ｄｅ', 'abcde'],
    ['ｶﾀｶﾅ', 'かたかな'],
    ['ガッコウ', 'がっこう'],
    ['ァヶヴ', 'ぁゖゔ'],
    ['ヷ・ー', 'ヷ・ー'],
    ['A\u00a0B\u2003C\u3000D\tE\u2028F\ufeffG\u202fH', 'abcdefgh'],
    ['İ', 'i\u0307'],
    ['x\u0085y', 'x\u0085y'],
  ];
  const normed = await page.evaluate(list => list.map(([t]) => norm(t)), normCases);
  assert.deepEqual(normed, normCases.map(([, n]) => n));

  const members = [
    member('田中 太郎', 'たなか たろう', '🐱'),
    member('Alice'),
    member('さくら'),
    member('ルーシー', 'るーしー'),
    member('Bob', 'ぼぶ'),
    member('bob'),
    member('ＺＥＴＡ'),
  ];
  const matchCases = [
    ['', members.map(m => m.name)],
    ['たなか', ['田中 太郎']],
    ['ﾀﾅｶ', ['田中 太郎']],
    ['たなか た', ['田中 太郎']],
    ['中 太', ['田中 太郎']],
    ['ALICE', ['Alice']],
    ['ー', ['ルーシー']],
    ['サクラ', ['さくら']],
    ['zeta', ['ＺＥＴＡ']],
    ['bob', ['Bob', 'bob']],
    ['ぼ', ['Bob']],
    ['xyz', []],
  ];
  const matched = await page.evaluate(([list, queries]) => {
    formMembers = list;
    return queries.map(q => matchMembers(q).map(m => m.name));
  }, [members, matchCases.map(([q]) => q)]);
  assert.deepEqual(matched, matchCases.map(([, names]) => names));

  const resolveCases = [
    [' alice ', 'Alice'],
    ['ALICE', 'Alice'],
    ['\u3000Alice\u3000', 'Alice'],
    ['BOB', 'Bob'],
    ['田中 太郎', '田中 太郎'],
    ['田中太郎', null],
    ['たなか たろう', null],
    ['サクラ', null],
    ['Ａｌｉｃｅ', null],
    ['zeta', null],
    ['', null],
  ];
  const resolved = await page.evaluate(list => list.map(([t]) => resolveMember(t)), resolveCases);
  assert.deepEqual(resolved, resolveCases.map(([, r]) => r));

  // At most eight, in list order; a later member only when the query selects it.
  const ten = Array.from({ length: 10 }, (_, i) => member('m' + i, 'よみ' + i));
  const limited = await page.evaluate(list => {
    formMembers = list;
    return [matchMembers('').map(m => m.name), matchMembers('m9').map(m => m.name), matchMembers('M').length];
  }, ten);
  assert.deepEqual(limited, [ten.slice(0, 8).map(m => m.name), ['m9'], 8]);
  await context.close();
});

test('suggestion lists: opening, keys, mouse picking and the delayed close', PAGE_TEST, async () => {
  const nine = [
    member('自分', 'じぶん', '😀'), member('田中', 'たなか', '🐱'), member('<i>x</i>', '<b>よ</b>'),
    member('c'), member('d'), member('e'), member('f'), member('g'), member('ninth', 'きゅう'),
  ];
  const root = makeRoot('team', nine);
  const shell = await openShellPage(browser, { roots: [root], me: '自分', time: '2026-11-10T00:00:00Z' });
  const { page, calls } = shell;
  await page.waitForSelector('#btnNew:not([disabled])');
  await openForm(page);

  // "誰へ" has the focus and its list open with the first eight members in file order.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fTo');
  assert.equal(await page.inputValue('#fFrom'), '自分');
  assert.equal(await page.inputValue('#fTo'), '');
  assert.equal(await isOpen(page), true);
  assert.deepEqual(await suggestions(page), nine.slice(0, 8).map(m => m.name));
  const first = page.locator('#sugTo .sug-item').first();
  assert.equal(await first.locator('.emoji').textContent(), '😀');
  assert.equal(await first.locator('.yomi').textContent(), 'じぶん');
  assert.equal(await first.textContent(), '😀自分じぶん');
  // Texts from the list are text, never markup.
  assert.equal(await page.locator('#sugTo .sug-item').nth(2).textContent(), '<i>x</i><b>よ</b>');
  assert.equal(await page.locator('#sugTo i, #sugTo b').count(), 0);

  // Arrow keys: up from nothing is the last, down from the last wraps to the first.
  await page.keyboard.press('ArrowUp');
  assert.equal(await highlighted(page), 7);
  await page.keyboard.press('ArrowDown');
  assert.equal(await highlighted(page), 0);
  await page.keyboard.press('ArrowDown');
  assert.equal(await highlighted(page), 1);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(await highlighted(page), 7);
  // Enter with a highlight picks it and does not submit.
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#fTo'), 'g');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.isVisible('#formNew'), true);
  assert.deepEqual(commands(calls, 'create_task'), []);

  // Typing rebuilds the list without a highlight; a query reaches the ninth member.
  await page.fill('#fTo', 'ｷｭ');
  assert.deepEqual(await suggestions(page), ['ninth']);
  assert.equal(await highlighted(page), -1);
  await page.fill('#fTo', 'zzz');
  assert.equal(await isOpen(page), false);
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('#fTo'), 'zzz');

  // Button down on an item picks it and keeps the focus in the field.
  await page.fill('#fTo', 'た');
  assert.deepEqual(await suggestions(page), ['田中']);
  await page.locator('#sugTo .sug-item').first().hover();
  await page.mouse.down();
  assert.equal(await page.inputValue('#fTo'), '田中');
  await page.mouse.up();
  assert.equal(await page.inputValue('#fTo'), '田中');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fTo');

  // The list closes 150 ms after the field loses the focus.
  await page.focus('#fFrom');
  assert.equal(await isOpen(page, 'sugFrom'), true);
  assert.deepEqual(await suggestions(page, 'sugFrom'), ['自分']);
  await page.focus('#fTitle');
  await page.clock.runFor(149);
  assert.equal(await isOpen(page, 'sugFrom'), true);
  await page.clock.runFor(1);
  assert.equal(await isOpen(page, 'sugFrom'), false);

  // Escape in a name field closes its list and, the settings being closed, the form.
  await page.focus('#fTo');
  assert.equal(await isOpen(page), true);
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.isVisible('#formNew'), false);
  await closeShell(shell);
});

test('opened from a scrolled list: the form below the header, whole names, the list from its top', PAGE_TEST, async () => {
  const root = makeRoot('team');
  seedLayoutFolder(root);
  // The page's own clock: the probe waits on frames and timers.
  const shell = await openShellPage(browser, { roots: [root], me: '佐藤' });
  assert.deepEqual(await shell.page.evaluate(probeFormLayout), FORM_LAYOUT);
  await closeShell(shell);
});

test('Escape closes the settings sheet before the form; closing keeps the typed fields', PAGE_TEST, async () => {
  const a = makeRoot('a', [member('自分'), member('田中')]);
  const b = makeRoot('b', [member('自分'), member('鈴木', 'すずき')]);
  const shell = await openShellPage(browser, {
    roots: [a, b], me: '自分', storage: { 'tovu.active': JSON.stringify(b) },
  });
  const { page } = shell;
  await page.waitForSelector('#btnNew:not([disabled])');
  await openForm(page);
  // The active tab's folder is preselected and its members offered.
  assert.equal(await page.inputValue('#fRoot'), b);
  assert.deepEqual(await page.$$eval('#fRoot option', os => os.map(o => [o.textContent, o.value])), [['a', a], ['b', b]]);
  assert.deepEqual(await suggestions(page), ['自分', '鈴木']);
  // Another folder choice reads its list; the typed names stay.
  await page.fill('#fTo', '鈴木');
  await page.selectOption('#fRoot', a);
  await page.waitForFunction(() => formMembers.some(m => m.name === '田中'));
  assert.equal(await page.inputValue('#fTo'), '鈴木');
  // "追加" while the form is open runs the opening steps again.
  await page.fill('#fFrom', 'someone');
  await page.focus('#fTitle');
  await page.click('#btnNew');
  await page.waitForFunction(() => document.activeElement.id === 'fTo');
  assert.deepEqual(await page.evaluate(() => [fRoot.value, fFrom.value, fTo.value]), [b, '自分', '']);
  assert.deepEqual(await suggestions(page), ['自分', '鈴木']);

  await page.fill('#fTitle', '見積書');
  await page.fill('#fDue', '2026-12-01');
  await page.fill('#fRef', 'https://example.com/x');
  await page.fill('#fNote', 'メモ');
  await page.click('#fColor .chip:nth-child(3)');
  await page.click('#btnSettings');
  assert.equal(await page.isVisible('#settings'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#settings'), false);
  assert.equal(await page.isVisible('#formNew'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#formNew'), false);

  // Reopening presets the sender and empties the addressee, and keeps everything else.
  await page.evaluate(() => { fFrom.value = 'someone'; });
  await openForm(page);
  assert.deepEqual(await page.evaluate(() => [fFrom.value, fTo.value, fTitle.value, fDue.value, fRef.value, fNote.value,
    pickedColor, document.querySelector('#fColor .chip.sel').dataset.color]),
  ['自分', '', '見積書', '2026-12-01', 'https://example.com/x', 'メモ', '#2fbf7a', '#2fbf7a']);
  await page.click('#btnCancel');
  assert.equal(await page.isVisible('#formNew'), false);
  assert.equal(await page.inputValue('#fTitle'), '見積書');
  await closeShell(shell);
});

test('saving: refusals, a failed write, the chosen colour, and the request as sent', PAGE_TEST, async () => {
  const root = makeRoot('team', [member('Alice', 'ありす'), member('田中', 'たなか')]);
  const shell = await openShellPage(browser, { roots: [root], me: '自分', time: '2026-11-10T00:00:00Z' });
  const { page, calls } = shell;
  await page.waitForSelector('#btnNew:not([disabled])');
  await openForm(page);

  // The required check runs first: nothing is sent while a required field is empty.
  await page.click('#btnSaveNew');
  assert.equal(await page.evaluate(() => fTo.validity.valueMissing), true);
  assert.deepEqual(commands(calls, 'create_task'), []);

  // The preset sender is not in this folder's list; a typed reading does not resolve either.
  await page.fill('#fTo', '田中');
  await page.fill('#fTitle', '   ');
  await page.click('#btnSaveNew');
  await waitStatus(page, 'メンバーを選んでください（⚙の設定で追加できます）');
  await page.fill('#fFrom', ' alice ');
  await page.fill('#fTo', 'たなか');
  await page.click('#btnSaveNew');
  await page.clock.runFor(4000);
  assert.equal(await page.textContent('#status'), '');
  await page.click('#btnSaveNew');
  await waitStatus(page, 'メンバーを選んでください（⚙の設定で追加できます）');
  assert.deepEqual(commands(calls, 'create_task'), []);

  // A failed write keeps the form, its contents and the chosen colour; no colour is stored.
  await page.fill('#fTo', 'たなか');
  await page.locator('#sugTo .sug-item').first().hover();
  await page.mouse.down();
  await page.mouse.up();
  await page.click('#fColor .chip:nth-child(4)');
  fs.writeFileSync(path.join(root, 'inbox'), '');
  await page.click('#btnSaveNew');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('保存に失敗: '));
  assert.equal(await page.isVisible('#formNew'), true);
  assert.equal(await page.inputValue('#fTo'), '田中');
  assert.equal(await page.getAttribute('#fColor .chip.sel', 'data-color'), '#f0595b');
  assert.deepEqual(await page.evaluate(() => taskColors), {});

  // Saved: the registered names as the list holds them, a blank title sent empty, the colour
  // stored under the new inbox file, automatic selected again, the form reset and closed.
  fs.rmSync(path.join(root, 'inbox'));
  await page.click('#btnSaveNew');
  await page.waitForSelector('#formNew', { state: 'hidden' });
  const sent = commands(calls, 'create_task').at(-1).args;
  assert.deepEqual(sent, {
    root, task: { from: 'Alice', to: '田中', title: '', due: '', ref: '', body: '', status: 'open' },
  });
  assert.deepEqual(Object.keys(sent.task), ['from', 'to', 'title', 'due', 'ref', 'body', 'status']);
  const added = await page.evaluate(() => tasks.at(-1));
  assert.match(added.file, /^inbox\/task_\d{14}_.*\.md$/);
  assert.equal(added.root, root);
  assert.equal(added.rootName, 'team');
  assert.ok(fs.existsSync(path.join(root, added.file)));
  const stored = JSON.parse((await storageOf(page))['tovu.colors']);
  assert.deepEqual(stored, { [root + '|' + added.file]: '#f0595b' });
  assert.equal(await page.getAttribute('#fColor .chip.sel', 'data-color'), '');
  assert.equal(await page.locator('#open .task').count(), 1);
  assert.equal(await page.evaluate(() => lastSnapshot === JSON.stringify(tasks)), true);
  assert.equal(await page.textContent('#status'), '');
  await openForm(page);
  assert.deepEqual(await page.evaluate(() => [fTitle.value, fRoot.selectedIndex]), ['', 0]);

  // Two submissions in a row while the first is still being written create one request.
  await page.fill('#fFrom', 'Alice');
  await page.fill('#fTo', 'Alice');
  await page.fill('#fTitle', '一度だけ');
  const before = commands(calls, 'create_task').length;
  await page.evaluate(() => { formNew.requestSubmit(); formNew.requestSubmit(); });
  await page.waitForSelector('#formNew', { state: 'hidden' });
  assert.equal(commands(calls, 'create_task').length, before + 1);

  // A folder removed while the form is open still stands in the choice; saving to it is refused.
  await openForm(page);
  await page.fill('#fFrom', 'Alice');
  await page.fill('#fTitle', 'x');
  await page.evaluate(() => { roots = []; });
  // Enter in "誰へ" with its list open and nothing highlighted submits the form.
  await page.fill('#fTo', 'Alice');
  assert.equal(await isOpen(page), true);
  await page.press('#fTo', 'Enter');
  await waitStatus(page, '保存先を選んでください');
  // After a keyboard pick the list is closed: the next Enter submits instead of picking again.
  await page.evaluate(() => setStatus(''));
  await page.fill('#fTo', 'ali');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#fTo'), 'Alice');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.textContent('#status'), '');
  await page.keyboard.press('Enter');
  await waitStatus(page, '保存先を選んでください');
  assert.equal(commands(calls, 'create_task').length, before + 1);
  await closeShell(shell);
});

// Runs one page's clock to its next poll and waits until that poll has finished.
async function poll(page) {
  await page.clock.runFor(5000);
  await page.waitForFunction(() => !polling);
}

const notifications = calls => commands(calls, 'notify').map(c => c.args);

test('the road of one request: folder, own entries, create, notify, done, notify, reopen', PAGE_TEST, async () => {
  const root = makeRoot('team');
  const time = '2026-11-10T00:00:00Z';
  const a = await openShellPage(browser, { driverArgs: ['--pick', root], time });
  const pa = a.page;

  // First start: the welcome sheet takes the name; then the folder comes through the dialog.
  await pa.waitForSelector('#welcome:not([hidden])');
  await pa.fill('#welcomeName', '自分');
  await pa.click('#welcomeOk');
  await pa.waitForSelector('#welcome', { state: 'hidden' });
  await pa.click('#btnSettings');
  await pa.click('#btnAddRoot');
  await pa.waitForSelector('#rootList .item-row');
  assert.deepEqual(JSON.parse((await storageOf(pa))['tovu.roots']), [{ name: 'team', path: root }]);
  assert.deepEqual(await pa.$$eval('#tabs .tab', els => els.map(e => e.textContent)), ['すべて', 'team']);

  // Own entry of the first user.
  await pa.click('#settingsTabs [data-pane=members]');
  assert.equal(await pa.inputValue('#meName'), '自分');
  await pa.fill('#meYomi', 'じぶん');
  await pa.fill('#meIcon', '😀');
  await pa.click('#btnSaveMe');
  await waitStatus(pa, '保存しました');
  await pa.waitForSelector('#memberRows .item-row');
  assert.equal(await pa.textContent('#memberRows'), '😀自分じぶん');
  await pa.click('#btnClose');

  // A second member's page on the same folder enters its own entry too.
  const b = await openShellPage(browser, { roots: [root], me: '田中', time });
  const pb = b.page;
  await pb.click('#btnSettings');
  await pb.click('#settingsTabs [data-pane=members]');
  await pb.fill('#meYomi', 'たなか');
  await pb.click('#btnSaveMe');
  await waitStatus(pb, '保存しました');
  await pb.click('#btnClose');
  const membersFile = fs.readFileSync(path.join(root, 'members.json'), 'utf8');
  assert.equal(membersFile, '[\n  {\n    "name": "自分",\n    "yomi": "じぶん",\n    "icon": "😀"\n  },\n'
    + '  {\n    "name": "田中",\n    "yomi": "たなか",\n    "icon": ""\n  }\n]');

  // The first user sends a request to the second, picked by its reading in half-width katakana.
  await openForm(pa);
  await pa.keyboard.type('ﾀﾅ');
  assert.deepEqual(await suggestions(pa), ['田中']);
  await pa.keyboard.press('ArrowDown');
  await pa.keyboard.press('Enter');
  await pa.fill('#fTitle', ' 見積書 ');
  await pa.fill('#fDue', '2026-12-01');
  await pa.fill('#fRef', 'https://example.com/q');
  await pa.fill('#fNote', '先方へ');
  await pa.press('#fRef', 'Enter');
  await pa.waitForSelector('#formNew', { state: 'hidden' });
  const [file] = fs.readdirSync(path.join(root, 'inbox'));
  assert.match(file, /^task_\d{14}_見積書\.md$/);
  const text = fs.readFileSync(path.join(root, 'inbox', file), 'utf8');
  assert.match(text, /^---\nfrom: "自分"\nto: "田中"\ntitle: "見積書"\ndue: "2026-12-01"\nref: "https:\/\/example.com\/q"\nstatus: open\ncreated: "[^"]+"\n---\n\n先方へ\n?$/);
  assert.deepEqual(await titles(pa, 'open'), ['見積書']);

  // The addressee's next poll announces it; the sender's poll only records it.
  await poll(pb);
  assert.deepEqual(notifications(b.calls), [{ title: '新しい依頼が届きました', body: '自分 から：見積書' }]);
  await poll(pa);
  assert.deepEqual(notifications(a.calls), []);

  // The addressee ticks it done: the file moves to archive; the sender's next poll announces it.
  await pb.click('#open .task .tick');
  await pb.waitForSelector('#done .task');
  assert.deepEqual(fs.readdirSync(path.join(root, 'inbox')), []);
  assert.match(fs.readFileSync(path.join(root, 'archive', file), 'utf8'), /\nstatus: done\n/);
  await poll(pa);
  assert.deepEqual(notifications(a.calls), [{ title: '依頼が完了しました', body: '田中 が完了：見積書' }]);
  assert.deepEqual(await titles(pa, 'done'), ['見積書']);

  // The sender reopens it: back in inbox, and nobody is notified of that.
  await pa.click('#done .task .tick');
  await pa.waitForSelector('#open .task');
  assert.deepEqual(fs.readdirSync(path.join(root, 'inbox')), [file]);
  await poll(pb);
  await poll(pa);
  assert.equal(notifications(a.calls).length + notifications(b.calls).length, 2);
  await closeShell(a);
  await closeShell(b);
});
