// The page while the window is closed to the tray or minimised: it stays visible to itself, so its
// poll goes on, and the window comes back at its size with the page exactly as it was. A web process
// that ends, with the window shown or put away, costs the page a reload and nothing more.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, clickTray, closeToTray, mainWindowOf, pageScript, quitFromTray, reported, testBinary, waitFor,
} from './desktop.mjs';
import { DUE_MS, ME, forMe, notified, registerFirst } from './team_folder.mjs';
import { killWebProcess, webProcessOf } from './web_process.mjs';

// Each test takes 5 to 20 s on a quiet machine.
const TEST = { timeout: 300000 };

// A page script that registers `root` and the user, and at every load, once the page has drawn a
// request, paints a patch of a colour of its own in the top left corner and reports it as `name`.
// It then reports `name`-polled with the visibility states it read, once the page lists `awaited`.
function loadReports(desktop, name, root, awaited = '') {
  return pageScript(desktop, name, `
    ${registerFirst(root)}
    const until = async (check) => {
      while (!check()) await new Promise((resolve) => setTimeout(resolve, 50));
    };
    await until(() => document.querySelector('.task'));
    const seen = [document.visibilityState];
    document.addEventListener('visibilitychange', () => seen.push(document.visibilityState));
    const colour = [0, 0, 0].map(() => 16 + Math.floor(Math.random() * 224));
    const mark = document.createElement('div');
    mark.style.cssText = 'position: fixed; left: 0; top: 0; width: 24px; height: 24px; z-index: 2147483647; '
      + 'background: rgb(' + colour.join(',') + ')';
    document.body.append(mark);
    await report(${JSON.stringify(name)}, colour);
    if (!${JSON.stringify(awaited)}) return;
    await until(() => document.body.textContent.includes(${JSON.stringify(awaited)}));
    await report(${JSON.stringify(`${name}-polled`)}, seen);
  `);
}

// The colours reported by every load of the page so far, in order.
const loads = (desktop, name) =>
  desktop.notifications().filter((n) => n.summary === `tovu-test:${name}`).map((n) => JSON.parse(n.body));

// Whether the shown window draws the patch of a load's colour.
const draws = async (desktop, id, colour) => (await desktop.patchesOf(id, colour)).length > 0;

// The program with a folder `name` holding one request for the user, its data of its own, its
// page reporting its loads (above). Answers { app, id, root, other, colours, loaded }.
async function startWithFolder(t, desktop, name, awaited) {
  const other = new Driver();
  const root = join(desktop.root, name);
  mkdirSync(root);
  await other.call('create_task', { root, task: forMe('最初の依頼') });
  const app = desktop.launch(testBinary(), [], {
    TOVU_TEST_SCRIPT: loadReports(desktop, name, root, awaited), XDG_DATA_HOME: join(desktop.root, `data-${name}`),
  });
  t.after(async () => {
    other.close();
    await app.stop();
  });
  const id = await mainWindowOf(desktop, app);
  const colours = () => loads(desktop, name);
  const loaded = (count) => waitFor(`load ${count} of the page`, () => colours().length >= count);
  return { app, id, root, other, colours, loaded };
}

