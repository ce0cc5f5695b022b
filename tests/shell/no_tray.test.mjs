// Desktops that show no tray icon: X11 without a tray host or with one that never docks the icon,
// and Wayland without a watcher on the bus. The window must stay within reach: closing minimises
// it, --minimized starts it minimised.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, TRAY_WAIT_MS, WAIT_MS, clickTray, closeToTray, mainWindowOf, productBinary, quitFromTray, reported, testBinary, waitFor,
} from './desktop.mjs';
import { startSilentTray } from './sni_watcher.mjs';
import { forMe, notified, registering } from './team_folder.mjs';

// Each test takes 2 to 15 s on a quiet machine.
const TEST = { timeout: 300000 };

describe('no tray', { timeout: 1800000 }, () => {
  let desktop;
  before(async () => { desktop = await new Desktop({ tray: 'none' }).start(); });
  after(async () => { await desktop?.stop(); });
  // The desktop has no tray host again for the next test.
  afterEach(async () => {
    if (desktop.trayerProcess) await desktop.stopTrayer();
  });

  test('closed into a minimised window, the page polls on and notifies', TEST, async (t) => {
    const other = new Driver();
    const root = join(desktop.root, 'team');
    mkdirSync(root);
    await other.call('create_task', { root, task: forMe('最初の依頼') });
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: registering(desktop, 'listed', root) });
    t.after(async () => {
      other.close();
      await app.stop();
    });
    const id = await mainWindowOf(desktop, app);
    await reported(desktop, 'listed', 30000);
    await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    await other.call('create_task', { root, task: forMe('最小化中の依頼') });
    await notified(desktop, '最小化中の依頼');
    assert.equal(await desktop.wmState(id), 'Iconic');
  });

  test('X11: closing minimises, --minimized starts minimised; once a tray comes, closing hides', TEST, async (t) => {
    const app = desktop.launch(productBinary());
    const minimized = desktop.launch(productBinary(), ['--minimized']);
    t.after(() => Promise.all([app.stop(), minimized.stop()]));

    const id = await mainWindowOf(desktop, app);
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    assert.ok(app.running());
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
    assert.equal(await desktop.wmState(id), 'Normal');
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);

    const started = await mainWindowOf(desktop, minimized);
    await waitFor('the window to start minimised', async () => (await desktop.wmState(started)) === 'Iconic',
      TRAY_WAIT_MS + WAIT_MS);
    assert.ok(minimized.running());

    // A tray host arriving takes the icon; from then on closing hides into it.
    await desktop.startTrayer();
    await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    await closeToTray(desktop, app, id);

    // The tray going away for good leaves the hidden window minimised, within reach again.
    await desktop.stopTrayer();
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic',
      TRAY_WAIT_MS + WAIT_MS);
    await desktop.startTrayer();
    await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    assert.deepEqual(await quitFromTray(desktop, app), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  // A tray host that owns the screen's tray selection and never docks the icon (a hung or refusing
  // panel) shows nothing: the window must not hide into it.
  test('X11: a tray that claims the screen and never docks the icon counts as none: closing and --minimized minimise', TEST, async (t) => {
    const tray = await startSilentTray(desktop);
    const app = desktop.launch(productBinary());
    const minimized = desktop.launch(productBinary(), ['--minimized']);
    t.after(() => Promise.all([app.stop(), minimized.stop(), tray.stop()]));

    const id = await mainWindowOf(desktop, app);
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    await waitFor('the icon to ask the tray', () => tray.asked(app.pid));
    await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    const started = await mainWindowOf(desktop, minimized);
    await waitFor('the other icon to ask the tray', () => tray.asked(minimized.pid));
    await waitFor('the window to start minimised', async () => (await desktop.wmState(started)) === 'Iconic',
      TRAY_WAIT_MS + WAIT_MS);
    assert.ok(app.running() && minimized.running());
    assert.doesNotMatch(app.stderr() + minimized.stderr(), /CRITICAL|WARNING/);
  });

  test('X11: the tray holding the hidden window gives way to one that never docks: minimised; a tray that docks takes it back', TEST, async (t) => {
    await desktop.startTrayer();
    const app = desktop.launch(productBinary());
    let tray;
    t.after(() => Promise.all([app.stop(), tray?.stop()]));
    const id = await mainWindowOf(desktop, app);
    await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    await closeToTray(desktop, app, id);

    // A panel that restarts and hangs once it has claimed the screen.
    await desktop.stopTrayer();
    tray = await startSilentTray(desktop);
    await waitFor('the icon to ask the tray', () => tray.asked(app.pid));
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic',
      TRAY_WAIT_MS + WAIT_MS);

    // A tray that docks the icon later takes the window minimised for want of one.
    await tray.stop();
    await desktop.startTrayer();
    await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    await waitFor('the window to go into the tray', async () => (await desktop.windowsOf(app.pid)).length === 0);
    await clickTray(desktop, app, 1);
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    assert.deepEqual(await quitFromTray(desktop, app), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('Wayland without a watcher: --minimized starts minimised, no GTK critical', TEST, async (t) => {
    const app = await desktop.launchOnWayland(productBinary(), ['--minimized']);
    t.after(() => app.stop());
    await waitFor('the window to be minimised', () => /-> xdg_toplevel@\d+\.set_minimized\(/.test(app.stderr()),
      TRAY_WAIT_MS + WAIT_MS);
    assert.ok(app.running());
    assert.doesNotMatch(app.stderr(), /Gtk-CRITICAL/);
  });
});
