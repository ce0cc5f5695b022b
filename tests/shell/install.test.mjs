// `cmake --install` into a temporary prefix: exactly the program, its menu entry and its icons;
// the entry is valid, and the desktop starts the installed program from it, with its icon, though
// the prefix is not on the PATH and its name holds what an Exec line must quote.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { Desktop, TITLE, buildDir, waitFor } from './desktop.mjs';

const run = promisify(execFile);
const REPO = join(dirname(fileURLToPath(import.meta.url)), '../..');
const APP_ID = 'com.velmora.tovu-desk';
const ENTRY = `share/applications/${APP_ID}.desktop`;
// Theme size and the icon file it is made from.
const ICONS = [[32, '32x32.png'], [128, '128x128.png'], [256, '128x128@2x.png'], [512, 'icon.png']];
const iconPath = (size) => `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`;

function filesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else found.push(relative(root, path));
    }
  };
  walk(root);
  return found.sort();
}

// Size and the colours of an 8-bit RGBA PNG whose rows carry no filter (as our icons are written).
function pngPixels(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  assert.deepEqual([bytes[24], bytes[25]], [8, 6], '8-bit RGBA');
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    if (bytes.subarray(at + 4, at + 8).toString('latin1') === 'IDAT') {
      chunks.push(bytes.subarray(at + 8, at + 8 + length));
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const colours = new Set();
  for (let row = 0; row < height; row += 1) {
    const start = row * (1 + width * 4);
    assert.equal(raw[start], 0, 'unfiltered rows');
    for (let x = 0; x < width; x += 1) {
      colours.add(raw.subarray(start + 1 + x * 4, start + 5 + x * 4).toString('hex'));
    }
  }
  return { width, height, colours: [...colours] };
}

// The colours of every image in a window's _NET_WM_ICON, as RRGGBBAA.
async function windowIconColours(desktop, id) {
  const text = await desktop.tool('xprop', ['-id', String(id), '-f', '_NET_WM_ICON', '32c', ' = $0+',
    '_NET_WM_ICON']);
  const values = text.slice(text.indexOf('=') + 1).split(',').map(Number);
  const colours = new Set();
  for (let at = 0; at < values.length;) {
    const [width, height] = values.slice(at, at + 2);
    assert.ok(width > 0 && height > 0, text.slice(0, 200));
    for (const argb of values.slice(at + 2, at + 2 + width * height)) {
      colours.add(((argb & 0xffffff) * 256 + (argb >>> 24)).toString(16).padStart(8, '0'));
    }
    at += 2 + width * height;
  }
  return [...colours];
}

// The colour of a window's centre on the screen, as RRGGBB.
async function centreColour(desktop, id) {
  const shot = await desktop.screenshot(id);
  return shot.pixel(shot.width >> 1, shot.height >> 1).map((c) => c.toString(16).padStart(2, '0')).join('');
}

// The keys of the [Desktop Entry] group.
function entryKeys(text) {
  const lines = text.split('\n');
  assert.equal(lines[0], '[Desktop Entry]');
  const keys = {};
  for (const line of lines.slice(1)) {
    if (line.startsWith('[')) break;
    const at = line.indexOf('=');
    if (at > 0) keys[line.slice(0, at)] = line.slice(at + 1);
  }
  return keys;
}

describe('installation', { timeout: 1800000 }, () => {
  let prefix;
  let desktop;
  before(async () => {
    // GLib looks for the program of an Exec line before it expands "%%", so a prefix holding "%"
    // is left out: the quoting of "%" is the launch-at-login entry's tests' concern.
    prefix = realpathSync(mkdtempSync(join(tmpdir(), 'tovu prefix $HOME-')));
    await run('cmake', ['--install', buildDir(), '--prefix', prefix]);
    desktop = await new Desktop().start();
  });
  after(async () => {
    await desktop?.stop();
    if (prefix) rmSync(prefix, { recursive: true, force: true });
  });

  test('the program, the menu entry and the icons, and no test program', () => {
    const expected = ['bin/tovu-desk', ENTRY, ...ICONS.map(([size]) => iconPath(size))].sort();
    assert.deepEqual(filesUnder(prefix), expected);
    assert.ok(statSync(join(prefix, 'bin/tovu-desk')).mode & 0o111, 'the program is executable');
  });

  test('every icon is its size in the theme, one uniform #3B6FD8 square, the file shipped', () => {
    for (const [size, source] of ICONS) {
      const installed = readFileSync(join(prefix, iconPath(size)));
      assert.deepEqual(installed, readFileSync(join(REPO, 'desk/icons', source)), source);
      assert.deepEqual(pngPixels(installed), { width: size, height: size, colours: ['3b6fd8ff'] }, source);
    }
  });

  test('the menu entry names the program, its icon and its title, and passes validation', async () => {
    const text = readFileSync(join(prefix, ENTRY), 'utf8');
    const keys = entryKeys(text);
    assert.equal(keys.Type, 'Application');
    assert.equal(keys.Name, TITLE);
    // The installed program's absolute path, quoted; within the quotes "$" takes a backslash, which
    // the key file writes doubled.
    const quoted = `${prefix}/bin/tovu-desk`.replace(/\$/g, '\\\\$');
    assert.equal(keys.Exec, `"${quoted}"`);
    assert.equal(keys.Icon, APP_ID);
    assert.equal(keys.Terminal, 'false');
    assert.notEqual(keys.NoDisplay, 'true');
    assert.notEqual(keys.Hidden, 'true');
    // Validation fails with a non-zero exit and prints its findings; hints are fine.
    const { stdout } = await run('desktop-file-validate', [join(prefix, ENTRY)]);
    assert.doesNotMatch(stdout, /error|warning/i, stdout);
  });

  test('the desktop starts the installed program from the entry, off the PATH, with its window', { timeout: 300000 }, async (t) => {
    const keys = entryKeys(readFileSync(join(prefix, ENTRY), 'utf8'));
    // GLib launches the entry as a menu does; the program it starts is found by its window.
    const gio = desktop.launch('gio', ['launch', join(prefix, ENTRY)], {
      XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/local/share:/usr/share`,
    });
    assert.equal((await gio.ended()).code, 0, gio.stderr());
    const app = await waitFor('the window', async () => {
      const list = await desktop.windowTool('wmctrl', ['-lp']);
      const line = list.split('\n').map((l) => l.trim().split(/\s+/)).find((f) => f.slice(4).join(' ') === TITLE);
      return line && { id: parseInt(line[0], 16), pid: Number(line[2]) };
    });
    t.after(() => {
      try {
        process.kill(app.pid, 'SIGKILL');
      } catch {}
    });
    const { id } = app;
    assert.equal(readlinkSync(`/proc/${app.pid}/exe`), join(prefix, 'bin/tovu-desk'));
    assert.ok(!desktop.env.PATH.split(':').includes(join(prefix, 'bin')));
    // The task bar ties the window to the entry by its class, which is the entry's own name.
    const wmClass = await desktop.tool('xprop', ['-id', String(id), 'WM_CLASS']);
    assert.ok(wmClass.includes(`"${keys.StartupWMClass}"`), wmClass);
    assert.ok(wmClass.includes(`= "${APP_ID}", "${APP_ID}"`), wmClass);
    // Installed, the icon theme has the icon: the tray item names it for trays that draw by name.
    const item = `org.kde.StatusNotifierItem-${app.pid}-1`;
    await waitFor('the tray item on the bus', () => desktop.hasOwner(item));
    const iconName = await desktop.busCall(item, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierItem', 'IconName');
    assert.equal(iconName.trim(), `(<'${APP_ID}'>,)`);
    // The window and the tray show the application's icon.
    assert.deepEqual(await windowIconColours(desktop, id), ['3b6fd8ff']);
    const tray = await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
    // The tray draws the icon after it takes it in.
    await waitFor('the icon drawn in the tray', async () => (await centreColour(desktop, tray.id)) === '3b6fd8');
  });
});
