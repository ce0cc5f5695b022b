// The page outside the shell (no bridge object): demo requests, settings storage, status line,
// theme and the card rules that need no command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, reopen, titles, PAGE_TEST } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); }, PAGE_TEST);
after(async () => { await browser?.close(); }, PAGE_TEST);

const storageOf = page => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
// A stored user name, so that the welcome sheet stays closed and clicks reach the list.
const NAMED = { 'tovu.me': '"自分"' };

// Runs in the page: the tabs and lists drawn anew into empty places, as a fresh page draws them.
function drawAfresh() {
  for (const el of [tabsEl, openEl, doneEl]) el.replaceChildren();
  alignedByKey = new Map();
  render();
  alignSwatches();
  return tabsEl.innerHTML + openEl.innerHTML + doneEl.innerHTML;
}

test('demo mode lists the three demo requests and sends nothing', PAGE_TEST, async () => {
  const { page, context, calls } = await openPage(browser, { time: '2026-11-10T12:00:00Z', storage: NAMED });
  assert.equal(await page.title(), 'トヴデスク（プロトタイプ）');
  assert.equal(await page.getAttribute('html', 'lang'), 'ja');
  assert.equal(await page.getAttribute('meta[name=viewport]', 'content'), 'width=device-width, initial-scale=1');

  assert.deepEqual(await titles(page, 'open'), ['請求書の送付', 'LPのバナー3案']);
  assert.deepEqual(await titles(page, 'done'), ['素材フォルダ整理']);
  assert.equal(await page.textContent('#status'), 'ブラウザ表示（保存されません）');
  assert.equal(await page.isDisabled('#btnNew'), true);
  assert.equal(await page.locator('#tabs .tab').count(), 0);
  assert.deepEqual(await page.$$eval('.task .src', els => els.map(e => e.textContent)), ['デモ', 'デモ', 'デモ']);

  // Ticking flips the status in memory only, and survives a re-listing.
  await page.click('#done .task .tick');
  assert.deepEqual(await titles(page, 'open'), ['請求書の送付', 'LPのバナー3案', '素材フォルダ整理']);
  assert.equal(await page.locator('#done .task').count(), 0);
  await page.locator('#open .task', { hasText: '請求書の送付' }).locator('.tick').click();
  assert.deepEqual(await titles(page, 'done'), ['請求書の送付']);
  await page.evaluate(() => refresh());
  assert.deepEqual(await titles(page, 'done'), ['請求書の送付']);
  assert.deepEqual(await titles(page, 'open'), ['LPのバナー3案', '素材フォルダ整理']);
  const doneClass = await page.getAttribute('#done .task', 'class');
  assert.match(doneClass, /\bdone\b/);

  // No poll outside the shell, however long the page stays.
  await page.clock.runFor(20000);
  assert.deepEqual(calls, []);
  assert.equal(await page.textContent('#status'), 'ブラウザ表示（保存されません）');
  const stored = await storageOf(page);
  assert.deepEqual(Object.keys(stored).sort(), ['tovu.me', 'tovu.roots']);
  await context.close();
});

test('start-up reads settings and migrates the older folder key once', PAGE_TEST, async () => {
  const cases = [
    { name: 'empty storage', storage: {}, roots: [], rootAfter: null },
    { name: 'older key', storage: { 'tovu.root': 'D:/share/team' },
      roots: [{ name: 'team', path: 'D:/share/team' }], rootAfter: null },
    { name: 'backslash path', storage: { 'tovu.root': 'D:\\share\\team' },
      roots: [{ name: 'D:\\share\\team', path: 'D:\\share\\team' }], rootAfter: null },
    { name: 'empty older key', storage: { 'tovu.root': '' }, roots: [], rootAfter: null },
    { name: 'roots not JSON', storage: { 'tovu.roots': '[{oops', 'tovu.root': '/srv/a/' },
      roots: [{ name: 'a', path: '/srv/a/' }], rootAfter: null },
    { name: 'roots JSON null', storage: { 'tovu.roots': 'null' }, roots: [], rootAfter: null },
    { name: 'values of the wrong shape read as defaults', storage: {
      'tovu.roots': '{"path":"/x"}', 'tovu.root': '/srv/b', 'tovu.show': 'null', 'tovu.colors': '[1]',
      'tovu.active': '3', 'tovu.me': 'null', 'tovu.showDone': '"no"' },
    roots: [{ name: 'b', path: '/srv/b' }], rootAfter: null, defaults: true },
    { name: 'readable roots keep the older key', storage: {
      'tovu.roots': '[{"name":"x","path":"/x"}]', 'tovu.root': '/old' },
    roots: [{ name: 'x', path: '/x' }], rootAfter: '/old' },
  ];
  const { page, context } = await openPage(browser);
  for (const c of cases) {
    await reopen(page, c.storage);
    const state = await page.evaluate(() => ({ roots, active, theme, show, taskColors, showDone, me }));
    assert.deepEqual(state.roots, c.roots, c.name);
    const stored = await storageOf(page);
    assert.deepEqual(JSON.parse(stored['tovu.roots']), c.roots, c.name);
    assert.equal(stored['tovu.root'] ?? null, c.rootAfter, c.name);
    if (c.name === 'empty storage' || c.defaults) {
      assert.deepEqual(state, {
        roots: c.roots, active: 'all', theme: 'system', show: { people: true, due: true, ref: true, note: true },
        taskColors: {}, showDone: true, me: '',
      });
    }
  }
  await context.close();
});

