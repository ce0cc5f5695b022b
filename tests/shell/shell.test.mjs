// The real program under Xvfb: window, tray, close-to-tray, --minimized, launch at login, the
// command bridge on a real folder, notifications, the folder dialog, links, local storage.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  Desktop, TITLE, closeToTray, mainWindowOf, openTrayMenu, pageScript, productBinary, quitFromTray, reported, testBinary,
  waitFor,
} from './desktop.mjs';

// Each test takes 2 to 10 s on a quiet machine.
const TEST = { timeout: 300000 };

async function isShown(desktop, app) {
  return (await desktop.windowsOf(app.pid)).length > 0;
}

describe('the desktop shell', { timeout: 1800000 }, () => {
  let desktop;
  before(async () => { desktop = await new Desktop().start(); });
  after(async () => { await desktop?.stop(); });

  test('no display: the message names the displays tried, exit code 101', TEST, async () => {
    // The X display given where only Wayland is asked for is a working one: it must not be named.
    const cases = [
      [{}, 'no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)'],
      [{ GDK_BACKEND: 'wayland', DISPLAY: desktop.env.DISPLAY }, 'cannot open Wayland display wayland-0'],
      [{ DISPLAY: '', WAYLAND_DISPLAY: 'wayland-9' }, 'cannot open Wayland display wayland-9'],
      [{ DISPLAY: ':97', WAYLAND_DISPLAY: 'wayland-9' }, 'cannot open Wayland display wayland-9 or X11 display :97'],
      [{ GDK_BACKEND: 'x11,wayland', DISPLAY: ':97', WAYLAND_DISPLAY: 'wayland-9' },
        'cannot open X11 display :97 or Wayland display wayland-9'],
      [{ GDK_BACKEND: 'x11', WAYLAND_DISPLAY: 'wayland-9' },
        'no display to open (GDK_BACKEND is x11 and DISPLAY is not set)'],
    ];
    for (const [vars, description] of cases) {
      const env = { ...process.env, XDG_RUNTIME_DIR: desktop.env.XDG_RUNTIME_DIR, ...vars };
      for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'GDK_BACKEND']) if (!(name in vars)) delete env[name];
      const child = spawn(productBinary(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      const code = await new Promise((resolve) => child.on('exit', resolve));
      assert.equal(code, 101, JSON.stringify(vars));
      assert.equal(stderr, `error while running ${TITLE}: ${description}\n`, JSON.stringify(vars));
    }
  });

  test('window, close to tray, tray clicks, launch at login, "終了"', TEST, async (t) => {
    // A user who turned the entry off finds it rewritten and enabled after the next start.
    const entryPath = join(desktop.env.XDG_CONFIG_HOME, 'autostart/com.velmora.tovu-desk.desktop');
    mkdirSync(join(desktop.env.XDG_CONFIG_HOME, 'autostart'), { recursive: true });
    writeFileSync(entryPath, '[Desktop Entry]\nType=Application\nExec=elsewhere\nHidden=true\n');

    const app = desktop.launch(productBinary());
    t.after(() => app.stop());
    const id = await mainWindowOf(desktop, app);
    assert.deepEqual(await desktop.geometry(id), { width: 320, height: 480 });
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);

    const entry = readFileSync(entryPath, 'utf8');
    assert.match(entry, /^\[Desktop Entry\]\n/);
    assert.ok(entry.split('\n').includes(`Exec="${productBinary()}" "--minimized"`), entry);
    assert.ok(entry.split('\n').includes('Hidden=false'), entry);
    assert.ok(entry.split('\n').includes('X-GNOME-Autostart-enabled=true'), entry);

    // Closing only hides; the process lives on.
    await closeToTray(desktop, app, id);
    await sleep(300);
    assert.ok(app.running());

    // The right button opens the menu on its release, not on its press, and shows nothing;
    // Escape closes the menu.
    const icon = await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    const withoutMenu = await desktop.visibleWindowsOf(app.pid);
    await desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'mousedown', '3']);
    await sleep(500);
    assert.deepEqual(await desktop.visibleWindowsOf(app.pid), withoutMenu, 'no menu on the press');
    await desktop.tool('xdotool', ['mouseup', '3']);
    await waitFor('the menu', async () => (await desktop.visibleWindowsOf(app.pid)).length > withoutMenu.length);
    assert.equal(await isShown(desktop, app), false);
    await desktop.tool('xdotool', ['key', 'Escape']);
    await waitFor('the menu to close', async () =>
      (await desktop.visibleWindowsOf(app.pid)).length === withoutMenu.length);

    // The left button shows the window on its release, not on its press.
    await desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'mousedown', '1']);
    await sleep(500);
    assert.equal(await isShown(desktop, app), false);
    await desktop.tool('xdotool', ['mouseup', '1']);
    const [shown] = await waitFor('the window to show', () => desktop.windowsOf(app.pid).then((w) => w.length && w));
    assert.equal(shown, id, 'the same window comes back');
    await waitFor('focus on the window', async () => (await desktop.activeWindow()) === id);

    const { code } = await quitFromTray(desktop, app);
    assert.equal(code, 0);
  });

  test('--minimized anywhere on the command line hides the window; look-alikes do not', TEST, async (t) => {
    const hidden = desktop.launch(productBinary(), ['first', '--minimized', 'last']);
    t.after(() => hidden.stop());
    await waitFor('the tray icon', () => desktop.trayIconOf(hidden.pid));
    await sleep(1000);
    assert.equal(await isShown(desktop, hidden), false);
    // The menu's first item, "表示", shows it.
    await openTrayMenu(desktop, hidden);
    await desktop.tool('xdotool', ['key', 'Down', 'Return']);
    await mainWindowOf(desktop, hidden);
    assert.equal((await quitFromTray(desktop, hidden)).code, 0);

    const shown = desktop.launch(productBinary(), ['--Minimized', '-minimized', '--minimized=1']);
    t.after(() => shown.stop());
    await mainWindowOf(desktop, shown);
  });

  test('page calls reach the store on a real folder; refused and bad calls get their texts', TEST, async (t) => {
    const root = join(desktop.root, 'team folder');
    mkdirSync(root);
    const script = pageScript(desktop, 'bridge', `
      const task = {from: '佐藤', to: '鈴木', title: '見積もりの確認', due: '2026-12-24', ref: '', body: '急ぎ'};
      await report('create', await outcome(bridge.invoke('create_task', {root: ${JSON.stringify(root)}, task})));
      await report('list', await outcome(bridge.invoke('list_tasks', {root: ${JSON.stringify(root)}})));
      await report('missing', await outcome(bridge.invoke('list_tasks', {})));
      await report('unknown', await outcome(bridge.invoke('List_Tasks', {root: ${JSON.stringify(root)}})));
      await report('facility', await outcome(bridge.invoke('window.close', {})));
      await report('granted', await outcome(bridge.invoke('window.is_visible', {})));
      await report('notify', await outcome(bridge.invoke('notify', {title: '新しい依頼が届きました', body: '見積もりの確認'})));
      await report('bridge', {type: typeof bridge, writable: Object.getOwnPropertyDescriptor(window, 'tovuBridge').writable});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());

    const created = await reported(desktop, 'create');
    assert.equal(created.value.title, '見積もりの確認');
    assert.match(created.value.file, /^inbox\/task_\d{14}_.*\.md$/);
    const onDisk = readdirSync(join(root, 'inbox'));
    assert.deepEqual(onDisk, [created.value.file.slice('inbox/'.length)]);
    assert.match(readFileSync(join(root, created.value.file), 'utf8'), /見積もりの確認/);

    const listed = await reported(desktop, 'list');
    assert.deepEqual(listed.value, [created.value]);
    assert.deepEqual(await reported(desktop, 'missing'), {
      error: 'invalid args `root` for command `list_tasks`: command list_tasks missing required key root',
    });
    // A name outside the facility commands passes the access check and is not found; a refused
    // facility command stops at the check; a granted one passes it and finds nothing to answer it.
    assert.deepEqual(await reported(desktop, 'unknown'), { error: 'Command List_Tasks not found' });
    assert.deepEqual(await reported(desktop, 'facility'), { error: 'Command window.close not allowed by ACL' });
    assert.deepEqual(await reported(desktop, 'granted'), { error: 'Command window.is_visible not found' });
    assert.deepEqual(await reported(desktop, 'notify'), { value: null });
    assert.deepEqual(await reported(desktop, 'bridge'), { type: 'object', writable: false });

    const shown = desktop.notifications().find((n) => n.summary === '新しい依頼が届きました');
    assert.deepEqual(shown, { app: TITLE, summary: '新しい依頼が届きました', body: '見積もりの確認' });
  });

  test('folder dialog: the window answers while it is open; a chosen folder, then cancel', TEST, async (t) => {
    const chosen = join(desktop.root, 'chosen folder');
    mkdirSync(chosen);
    const script = pageScript(desktop, 'pick', `
      const first = outcome(bridge.invoke('pick_folder'));
      await report('during', await outcome(bridge.invoke('read_members', {root: ${JSON.stringify(chosen)}})));
      await report('picked', await first);
      await report('cancelled', await outcome(bridge.invoke('pick_folder')));
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const main = await mainWindowOf(desktop, app);
    assert.deepEqual(await reported(desktop, 'during'), { value: [] });

    const dialogOpen = async () => (await desktop.windowsOf(app.pid)).find((w) => w !== main);
    const dialog = await waitFor('the folder dialog', dialogOpen);
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(dialog)]);
    await desktop.tool('xdotool', ['key', 'ctrl+l']);
    await desktop.tool('xdotool', ['type', '--delay', '20', chosen]);
    await sleep(500);
    await desktop.tool('xdotool', ['key', 'Return']);
    assert.deepEqual(await reported(desktop, 'picked'), { value: chosen });

    const second = await waitFor('the second dialog', dialogOpen);
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(second)]);
    await desktop.tool('xdotool', ['key', 'Escape']);
    assert.deepEqual(await reported(desktop, 'cancelled'), { value: null });
  });

  test('links asking for a new window open in the browser only for http, https and mailto', TEST, async (t) => {
    // A stand-in browser that records what it is asked to open.
    const opened = join(desktop.root, 'opened.txt');
    const browser = join(desktop.root, 'browser.sh');
    writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
    const apps = join(desktop.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    const schemes = ['http', 'https', 'mailto', 'ftp', 'tovu-other'];
    writeFileSync(join(apps, 'test-browser.desktop'), `[Desktop Entry]\nType=Application\nName=Test browser\n` +
      `Exec=${browser} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}\n`);
    writeFileSync(join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'), `[Default Applications]\n` +
      schemes.map((s) => `x-scheme-handler/${s}=test-browser.desktop\n`).join(''));

    // Links need a real click: the page offers them as bands across the window, and says when
    // it is laid out, when the pointer reaches it and which band each click met.
    const targets = ['ftp://example.test/file', 'tovu-other:thing', 'https://example.test/page',
      'mailto:someone@example.test', 'http://example.test/plain'];
    const script = pageScript(desktop, 'links', `
      const band = (element, index) => {
        element.style.cssText = 'position:fixed;left:0;right:0;height:70px;z-index:2147483647;' +
          'background:#eee;top:' + (index * 75) + 'px';
        element.addEventListener('click', () => report('clicked-' + index, true));
        document.documentElement.appendChild(element);
      };
      ${JSON.stringify(targets)}.forEach((href, index) => {
        const link = document.createElement('a');
        link.href = href;
        link.target = '_blank';
        link.textContent = href;
        band(link, index);
      });
      const button = document.createElement('div');
      button.textContent = 'open';
      button.onclick = () => {
        window.open('https://example.test/opened');
        location.href = 'https://example.test/away';
        setTimeout(() => report('stayed', location.href), 1500);
      };
      band(button, ${targets.length});
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      document.addEventListener('mousemove', () => report('pointer', true), {once: true});
      await report('links-ready', true);
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const id = await mainWindowOf(desktop, app);
    await reported(desktop, 'links-ready');
    // The window takes input once the page sees the pointer move over it.
    const seen = (name) => desktop.notifications().some((n) => n.summary === `tovu-test:${name}`);
    let moves = 0;
    await waitFor('the page to see the pointer', async () => {
      moves += 1;
      await desktop.tool('xdotool', ['mousemove', '--window', String(id), String(150 + (moves % 2)), '300']);
      return seen('pointer');
    }, undefined, 300);
    for (let band = 0; band <= targets.length; band += 1) {
      await desktop.tool('xdotool', ['mousemove', '--window', String(id), '160', String(band * 75 + 35), 'click', '1']);
      await reported(desktop, `clicked-${band}`);
    }
    assert.equal(await reported(desktop, 'stayed'), 'tovu://localhost/index.html');
    const expected = ['http://example.test/plain', 'https://example.test/opened', 'https://example.test/page',
      'mailto:someone@example.test'];
    const lines = () => (existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n').sort() : []);
    await waitFor('the browser', () => lines().length >= expected.length);
    // Nothing more comes: the refused ones were clicked first.
    await sleep(500);
    assert.deepEqual(lines(), expected);
  });

  test('the page is served byte for byte under our own origin, and nothing else is', TEST, async (t) => {
    const script = pageScript(desktop, 'served', `
      const bytes = await (await fetch(location.href)).arrayBuffer();
      const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
        .map((b) => b.toString(16).padStart(2, '0')).join('');
      const other = await fetch('other.html').then((r) => r.status, (e) => 'failed');
      await report('served', {href: location.href, size: bytes.byteLength, digest, other});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const page = readFileSync(new URL('../../src/index.html', import.meta.url));
    assert.deepEqual(await reported(desktop, 'served'), {
      href: 'tovu://localhost/index.html',
      size: page.length,
      digest: createHash('sha256').update(page).digest('hex'),
      other: 'failed',
    });
  });

  test('keyboard and wheel zoom are off', TEST, async (t) => {
    const script = pageScript(desktop, 'zoom', `
      const size = () => innerWidth + 'x' + devicePixelRatio;
      // The test presses "x" after its zoom keys and wheel turns.
      window.addEventListener('keyup', (event) => {
        if (event.key === 'x') setTimeout(() => report('zoom-after', size()), 300);
      });
      await report('zoom-before', size());
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    const id = await mainWindowOf(desktop, app);
    assert.equal(await reported(desktop, 'zoom-before'), '320x1');
    await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
    await desktop.tool('xdotool', ['key', 'ctrl+plus', 'ctrl+equal', 'ctrl+KP_Add', 'ctrl+minus']);
    await desktop.tool('xdotool', ['mousemove', '--window', String(id), '100', '100']);
    await desktop.tool('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '5', 'click', '4', 'keyup', 'ctrl']);
    await desktop.tool('xdotool', ['key', 'x']);
    assert.equal(await reported(desktop, 'zoom-after'), '320x1');
  });

  test('local storage written in one run is there in the next', TEST, async (t) => {
    const script = pageScript(desktop, 'storage', `
      const before = localStorage.getItem('tovu.shellTest');
      localStorage.setItem('tovu.shellTest', 'kept');
      await report('storage-' + (before === null ? 'first' : 'second'), before);
    `);
    const first = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => first.stop());
    assert.equal(await reported(desktop, 'storage-first'), null);
    await sleep(1000);
    assert.equal((await quitFromTray(desktop, first)).code, 0);

    const second = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => second.stop());
    assert.equal(await reported(desktop, 'storage-second'), 'kept');
  });
});
