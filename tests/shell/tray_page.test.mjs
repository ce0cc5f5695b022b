// The page while the window is closed to the tray: it stays visible to itself, so its poll goes
// on, and the window comes back at its size with the page exactly as it was.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, clickTray, closeToTray, mainWindowOf, pageScript, quitFromTray, reported, testBinary, waitFor,
} from './desktop.mjs';
import { DUE_MS, ME, forMe } from './team_folder.mjs';

// Each test takes 5 to 20 s on a quiet machine.
const TEST = { timeout: 300000 };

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
});