test('stored settings shape the drawing: rows, done section, stale tab', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, {
    storage: {
      'tovu.show': '{"people":true}',
      'tovu.showDone': 'false',
      'tovu.roots': '[{"name":"team","path":"/srv/team"}]',
      'tovu.active': '"/srv/gone"',
      'tovu.me': '"自分"',
    },
  });
  const cls = await page.getAttribute('#open .task', 'class');
  for (const c of ['hide-due', 'hide-ref', 'hide-note', 'clickable']) assert.match(cls, new RegExp(`\\b${c}\\b`));
  assert.doesNotMatch(cls, /hide-people/);
  assert.equal(await page.isVisible('#open .task .due'), false);
  assert.equal(await page.isVisible('#open .task .people'), true);
  assert.equal(await page.isVisible('#doneSection'), false);
  assert.equal(await page.locator('#done .task').count(), 1, 'done cards are drawn while hidden');
  // The stale active folder falls back to "すべて" and is saved so.
  assert.deepEqual(await page.$$eval('#tabs .tab', els => els.map(e => [e.textContent, e.className])),
    [['すべて', 'tab active'], ['team', 'tab']]);
  assert.equal((await storageOf(page))['tovu.active'], '"all"');
  await context.close();
});

test('esc and baseName', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser);
  const out = await page.evaluate(() => ({
    esc: [esc(`<a href="x">&'`), esc(undefined), esc(null), esc(5)],
    base: ['/home/taro/team/', '/', '', 'D:/share/team', 'C:\\x\\y', '//a//b//'].map(baseName),
  }));
  assert.deepEqual(out.esc, ['&lt;a href=&quot;x&quot;&gt;&amp;&#39;', '', '', '5']);
  assert.deepEqual(out.base, ['team', '/', '', 'team', 'C:\\x\\y', 'b']);
  await context.close();
});

test('timed messages clear 4000 ms after the latest one, untimed text with them', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-10T12:00:00Z' });
  const status = () => page.textContent('#status');
  await page.evaluate(() => notify('一つ目'));
  await page.clock.runFor(3000);
  await page.evaluate(() => notify('二つ目'));
  await page.clock.runFor(3000);
  assert.equal(await status(), '二つ目', 'the first clearing was cancelled');
  await page.evaluate(() => setStatus('手動'));
  await page.clock.runFor(999);
  assert.equal(await status(), '手動');
  await page.clock.runFor(1);
  assert.equal(await status(), '');
  assert.equal(await page.isVisible('#status'), false, 'an empty status line takes no room');
  await context.close();
});

