// The tray icon as a StatusNotifierItem in a real host (xfce4-panel's tray, which also takes
// XEmbed icons), on X11 and on a Wayland display beside it on the same bus.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  Desktop, TRAY_WAIT_MS, WAIT_MS, closeToTray, mainWindowOf, productBinary, quitFromTray, waitFor,
} from './desktop.mjs';
import { monitorRegistrations, startTestWatcher } from './sni_watcher.mjs';

const ITEM = 'org.kde.StatusNotifierItem';
const APP_ID = 'com.velmora.tovu-desk';
// The program's pauses before it registers its item again, when a watcher does not list it.
const LISTING_WAITS_MS = (2 + 4 + 8) * 1000;
// Each test takes 3 to 20 s on a quiet machine.
const TEST = { timeout: 300000 };

const isShown = async (desktop, app) => (await desktop.windowsOf(app.pid)).length > 0;

// The program's last tray decision, as its debug trace on standard error tells it:
// { item, xembed, hosted }, or null before the first.
function trayDecision(app) {
  const [, item, xembed, hosted] = [...app.stderr().matchAll(/tray: item (\w+), XEmbed icon (\w+): ([\w ]+)/g)]
    .at(-1) ?? [];
  return item ? { item, xembed, hosted: hosted === 'hosted' } : null;
}

function call(desktop, item, method, ...args) {
  return desktop.busCall(item, '/StatusNotifierItem', `${ITEM}.${method}`, ...args);
}

// The menu's items as the tray reads them: [{ id, label }].
async function menuOf(desktop, item) {
  const layout = await desktop.busCall(item, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');
  return [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, props]) => ({
    id: Number(id), label: props.match(/'label': <'([^']*)'>/)?.[1],
  }));
}

async function chooseFromMenu(desktop, item, label) {
  const entry = (await menuOf(desktop, item)).find((e) => e.label === label);
  await desktop.busCall(item, '/MenuBar', 'com.canonical.dbusmenu.Event', String(entry.id), 'clicked', '<0>', '0');
}

// Our icons in the panel once it has settled: it may take the XEmbed icon of a hidden program for
// a moment, until the item registers and the program takes that icon away. A second icon coming
// late would show within the pause.
async function settledIcons(desktop, app) {
  await waitFor('the item to register', () => desktop.itemOf(app.pid));
  await waitFor('the XEmbed icon to go', async () => (await desktop.visibleWindowsOf(app.pid)).length === 0);
  await waitFor('our icon in the panel', async () => (await desktop.iconsInXfcePanel()).length > 0);
  await sleep(700);
  return desktop.iconsInXfcePanel();
}

// Opens the item's menu with a right click on its icon in the panel.
function rightClick(desktop, icon) {
  return desktop.openMenu(() => desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'click', '3']));
}

async function closeWindow(desktop, id) {
  await desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
}

