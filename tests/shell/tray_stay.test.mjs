// A long stay in the tray under xfce4-panel: close/show rounds leave nothing behind in the web
// process, and a window minimised while the tray was away goes back into it, notifying all along.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, TRAY_WAIT_MS, WAIT_MS, closeToTray, mainWindowOf, reported, testBinary, waitFor,
} from './desktop.mjs';
import { forMe, notified, registering } from './team_folder.mjs';
import { figuresOf, webProcessOf } from './web_process.mjs';

// 100 rounds take 20 s on a quiet machine and minutes on a busy one; the tray test about 40 s.
const TEST = { timeout: 600000 };

describe('a long stay in the tray', { timeout: 1800000 }, () => {
  let desktop;
  let other;
  before(async () => {
    desktop = await new Desktop({ tray: 'xfce4-panel' }).start();
    other = new Driver();
  });
  after(async () => {
    other?.close();
    await desktop?.stop();
  });
  // Each test starts from the panel alone, whatever the test before left.
  beforeEach(async () => {
    if (!desktop.panelProcess) await desktop.startPanel();
  });

  test('100 close/show rounds leave the web process its open files and memory', TEST, async (t) => {
    const root = join(desktop.root, 'rounds');
    mkdirSync(root);
    await other.call('create_task', { root, task: forMe('最初の依頼') });
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: registering(desktop, 'rounds', root) });
    t.after(() => app.stop());
    const id = await mainWindowOf(desktop, app);
    await reported(desktop, 'rounds');
    const item = await waitFor('the item to register', () => desktop.itemOf(app.pid));
    const web = webProcessOf(app.pid);
    assert.ok(web, 'a web process');

    const shown = async () => (await desktop.windowsOf(app.pid)).includes(id);
    const round = async () => {
      await closeToTray(desktop, app, id);
      await desktop.busCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '0', '0');
      await waitFor('the window to show', shown);
    };
    // The first rounds settle what any window shown again takes once.
    for (let n = 0; n < 3; n += 1) await round();
    const start = figuresOf(web);
    for (let n = 0; n < 100; n += 1) await round();
    const end = figuresOf(web);
    assert.ok(end.files - start.files <= 10, `open files ${start.files} → ${end.files}`);
    assert.ok(end.rssMiB - start.rssMiB <= 40, `memory ${start.rssMiB.toFixed(0)} → ${end.rssMiB.toFixed(0)} MiB`);

    // Still a page that polls and notifies while the window is in the tray.
    await closeToTray(desktop, app, id);
    await other.call('create_task', { root, task: forMe('百回目のあとの依頼') });
    await notified(desktop, '百回目のあとの依頼');
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING|shared memory/);
  });

  test('the tray gone 8 s: minimised and notifying meanwhile; back in the tray when it returns', TEST, async () => {
    const root = join(desktop.root, 'panel');
    mkdirSync(root);
    await other.call('create_task', { root, task: forMe('最初の依頼') });
    // Local storage of its own: the folder of the test before is not listed.
    const app = desktop.launch(testBinary(), [], {
      TOVU_TEST_SCRIPT: registering(desktop, 'panel', root), XDG_DATA_HOME: join(desktop.root, 'data-panel'),
    });
    // A second instance with data of its own.
    const byUser = desktop.launch(testBinary(), [], { XDG_DATA_HOME: join(desktop.root, 'data-user') });
    try {
      const id = await mainWindowOf(desktop, app);
      const userId = await mainWindowOf(desktop, byUser);
      await reported(desktop, 'panel');
      await waitFor('the items to register', async () => (await desktop.itemOf(app.pid)) && desktop.itemOf(byUser.pid));
      await closeToTray(desktop, app, id);
      // The other window the user minimises: it stays so, whatever the tray does.
      await desktop.tool('xdotool', ['windowminimize', String(userId)]);
      await waitFor('the user\'s window to minimise', async () => (await desktop.wmState(userId)) === 'Iconic');

      await desktop.stopPanel();
      const gone = Date.now();
      await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic', TRAY_WAIT_MS + WAIT_MS);
      await other.call('create_task', { root, task: forMe('トレイがない間の依頼') });
      await notified(desktop, 'トレイがない間の依頼');
      await sleep(Math.max(0, gone + 8000 - Date.now()));

      await desktop.startPanel();
      await waitFor('the item to register again', () => desktop.itemOf(app.pid));
      await waitFor('the window back in the tray', async () => (await desktop.windowsOf(app.pid)).length === 0);
      assert.equal(await desktop.wmState(userId), 'Iconic');
      await other.call('create_task', { root, task: forMe('トレイに戻ってからの依頼') });
      await notified(desktop, 'トレイに戻ってからの依頼');
      assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
    } finally {
      await Promise.all([app.stop(), byUser.stop()]);
    }
  });
});