test('theme: system follows the colour scheme at once; light and dark are forced', PAGE_TEST, async () => {
  const tokens = page => page.evaluate(() => {
    const s = getComputedStyle(document.documentElement);
    return ['--bg', '--card', '--ink', '--accent'].map(k => s.getPropertyValue(k).trim());
  });
  const light = ['#f4f3ef', '#ffffff', '#1d1d1f', '#4f6bed'];
  const dark = ['#1c1c1e', '#2a2a2d', '#f5f5f7', '#4f6bed'];

  const sys = await openPage(browser, { colorScheme: 'dark' });
  assert.deepEqual(await tokens(sys.page), dark);
  assert.equal(await sys.page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
  await sys.page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(await tokens(sys.page), light);
  await sys.context.close();

  const forcedLight = await openPage(browser, { colorScheme: 'dark', storage: { 'tovu.theme': '"light"' } });
  assert.deepEqual(await tokens(forcedLight.page), light);
  await forcedLight.context.close();

  const forcedDark = await openPage(browser, { colorScheme: 'light', storage: { 'tovu.theme': '"dark"' } });
  assert.deepEqual(await tokens(forcedDark.page), dark);
  // The tick box border and the avatars do not follow the theme.
  const fixed = await forcedDark.page.evaluate(() => [
    getComputedStyle(document.querySelector('.tick')).borderTopColor,
    getComputedStyle(document.querySelector('.av.to')).color,
  ]);
  assert.deepEqual(fixed, ['rgb(17, 17, 17)', 'rgb(194, 65, 12)']);
  await forcedDark.context.close();
});

test('due marks and automatic colours turn with the UTC date', PAGE_TEST, async () => {
  const cases = [
    // [time zone, instant, expected badge and strip of 請求書の送付 (due 2026-11-14)]
    ['UTC', '2026-11-12T10:00:00Z', '🗓 まもなく・2026-11-14', 'rgb(246, 185, 76)'],
    ['UTC', '2026-11-11T23:59:00Z', '🗓 2026-11-14', 'rgb(142, 142, 147)'],
    ['UTC', '2026-11-14T23:59:00Z', '🗓 まもなく・2026-11-14', 'rgb(246, 185, 76)'],
    ['Asia/Tokyo', '2026-11-14T23:59:00Z', '🗓 まもなく・2026-11-14', 'rgb(246, 185, 76)'],
    ['Asia/Tokyo', '2026-11-15T00:00:00Z', '🗓 期限切れ・2026-11-14', 'rgb(240, 89, 91)'],
  ];
  const pages = {};
  for (const [timezoneId, time, badge, strip] of cases) {
    pages[timezoneId] ??= await openPage(browser, { time, timezoneId });
    const { page } = pages[timezoneId];
    await page.clock.setSystemTime(time);
    await page.evaluate(() => render());
    const card = page.locator('.task', { hasText: '請求書の送付' });
    assert.equal(await card.locator('.due').textContent(), badge, `${timezoneId} ${time}`);
    assert.equal(await card.locator('.swatch').evaluate(e => getComputedStyle(e).backgroundColor), strip);
    assert.equal(await card.locator('.due').evaluate(e => e.classList.contains('over')), badge.includes('期限切れ'));
    assert.equal(await card.evaluate(e => e.classList.contains('soon')), badge.includes('まもなく'));
  }
  for (const { context } of Object.values(pages)) await context.close();
});

test('cards: ordering, badges, initials and marks from a list', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-15T06:00:00Z' });
  await page.evaluate(() => {
    const t = (file, due, status, extra = {}) => ({
      file, from: 'a', to: 'b', title: file, due, ref: '', status, created: '', body: '', root: 'demo', rootName: 'デモ', ...extra,
    });
    tasks = [
      t('late', '2026-11-14', 'open'),
      t('none', '', 'open', { from: '', to: '   ' }),
      t('later', '2026-11-20', 'wip'),
      t('first-of-two', '2026-11-17', 'open'),
      t('second-of-two', '2026-11-17', 'open'),
      t('nodate', '来週', 'open'),
      t('done-past', '2026-01-01', 'done'),
    ];
    render();
  });
  assert.deepEqual(await titles(page, 'open'), ['late', 'first-of-two', 'second-of-two', 'later', 'none', 'nodate']);
  assert.deepEqual(await titles(page, 'done'), ['done-past']);
  const info = await page.$$eval('.task', els => Object.fromEntries(els.map(e => [
    e.querySelector('.title').textContent,
    [e.querySelector('.due').textContent, getComputedStyle(e.querySelector('.swatch')).backgroundColor,
      [...e.querySelectorAll('.av')].map(a => a.textContent).join(',')],
  ])));
  assert.deepEqual(info.late, ['🗓 期限切れ・2026-11-14', 'rgb(240, 89, 91)', 'a,b']);
  assert.deepEqual(info.none, ['🗓 期限なし', 'rgb(142, 142, 147)', '?,']);
  assert.deepEqual(info['first-of-two'], ['🗓 まもなく・2026-11-17', 'rgb(246, 185, 76)', 'a,b']);
  assert.deepEqual(info.later, ['🗓 2026-11-20', 'rgb(142, 142, 147)', 'a,b']);
  assert.deepEqual(info.nodate, ['🗓 来週', 'rgb(142, 142, 147)', 'a,b']);
  assert.deepEqual(info['done-past'], ['🗓 2026-01-01', 'rgb(142, 142, 147)', 'a,b']);
  // A box finds its request by its card, wherever the request stands in the list.
  await page.locator('#open .task', { hasText: 'second-of-two' }).locator('.tick').evaluate(box => box.click());
  assert.deepEqual(await titles(page, 'done'), ['second-of-two', 'done-past']);
  assert.deepEqual(await titles(page, 'open'), ['late', 'first-of-two', 'later', 'none', 'nodate']);
  await page.evaluate(() => { tasks = []; render(); });
  assert.equal(await page.textContent('#open .empty'), '未完了の依頼はありません');
  await context.close();
});