describe('the page while the window is in the tray', { timeout: 1800000 }, () => {
  let desktop;
  let other;
  before(async () => {
    desktop = await new Desktop().start();
    other = new Driver();
  });
  after(async () => {
    other?.close();
    await desktop?.stop();
  });

  test('closed, the page stays visible and polls; shown again, it is as it was', TEST, async (t) => {
    const root = join(desktop.root, 'team');
    mkdirSync(root);
    // Enough requests for the page to scroll.
    for (let n = 1; n <= 12; n += 1) {
      await other.call('create_task', { root, task: forMe(`依頼その${n}`) });
    }
    // The first load registers the folder and the user, and loads the page again.
    const script = pageScript(desktop, 'tray', `
      if (!JSON.parse(localStorage.getItem('tovu.roots') || '[]').length) {
        localStorage.setItem('tovu.roots', JSON.stringify([{name: 'team', path: ${JSON.stringify(root)}}]));
        localStorage.setItem('tovu.me', JSON.stringify(${JSON.stringify(ME)}));
        location.reload();
        return;
      }
      const until = async (check) => {
        while (!check()) await new Promise((resolve) => setTimeout(resolve, 50));
      };
      const $ = (id) => document.getElementById(id);
      await until(() => document.body.textContent.includes('依頼その12'));
      const seen = [document.visibilityState];
      document.addEventListener('visibilitychange', () => seen.push(document.visibilityState));
      $('btnNew').click();
      await until(() => !$('formNew').hidden);
      $('fTitle').focus();
      await report('ready', true);

      // The test types "abc"; then the page is scrolled.
      await until(() => $('fTitle').value.length >= 3);
      window.scrollTo(0, 150);
      await report('typed', {value: $('fTitle').value, scrollY: window.scrollY});

      // The test closes the window and writes a request into the folder.
      await until(() => document.body.textContent.includes('隠れている間の依頼'));
      await report('polled', {seen, scrollY: window.scrollY, width: innerWidth, height: innerHeight});

      // The test shows the window and types "de".
      await until(() => $('fTitle').value.length >= 5);
      await report('shown', {visibility: document.visibilityState, value: $('fTitle').value, scrollY: window.scrollY,
        focused: document.activeElement === $('fTitle'), width: innerWidth, height: innerHeight});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const id = await mainWindowOf(desktop, app);
    await reported(desktop, 'ready');
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
    await desktop.tool('xdotool', ['type', '--delay', '30', 'abc']);
    const { value, scrollY } = await reported(desktop, 'typed');
    assert.equal(value, 'abc');
    assert.ok(scrollY > 0, 'the page scrolls');

    await closeToTray(desktop, app, id);
    await other.call('create_task', { root, task: forMe('隠れている間の依頼') });
    const polled = await reported(desktop, 'polled', DUE_MS);
    assert.deepEqual(polled.seen, ['visible']);
    assert.deepEqual([polled.width, polled.height], [320, 480], 'the page keeps its layout');
    assert.ok(desktop.notifications().some((n) => n.summary === '新しい依頼が届きました'));
    assert.equal((await desktop.windowsOf(app.pid)).length, 0, 'the window stayed in the tray');

    await clickTray(desktop, app, 1);
    const [back] = await waitFor('the window to show', () => desktop.windowsOf(app.pid).then((w) => w.length && w));
    assert.equal(back, id);
    assert.deepEqual(await desktop.geometry(id), { width: 320, height: 480 });
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
    await desktop.tool('xdotool', ['type', '--delay', '30', 'de']);
    assert.deepEqual(await reported(desktop, 'shown'), {
      visibility: 'visible', value: 'abcde', scrollY: polled.scrollY, focused: true, width: 320, height: 480,
    });

    // Closed and shown again a few more times, it comes back the same.
    for (let round = 0; round < 3; round += 1) {
      await closeToTray(desktop, app, id);
      await clickTray(desktop, app, 1);
      await waitFor('the window to show', async () => (await desktop.windowsOf(app.pid)).includes(id));
      assert.deepEqual(await desktop.geometry(id), { width: 320, height: 480 });
    }
    // "終了" from the tray with the page parked ends the program cleanly.
    await closeToTray(desktop, app, id);
    assert.equal((await quitFromTray(desktop, app)).code, 0);
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('started with --minimized, the page is visible from the first moment', TEST, async (t) => {
    const script = pageScript(desktop, 'minimized', `
      await report('minimized', {visibility: document.visibilityState, width: innerWidth, height: innerHeight});
    `);
    const app = desktop.launch(testBinary(), ['--minimized'], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    assert.deepEqual(await reported(desktop, 'minimized'), { visibility: 'visible', width: 320, height: 480 });
    assert.deepEqual(await desktop.windowsOf(app.pid), []);
    await clickTray(desktop, app, 1);
    const id = await mainWindowOf(desktop, app);
    assert.deepEqual(await desktop.geometry(id), { width: 320, height: 480 });
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('the web process killed, shown or in the tray: the page loads again, polls and notifies', TEST, async (t) => {
    const { app, id, root, other, colours, loaded } = await startWithFolder(t, desktop, 'killed');
    await loaded(1);
    await waitFor('the page drawn', () => draws(desktop, id, colours()[0]));

    // Shown: a new web process draws the page again in the window, and its poll notifies.
    const first = await killWebProcess(app);
    await loaded(2);
    assert.notEqual(webProcessOf(app.pid), first);
    await waitFor('the page drawn again', () => draws(desktop, id, colours()[1]));
    await other.call('create_task', { root, task: forMe('表示中に落ちたあとの依頼') });
    await notified(desktop, '表示中に落ちたあとの依頼');

    // In the tray: the page loads again there, notifies, and the window shows it when it comes back.
    await closeToTray(desktop, app, id);
    await killWebProcess(app);
    await loaded(3);
    await other.call('create_task', { root, task: forMe('トレイで落ちたあとの依頼') });
    await notified(desktop, 'トレイで落ちたあとの依頼');
    assert.equal((await desktop.windowsOf(app.pid)).length, 0, 'the window stayed in the tray');
    await clickTray(desktop, app, 1);
    await waitFor('the window to show', async () => (await desktop.windowsOf(app.pid)).includes(id));
    await waitFor('the page drawn in the window shown again', () => draws(desktop, id, colours()[2]));
    assert.equal(colours().length, 3, 'showing the window loads nothing');

    const said = app.stderr().match(/page: the web process crashed or was killed; loading the page again/g);
    assert.equal(said?.length, 2, app.stderr());
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('a web process that keeps ending: three reloads, then one more when the window is shown or the stretch is over', TEST, async (t) => {
    const { app, id, root, other, colours, loaded } = await startWithFolder(t, desktop, 'ending');
    await loaded(1);
    const since = Date.now();
    for (let count = 2; count <= 4; count += 1) {
      await killWebProcess(app);
      await loaded(count);
    }
    await killWebProcess(app);
    const said = await waitFor('the program to stop reloading', () => app.stderr().match(
      /the web process crashed or was killed again after 3 reloads within 5 minutes; the page is loaded again in (\d+) s, or when the window is next shown/));
    // Five minutes after the first of the three reloads.
    const took = (Date.now() - since) / 1000;
    assert.ok(Number(said[1]) <= 300 && Number(said[1]) >= 300 - took, `${said[1]} s, ${took} s after the first kill`);
    assert.equal(webProcessOf(app.pid), null, 'no page loads');

    // The user brings the window back (it is shown: a click on the icon focuses it): one more load.
    await clickTray(desktop, app, 1);
    await loaded(5);
    await waitFor('the page drawn', () => draws(desktop, id, colours()[4]));
    await other.call('create_task', { root, task: forMe('もう一度読み込んだあとの依頼') });
    await notified(desktop, 'もう一度読み込んだあとの依頼');
    assert.equal(app.stderr().match(/loading the page again/g)?.length, 4, app.stderr());
  });

  test('minimised by the user beside a tray, the page reads visible, polls and notifies', TEST, async (t) => {
    const { app, id, root, other } = await startWithFolder(t, desktop, 'minimised', '最小化中の依頼');
    await reported(desktop, 'minimised');
    await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    await desktop.tool('xdotool', ['windowminimize', String(id)]);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    await other.call('create_task', { root, task: forMe('最小化中の依頼') });
    await notified(desktop, '最小化中の依頼');
    assert.deepEqual(await reported(desktop, 'minimised-polled'), ['visible']);
    assert.equal(await desktop.wmState(id), 'Iconic', 'the window stays minimised');
  });
});