describe('a StatusNotifierItem host', { timeout: 1800000 }, () => {
  let desktop;
  let registrations;
  before(async () => {
    desktop = await new Desktop({ tray: 'xfce4-panel' }).start();
    registrations = await monitorRegistrations(desktop);
  });
  after(async () => { await desktop?.stop(); });
  // Every test starts with the panel alone, whatever the one before it stopped or started.
  beforeEach(async () => {
    if (desktop.trayerProcess) await desktop.stopTrayer();
    if (!desktop.panelProcess) await desktop.startPanel();
  });

  test('the item: its properties, one registration, one icon drawn, left click shows, the menu shows and quits', TEST, async (t) => {
    const app = desktop.launch(productBinary(), ['--minimized']);
    t.after(() => app.stop());
    const item = await waitFor('the item to register', () => desktop.itemOf(app.pid));

    const props = await desktop.busCall(item, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties.GetAll', ITEM);
    // Not installed, the icon theme lacks our icon: no name, so that trays draw the pixmaps.
    for (const expected of [`'Id': <'${APP_ID}'>`, "'Category': <'ApplicationStatus'>", "'Status': <'Active'>",
      "'Title': <''>", "'IconName': <''>", "'ItemIsMenu': <false>",
      "'Menu': <objectpath '/MenuBar'>", "'ToolTip': <('', @a(iiay) [], '', '')>"]) {
      assert.ok(props.includes(expected), `${expected} in ${props.slice(0, 400)}`);
    }
    const pixmaps = [...props.matchAll(/\((\d+), (\d+), \[(?:byte )?([^\]]*)\]\)/g)];
    assert.ok(pixmaps.length >= 3, 'a few sizes');
    for (const [, width, height, bytes] of pixmaps) {
      const values = bytes.split(', ').map(Number);
      assert.equal(values.length, width * height * 4);
      // ARGB, network byte order: opaque #3B6FD8 throughout.
      assert.ok(values.every((v, i) => v === [0xff, 0x3b, 0x6f, 0xd8][i % 4]), `${width}x${height}`);
    }

    // Hidden at start (a tray takes the icon), and the panel draws exactly one icon of ours.
    assert.equal(await isShown(desktop, app), false);
    const icons = await settledIcons(desktop, app);
    assert.equal(icons.length, 1, JSON.stringify(icons));
    assert.equal(registrations(app.pid), 1, 'registered once');
    assert.ok(icons[0].width >= 12 && icons[0].width <= 32, JSON.stringify(icons));
    const [icon] = icons;

    await desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'click', '1']);
    const id = await mainWindowOf(desktop, app);
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);

    // Closing hides into the tray; the menu's first item brings it back, its second one quits.
    await closeWindow(desktop, id);
    await waitFor('the window to hide', async () => !(await isShown(desktop, app)));
    await rightClick(desktop, icon);
    assert.equal(await isShown(desktop, app), false, 'a right click shows nothing');
    await desktop.tool('xdotool', ['key', 'Down', 'Return']);
    await mainWindowOf(desktop, app);
    await rightClick(desktop, icon);
    await desktop.tool('xdotool', ['key', 'Down', 'Down', 'Return']);
    assert.deepEqual(await app.ended(), { code: 0, signal: null });
    assert.equal(await desktop.itemOf(app.pid), null, 'the item is gone with the program');
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('through the protocol: Activate, the menu "表示" and "終了"; the other requests do nothing', TEST, async (t) => {
    const app = desktop.launch(productBinary(), ['--minimized']);
    t.after(() => app.stop());
    const item = await waitFor('the item to register', () => desktop.itemOf(app.pid));
    assert.deepEqual((await menuOf(desktop, item)).map((e) => e.label), ['表示', '終了']);

    await call(desktop, item, 'SecondaryActivate', '10', '10');
    await call(desktop, item, 'Scroll', '120', 'vertical');
    await call(desktop, item, 'ContextMenu', '10', '10');
    await sleep(700);
    assert.equal(await isShown(desktop, app), false);

    // A tray hands over its activation token before Activate; the window carries it when shown.
    assert.equal((await call(desktop, item, 'ProvideXdgActivationToken', 'tovu-token-1')).trim(), '()');
    await call(desktop, item, 'Activate', '10', '10');
    const id = await mainWindowOf(desktop, app);
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);
    assert.match(await desktop.tool('xprop', ['-id', String(id), '_NET_STARTUP_ID']), /= "tovu-token-1"/);
    await closeWindow(desktop, id);
    await waitFor('the window to hide', async () => !(await isShown(desktop, app)));

    await chooseFromMenu(desktop, item, '表示');
    assert.equal(await mainWindowOf(desktop, app), id, 'the same window comes back');
    await chooseFromMenu(desktop, item, '終了');
    assert.deepEqual(await app.ended(), { code: 0, signal: null });
  });

  test('the panel starting after the program, and again after it was killed: registered, one icon, the XEmbed icon between', TEST, async (t) => {
    // At login the program may start just before the panel: --minimized waits for it unseen.
    // A panel that comes only after the program's grace (a busy machine) may find it minimised;
    // one that comes well within it, as on a quiet machine, must find it hidden.
    await desktop.stopPanel();
    const launched = Date.now();
    const app = desktop.launch(productBinary(), ['--minimized']);
    t.after(() => app.stop());
    await waitFor('the program on the bus', () => desktop.hasOwner(`${ITEM}-${app.pid}-1`));
    await desktop.startPanel();
    const inGrace = Date.now() - launched < TRAY_WAIT_MS / 2;
    let item = await waitFor('the item to register', () => desktop.itemOf(app.pid));
    assert.equal((await settledIcons(desktop, app)).length, 1);
    const [early] = await desktop.windowsOf(app.pid);
    if (inGrace) {
      assert.equal(early, undefined, 'neither shown nor minimised');
    } else if (early !== undefined) {
      assert.equal(await desktop.wmState(early), 'Iconic', 'not shown');
    }
    assert.equal(registrations(app.pid), 1, 'registered once with the panel');

    // No tray at all while the panel is away: closing minimises, so the window stays within reach.
    await call(desktop, item, 'Activate', '0', '0');
    const id = await mainWindowOf(desktop, app);
    await desktop.stopPanel();
    await closeWindow(desktop, id);
    // The program may see the panel go after the close: it hides the window, then waits its grace.
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic',
      TRAY_WAIT_MS + WAIT_MS);
    assert.ok(app.running());

    // With the watcher gone the XEmbed icon is back: an XEmbed-only tray coming now takes it,
    // and closing hides again.
    await desktop.startTrayer(['bottom', 'left']);
    await waitFor('the XEmbed icon', () => desktop.trayIconOf(app.pid));
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
    await closeToTray(desktop, app, id);

    await desktop.startPanel();
    item = await waitFor('the item to register again', () => desktop.itemOf(app.pid));
    assert.equal((await settledIcons(desktop, app)).length, 1);
    assert.equal(registrations(app.pid), 2, 'registered once with the restarted panel');
    assert.deepEqual((await desktop.registeredItems()).filter((i) => i.startsWith(item)).length, 1);
    await chooseFromMenu(desktop, item, '終了');
    assert.deepEqual(await app.ended(), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('Wayland: the item registers, Activate shows the window, "終了" quits, no GTK critical', TEST, async (t) => {
    const app = await desktop.launchOnWayland(productBinary(), ['--minimized']);
    t.after(() => app.stop());
    const item = await waitFor('the item to register', () => desktop.itemOf(app.pid));
    // The window is on the compositor's screen while it has a toplevel surface.
    const count = (pattern) => (app.stderr().match(pattern) ?? []).length;
    const toplevels = () => count(/-> xdg_surface@\d+\.get_toplevel/g) - count(/-> xdg_toplevel@\d+\.destroy\(/g);
    await waitFor('the window to hide', () => toplevels() === 0);
    // The compositor ties the window to the menu entry by its app id.
    assert.ok(app.stderr().includes(`.set_app_id("${APP_ID}")`), 'the app id');

    await call(desktop, item, 'Activate', '0', '0');
    await waitFor('the window to show', () => toplevels() === 1);
    await chooseFromMenu(desktop, item, '終了');
    assert.deepEqual(await app.ended(), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr(), /Gtk-CRITICAL/);
  });
});

// Watchers of the tests' own: one that answers the registration and lists the item never or only
// late, one that never answers, one that lists it by our unique name, and one that drops it again
// at once, as GNOME's AppIndicator extension does with an item it fails to load while the shell
// starts.
describe('a watcher that does not show the item', { timeout: 1800000 }, () => {
  let desktop;
  before(async () => { desktop = await new Desktop({ tray: 'none' }).start(); });
  after(async () => { await desktop?.stop(); });

  // A test watcher and the program under it, both ended with the test.
  async function underWatcher(t, mode, args = []) {
    const watcher = await startTestWatcher(desktop, mode);
    t.after(() => watcher.stop());
    const app = desktop.launch(productBinary(), args);
    t.after(() => app.stop());
    return { watcher, app };
  }

  test('never listed, no other tray: closing minimises the window', TEST, async (t) => {
    const { watcher, app } = await underWatcher(t, 'never');
    const id = await mainWindowOf(desktop, app);
    await waitFor('the registration', () => watcher.registrations(app.pid) === 1);
    await closeWindow(desktop, id);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    assert.ok(app.running());
  });

  test('never listed: --minimized minimises after the grace; registered a few times, then the XEmbed tray takes the icon', TEST, async (t) => {
    await desktop.startTrayer();
    t.after(() => desktop.stopTrayer());
    const { watcher, app } = await underWatcher(t, 'never', ['--minimized']);

    const id = await mainWindowOf(desktop, app);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    assert.equal(await desktop.trayIconOf(app.pid), null, 'no XEmbed icon while the watcher may still list the item');
    const icon = await waitFor('the XEmbed icon', () => desktop.trayIconOf(app.pid), LISTING_WAITS_MS + WAIT_MS);
    assert.equal(watcher.registrations(app.pid), 3);

    await desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'click', '1']);
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    await closeWindow(desktop, id);
    await waitFor('the window to hide', async () => !(await isShown(desktop, app)));
    assert.equal(watcher.registrations(app.pid), 3, 'no registration after the last');
    assert.deepEqual(await quitFromTray(desktop, app), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  // A desktop still starting at login lists the item only after the program's last wait: with the
  // announcement, or only through the listing property's change. From then on the item is the
  // icon: the XEmbed icon goes, a window minimised for want of a tray goes into the tray, and
  // closing hides.
  for (const { how, xembedTray } of [{ how: 'announced', xembedTray: false }, { how: 'quietly', xembedTray: true }]) {
    const where = xembedTray ? 'the XEmbed icon leaves the XEmbed tray'
      : 'the window minimised for want of a tray goes into it';
    test(`listed ${how} after the last wait: ${where}, closing hides`, TEST, async (t) => {
      if (xembedTray) {
        await desktop.startTrayer();
        t.after(() => desktop.stopTrayer());
      }
      const { watcher, app } = await underWatcher(t, 'never', xembedTray ? [] : ['--minimized']);
      const id = await mainWindowOf(desktop, app);
      await waitFor('the item to count as away', () => trayDecision(app)?.item === 'away', LISTING_WAITS_MS + WAIT_MS);
      assert.equal(watcher.registrations(app.pid), 3);
      if (xembedTray) {
        await waitFor('the XEmbed icon', () => desktop.trayIconOf(app.pid));
      } else {
        assert.equal(await desktop.wmState(id), 'Iconic', 'minimised for want of a tray');
      }

      await watcher.list(how);
      await waitFor('the item to be listed', () => trayDecision(app)?.item === 'listed');
      assert.deepEqual(trayDecision(app), { item: 'listed', xembed: 'hidden', hosted: true });
      if (xembedTray) {
        await waitFor('the XEmbed icon to go', async () => (await desktop.trayIconOf(app.pid)) === null);
      } else {
        await waitFor('the window to go into the tray', async () => !(await isShown(desktop, app)));
        await call(desktop, `${ITEM}-${app.pid}-1`, 'Activate', '0', '0');
        await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
      }
      await closeWindow(desktop, id);
      await waitFor('the window to hide', async () => !(await isShown(desktop, app)));
      assert.equal(watcher.registrations(app.pid), 3, 'no registration after the listing');
      assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
    });
  }

  // The bus would wait 25 s for the answer: the XEmbed tray must take the icon well before.
  test('never answering: the XEmbed tray takes the icon within seconds, closing hides; a late listing takes its place', TEST, async (t) => {
    await desktop.startTrayer();
    t.after(() => desktop.stopTrayer());
    const { watcher, app } = await underWatcher(t, 'silent');
    const id = await mainWindowOf(desktop, app);
    await waitFor('the registration', () => watcher.registrations(app.pid) === 1);
    await waitFor('the XEmbed icon', () => desktop.trayIconOf(app.pid), 20000);
    await closeToTray(desktop, app, id);
    assert.equal(watcher.registrations(app.pid), 1, 'no registration queued behind the unanswered one');

    // The watcher comes to and lists the item: one icon, the item's.
    await watcher.list();
    await waitFor('the XEmbed icon to go', async () => (await desktop.trayIconOf(app.pid)) === null);
    assert.deepEqual(trayDecision(app), { item: 'listed', xembed: 'hidden', hosted: true });
    assert.equal(await isShown(desktop, app), false, 'still in the tray');
    await call(desktop, `${ITEM}-${app.pid}-1`, 'Activate', '0', '0');
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
  });

  test('listed by our unique name: closing hides; dropped, the item registers again after a pause and is listed', TEST, async (t) => {
    const { watcher, app } = await underWatcher(t, 'list');
    const item = `${ITEM}-${app.pid}-1`;
    const id = await mainWindowOf(desktop, app);
    await waitFor('the registration', () => watcher.registrations(app.pid) === 1);
    // A call to the item passes the program's event loop after the watcher's announcement.
    await call(desktop, item, 'Scroll', '0', 'vertical');
    await closeWindow(desktop, id);
    await waitFor('the window to hide', async () => !(await isShown(desktop, app)));

    await watcher.drop();
    await waitFor('the registration again', () => watcher.registrations(app.pid) === 2);
    await call(desktop, item, 'Scroll', '0', 'vertical');
    await call(desktop, item, 'Activate', '0', '0');
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    await closeWindow(desktop, id);
    await waitFor('the window to hide', async () => !(await isShown(desktop, app)));
  });

  test('dropped each time it is listed: registered three times, then --minimized and closing minimise', TEST, async (t) => {
    const { watcher, app } = await underWatcher(t, 'flaky', ['--minimized']);
    // Each listing restarts the window's wait for a tray: it is minimised after the last drop.
    await waitFor('the last registration', () => watcher.registrations(app.pid) === 3, LISTING_WAITS_MS + WAIT_MS);
    const [id] = await waitFor('the minimised window', () => desktop.windowsOf(app.pid).then((w) => w.length && w));
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
    await call(desktop, `${ITEM}-${app.pid}-1`, 'Activate', '0', '0');
    await waitFor('the window to show', async () => (await desktop.wmState(id)) === 'Normal');
    await closeWindow(desktop, id);
    await waitFor('the window to minimise', async () => (await desktop.wmState(id)) === 'Iconic');
  });
});