test('markup in a request shows as text; only web and mail references are links', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { storage: NAMED });
  await page.evaluate(() => {
    const evil = '<img src=x onerror="window.__ran=1">';
    const t = (file, ref) => ({
      file, from: evil, to: '"><b>x</b>', title: evil + '<script>window.__ran=2</script>', due: '', ref,
      status: 'open', created: '', body: '<i>note</i>', root: 'demo"><b>', rootName: evil,
    });
    tasks = ['javascript:window.__ran=3', 'data:text/html,<b>x</b>', 'file:///etc/passwd', 'C:\\docs\\a.txt',
      '[資料](https://example.com)', 'https://example.com/a?b=1&c="2"', 'HTTP://EXAMPLE.COM', 'mailto:a@b.c']
      .map((ref, i) => t('f' + i, ref));
    render();
  });
  await page.waitForTimeout(50);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  assert.equal(await page.locator('.task img, .task script, .task b, .task i').count(), 0);
  const first = page.locator('.task').first();
  assert.equal(await first.locator('.title').textContent(), '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>');
  assert.equal(await first.locator('.note').textContent(), '<i>note</i>');
  const refs = await page.$$eval('.task .ref', els => els.map(e => [e.tagName, e.getAttribute('href'), e.getAttribute('target'), e.getAttribute('rel'), e.textContent]));
  assert.deepEqual(refs.map(r => r[0]), ['SPAN', 'SPAN', 'SPAN', 'SPAN', 'SPAN', 'A', 'A', 'A']);
  assert.deepEqual(refs[5], ['A', 'https://example.com/a?b=1&c="2"', '_blank', 'noopener noreferrer', '📎 https://example.com/a?b=1&c="2"']);
  assert.equal(refs[0][4], '📎 javascript:window.__ran=3');
  // Clicking the unlinked reference navigates nowhere and runs nothing.
  await page.locator('.task .ref').first().click();
  assert.equal(await page.evaluate(() => [location.pathname, window.__ran]).then(String), '/index.html,');
  await context.close();
});

test('strip clicks step through the palette; card clicks expand only with hidden rows', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-15T06:00:00Z', storage: NAMED });
  const strip = title => page.locator('.task', { hasText: title }).locator('.swatch');
  const colour = async title => strip(title).evaluate(e => getComputedStyle(e).backgroundColor);
  // Overdue red → fourth colour → fifth; stored under the demo card key.
  await strip('請求書の送付').click({ position: { x: 15, y: 45 } });
  assert.equal(await colour('請求書の送付'), 'rgb(79, 123, 242)');
  await strip('請求書の送付').click({ position: { x: 15, y: 45 } });
  assert.equal(await colour('請求書の送付'), 'rgb(160, 108, 240)');
  // Neutral grey → first colour; the box in the strip only ticks.
  await strip('LPのバナー3案').click({ position: { x: 15, y: 45 } });
  const colors = await page.evaluate(() => JSON.parse(localStorage.getItem('tovu.colors')));
  assert.deepEqual(colors, { 'demo|demo2': '#a06cf0', 'demo|demo1': '#f6b94c' });
  await page.evaluate(() => { taskColors['demo|demo3'] = '#123456'; render(); });
  await strip('素材フォルダ整理').click({ position: { x: 15, y: 45 } });
  assert.equal(await colour('素材フォルダ整理'), 'rgb(246, 185, 76)', 'a colour outside the palette steps to the first');

  // All rows shown: a click on a card changes nothing.
  const cardLP = page.locator('.task', { hasText: 'LPのバナー3案' });
  await cardLP.locator('.title').click();
  assert.equal(await page.evaluate(() => expandedSet.size), 0);
  assert.doesNotMatch(await cardLP.getAttribute('class'), /clickable/);
  await context.close();

  const hidden = await openPage(browser, { storage: { ...NAMED, 'tovu.show': '{"people":true,"due":true,"ref":false,"note":false}' } });
  const p = hidden.page;
  const lp = p.locator('.task', { hasText: 'LPのバナー3案' });
  assert.equal(await lp.locator('.extra').isVisible(), false);
  await lp.locator('.title').click();
  assert.match(await lp.getAttribute('class'), /clickable/);
  assert.doesNotMatch(await lp.getAttribute('class'), /hide-/);
  assert.equal(await lp.locator('.note').textContent(), '冒頭の色味は前回と同じで');
  // The link only follows itself (a new window the test swallows), the strip only colours.
  const popup = p.context().waitForEvent('page');
  await lp.locator('a.ref').click();
  await (await popup).close();
  assert.doesNotMatch(await lp.getAttribute('class'), /hide-/);
  await lp.locator('.swatch').click({ position: { x: 15, y: 45 } });
  assert.doesNotMatch(await lp.getAttribute('class'), /hide-/);
  await lp.locator('.people > span').nth(1).click();
  assert.match(await lp.getAttribute('class'), /hide-ref/);
  await hidden.context.close();
});

test('tabs: clicking saves the choice; a vertical wheel scrolls an overfull strip sideways', PAGE_TEST, async () => {
  const roots = Array.from({ length: 8 }, (_, i) => ({ name: 'フォルダ' + i, path: '/srv/f' + i }));
  const { page, context } = await openPage(browser, { storage: { ...NAMED, 'tovu.roots': JSON.stringify(roots) } });
  await page.click('#tabs .tab:nth-child(3)');
  assert.equal(await page.evaluate(() => localStorage.getItem('tovu.active')), '"/srv/f1"');
  assert.equal(await page.textContent('#tabs .tab.active'), 'フォルダ1');
  // Only requests of that folder show, and without the folder tag.
  assert.equal(await page.locator('.task').count(), 0);
  await page.click('#tabs .tab:nth-child(1)');
  assert.equal(await page.locator('.task .src').count(), 3);

  const box = await page.locator('#tabs').boundingBox();
  await page.mouse.move(box.x + 20, box.y + 10);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => document.getElementById('tabs').scrollLeft > 0);
  const left = await page.evaluate(() => document.getElementById('tabs').scrollLeft);
  assert.ok(left > 0);
  assert.equal(await page.evaluate(() => scrollY), 0, 'the page itself did not scroll');
  await context.close();
});

test('check boxes and due badges are aligned after drawing', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-15T06:00:00Z', storage: NAMED });
  await page.evaluate(() => {
    const t = (file, from, to, due) => ({
      file, from, to, title: file, due, ref: '', status: 'open', created: '', body: '', root: 'demo', rootName: 'x',
    });
    tasks = [
      t('short', 'a', 'b', ''),
      t('long', 'a sender with a long name', 'an addressee with a longer name', '2026-11-14'),
      t('medium', 'Tanaka Ichiro', 'Suzuki Hanako', '2026-12-24'),
    ];
    render();
  });
  const measure = () => page.$$eval('.task', els => els.map(e => {
    const centre = r => r.top + r.height / 2;
    const head = e.querySelector('.head').getBoundingClientRect();
    const people = e.querySelector('.people').getBoundingClientRect();
    const title = e.querySelector('.title').getBoundingClientRect();
    const due = e.querySelector('.due');
    const badge = due.getBoundingClientRect();
    const cs = getComputedStyle(e.querySelector('.body'));
    const want = Math.max(0, (head.height + parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom)) / 2 - 9);
    return {
      title: e.querySelector('.title').textContent,
      pad: parseFloat(e.querySelector('.swatch').style.paddingTop), want,
      moved: parseFloat(due.style.top) !== 0,
      besidePeople: Math.abs(centre(people) - centre(badge)) < 1,
      besideTitle: Math.abs(centre(title) - centre(badge)) < 1,
      overlaps: [...e.querySelectorAll('.people > *')].some(c => {
        const r = c.getBoundingClientRect();
        return r.left < badge.right && badge.left < r.right && r.top < badge.bottom && badge.top < r.bottom;
      }),
    };
  }));
  const checkAligned = rows => {
    for (const r of rows) {
      assert.ok(Math.abs(r.pad - r.want) < 0.01, JSON.stringify(r));
      assert.ok(r.moved ? r.besidePeople : r.besideTitle, JSON.stringify(r));
      assert.equal(r.overlaps, false, 'the badge covers nothing of the people row: ' + r.title);
    }
  };
  await page.clock.runFor(50);
  const rows = await measure();
  checkAligned(rows);
  // A short people row takes the badge; a full one leaves it beside the title.
  assert.equal(rows.find(r => r.title === 'short').moved, true);
  assert.equal(rows.find(r => r.title === 'long').moved, false);
  // Redrawn at another width, a card starts from what was aligned before and is corrected.
  await page.setViewportSize({ width: 900, height: 800 });
  await page.evaluate(() => render());
  const wide = await measure();
  checkAligned(wide);
  assert.notDeepEqual(wide.map(r => r.moved), rows.map(r => r.moved), 'the wider list moves a badge');
  // Hiding the people row puts every badge beside its title.
  await page.evaluate(() => { show.people = false; render(); });
  assert.deepEqual(await page.$$eval('.due', els => els.map(e => e.style.top)), ['0px', '0px', '0px']);
  await context.close();
});

test('link and note row: a long link gives way, the note keeps at least a third of the row', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { storage: NAMED });
  const long = 'https://example.com/a/very/long/path/to/some/document/that/goes/on?query=1&more=2';
  const longNote = '先方の確認が取れ次第、こちらから連絡しますのでよろしくお願いします。';
  const cases = [
    // [ref, note, link cut off, note on one line]
    [long, '了解', true, true],
    [long, longNote, true, false],
    ['https://example.com/q', '了解', false, true],
    ['assets/', longNote, false, false],
  ];
  await page.evaluate(list => {
    tasks = list.map(([ref, body], i) => ({
      file: 'f' + i, from: 'a', to: 'b', title: 't' + i, due: '', ref, status: 'open', created: '', body, root: 'demo', rootName: 'x',
    }));
    render();
  }, cases);
  const rows = await page.$$eval('.task .extra', els => els.map(e => {
    const ref = e.querySelector('.ref');
    const note = e.querySelector('.note');
    // Lines of text, measured on the text itself: the link's box stretches to the note's height.
    const lines = el => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return Math.round(range.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight));
    };
    return {
      row: e.getBoundingClientRect().width, note: note.getBoundingClientRect().width,
      cut: ref.scrollWidth > ref.clientWidth, ellipsis: getComputedStyle(ref).textOverflow,
      noteLines: lines(note), refLines: lines(ref),
      noteAfterRef: Math.round(note.getBoundingClientRect().left - ref.getBoundingClientRect().right),
    };
  }));
  for (const [i, [ref, note, cut, oneLine]] of cases.entries()) {
    const r = rows[i];
    const label = `${ref.slice(0, 20)} / ${note.slice(0, 4)}: ${JSON.stringify(r)}`;
    assert.ok(r.note >= r.row / 3 - 0.5, label);
    assert.equal(r.cut, cut, label);
    assert.equal(r.ellipsis, 'ellipsis', label);
    assert.equal(r.refLines, 1, label);
    assert.equal(r.noteLines === 1, oneLine, label);
    assert.equal(r.noteAfterRef, 10, label);
  }
  await context.close();
});

test('a redraw remakes only the cards that changed; an unchanged one touches nothing', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-10T12:00:00Z', storage: NAMED });
  // The drawing after the first one carries the places that aligning gave the cards.
  await page.clock.runFor(100);
  await page.evaluate(() => render());
  await page.evaluate(() => {
    for (const el of document.querySelectorAll('.task')) el.dataset.mark = el.querySelector('.title').textContent;
    window.__mutations = 0;
    const observer = new MutationObserver(records => { window.__mutations += records.length; });
    for (const id of ['open', 'done']) observer.observe(document.getElementById(id), { childList: true, subtree: true, attributes: true });
    window.__observer = observer;
  });
  await page.evaluate(() => render());
  assert.equal(await page.evaluate(() => { window.__observer.takeRecords(); return window.__mutations; }), 0);

  await page.locator('#open .task', { hasText: '請求書の送付' }).locator('.tick').click();
  const marks = await page.$$eval('.task', els => els.map(e => [e.querySelector('.title').textContent, e.dataset.mark ?? null]));
  assert.deepEqual(marks, [
    ['LPのバナー3案', 'LPのバナー3案'],
    ['請求書の送付', null],
    ['素材フォルダ整理', '素材フォルダ整理'],
  ]);
  await context.close();
});

test('a changed order moves the fewest cards; a redrawn list equals one drawn afresh', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { time: '2026-11-10T12:00:00Z', storage: NAMED });
  await page.evaluate(() => {
    const t = (name, due) => ({
      file: 'inbox/' + name + '.md', from: 'a', to: 'b', title: name, due, ref: '', status: 'open', created: '',
      body: '', root: 'demo', rootName: 'デモ',
    });
    tasks = ['a', 'b', 'c', 'd', 'e'].map(name => t(name, ''));
    render();
  });
  // Equal due dates keep the list order, so reordering the list reorders the cards.
  const cases = [
    { order: 'eabcd', moved: 1 },
    { order: 'abcde', moved: 1 },
    { order: 'ebcda', moved: 2 },
    { order: 'abcde', moved: 2 },
    { order: 'edcba', moved: 4 },
  ];
  for (const { order, moved } of cases) {
    const seen = await page.evaluate(order => {
      const before = new Set(document.querySelectorAll('#open .task'));
      const byTitle = new Map(tasks.map(t => [t.title, t]));
      tasks = [...order].map(name => byTitle.get(name));
      const observer = new MutationObserver(() => {});
      observer.observe(openEl, { childList: true });
      render();
      const records = observer.takeRecords();
      observer.disconnect();
      const added = new Set(records.flatMap(r => [...r.addedNodes]));
      return {
        order: [...openEl.querySelectorAll('.title')].map(e => e.textContent).join(''),
        kept: [...openEl.children].every(el => before.has(el)),
        moved: added.size,
      };
    }, order);
    assert.deepEqual(seen, { order, kept: true, moved }, order);
  }

  // After edits, expansion, completion and removal, the drawn lists are what a fresh page draws.
  const html = () => page.evaluate(() => { alignSwatches(); return tabsEl.innerHTML + openEl.innerHTML + doneEl.innerHTML; });
  await page.evaluate(() => {
    show.note = false;
    tasks[1].body = 'メモ';
    tasks[1].due = '2026-11-11';
    expandedSet.add('demo|inbox/c.md');
    tasks[3].status = 'done';
    tasks.splice(0, 1);
    render();
  });
  const redrawn = await html();
  assert.equal(redrawn, await page.evaluate(drawAfresh));
  await context.close();
});

test('a hidden due badge keeps no offset: redraws write nothing, and draw what a fresh page draws', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, {
    time: '2026-11-10T12:00:00Z', storage: { ...NAMED, 'tovu.show': '{"people":true,"due":false,"ref":true,"note":true}' },
  });
  await page.clock.runFor(100);
  const offsets = () => page.$$eval('.task .due', els => els.map(e => e.style.top));
  const drawn = () => page.evaluate(() => tabsEl.innerHTML + openEl.innerHTML + doneEl.innerHTML);
  assert.deepEqual(await offsets(), ['0px', '0px', '0px']);
  const first = await drawn();
  for (let n = 0; n < 5; n++) await page.evaluate(() => render());
  await page.clock.runFor(100);
  assert.equal(await drawn(), first);
  assert.equal(await page.evaluate(drawAfresh), first);
  // Expanded, the badge shows and moves beside the people row; collapsed again, it keeps no offset.
  const card = page.locator('.task', { hasText: '素材フォルダ整理' });
  await card.locator('.title').click();
  await page.clock.runFor(100);
  assert.notEqual(await card.locator('.due').evaluate(e => e.style.top), '0px');
  await card.locator('.title').click();
  await page.clock.runFor(100);
  assert.deepEqual(await offsets(), ['0px', '0px', '0px']);
  await context.close();
});

// A seeded run of redraws over requests and folders whose names and texts hold markup, quotes,
// line breaks of every kind and character references: after each change the drawing equals a
// fresh page's, every card and tab leads back to its request or folder, and nothing runs.
test('redraws over hostile names equal a fresh drawing, and every key leads back', PAGE_TEST, async () => {
  const { page, context } = await openPage(browser, { storage: NAMED });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.addScriptTag({ content: drawAfresh.toString() });
  const failures = await page.evaluate(({ seed, rounds }) => {
    let state = seed;
    const random = () => {
      state = (state + 0x6d2b79f5) | 0;
      let x = Math.imul(state ^ (state >>> 15), 1 | state);
      x = (x + Math.imul(x ^ (x >>> 7), 61 | x)) ^ x;
      return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
    };
    const pick = list => list[Math.floor(random() * list.length)];
    const PIECES = ['a', '田中', '\r', '\r\n', '\n', '\u2028', '\t', ' ', '"', "'", '&', '<', '>', '&#13;', '&amp;',
      '<img src=x onerror="window.__ran=1">', '<script>window.__ran=2</script>', '|', 'e\u0301', '\ufeff', '🐼', '-2'];
    const text = () => Array.from({ length: 1 + Math.floor(random() * 4) }, () => pick(PIECES)).join('');
    const DUES = ['', '2026-11-01', '2026-11-11', '2030-01-01', '来週', '<b>'];
    roots = Array.from({ length: 3 }, () => ({ name: text(), path: '/srv/' + text() }));
    tasks = [];
    const newTask = () => ({
      file: pick(['inbox/', 'archive/']) + text() + '.md', from: text(), to: text(), title: text(), due: pick(DUES),
      ref: random() < 0.3 ? pick(['https://example.com/', 'javascript:']) + text() : '', status: pick(['open', 'done', 'wip']),
      created: '', body: random() < 0.3 ? text() : '', ...(({ path, name }) => ({ root: path, rootName: name }))(pick(roots)),
    });
    const CHANGES = [
      () => tasks.push(newTask()),
      () => tasks.push(newTask()),
      () => tasks.length && tasks.splice(Math.floor(random() * tasks.length), 1),
      () => tasks.length && Object.assign(pick(tasks), { [pick(['title', 'from', 'to', 'body', 'ref'])]: text() }),
      () => tasks.length && Object.assign(pick(tasks), { due: pick(DUES), status: pick(['open', 'done']) }),
      () => { const item = pick(['people', 'due', 'ref', 'note']); show[item] = !show[item]; },
      () => tasks.length && expandedSet.add(cardKey(pick(tasks))),
      () => { active = random() < 0.3 ? 'all' : pick(roots).path; },
      () => { pick(roots).name = text(); },
      () => tasks.length && (taskColors[cardKey(pick(tasks))] = pick(PALETTE)),
    ];
    const drawn = () => { alignSwatches(); return tabsEl.innerHTML + openEl.innerHTML + doneEl.innerHTML; };
    const found = [];
    for (let round = 0; round < rounds && found.length < 5; round++) {
      pick(CHANGES)();
      render();
      const keys = new Set(tasks.map(cardKey));
      const lost = [...document.querySelectorAll('.task, .swatch')].filter(el => !keys.has(el.dataset.key)).length
        + [...tabsEl.children].filter(el => el.dataset.key !== 'all' && !roots.some(r => r.path === el.dataset.key)).length;
      const injected = document.querySelectorAll('#tabs :not(.tab), .task img, .task script, .task b').length;
      // Every tenth round against a fresh drawing, so that what redraws leave behind can pile up.
      const differs = round % 10 === 9 && drawn() !== drawAfresh();
      if (lost || injected || differs || window.__ran) found.push({ round, lost, injected, differs, ran: window.__ran });
    }
    return found;
  }, { seed: 27, rounds: 1100 });
  assert.deepEqual(failures, []);
  assert.deepEqual(errors, []);
  await context.close();
});
