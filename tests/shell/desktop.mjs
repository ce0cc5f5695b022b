// A small headless desktop for the shell tests: Xvfb, a window manager, a tray host, a session
// bus with a notification server and a monitor of its Notify calls, temp XDG folders.
// The tray host is trayer (XEmbed only), xfce4-panel (a D-Bus watcher and an XEmbed tray) or none;
// a Wayland compositor can be started beside the X server on the same bus.
// Every process started here runs in a process group of its own and is ended by stop().
// Every wait has a limit and names what it waits for; a window that goes away while a tool reads
// the windows only means that the tool looks again.
import { execFile, spawn } from 'node:child_process';
import {
  copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const TITLE = 'トヴデスク';

// The text of a notification body written as markup.
const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
const unescapeMarkup = (text) => text.replace(/&(?:(lt|gt|amp|quot|apos)|#x([0-9a-fA-F]+)|#([0-9]+));/g,
  (_, name, hex, dec) => (name ? ENTITIES[name] : String.fromCodePoint(hex ? parseInt(hex, 16) : Number(dec))));

export function buildDir() {
  const dir = process.env.TOVU_BUILD;
  if (!dir) throw new Error('TOVU_BUILD must name the build folder');
  return dir;
}

export const productBinary = () => realpathSync(join(buildDir(), 'desk/src/shell/tovu-desk'));
export const testBinary = () => realpathSync(join(buildDir(), 'desk/src/shell/tovu-desk-test'));

// How long a wait for the program or a desktop process may take. Waits poll, so a passing run
// takes no longer for it; it only keeps a busy machine from failing a sound run.
export const WAIT_MS = 30000;
// The program's grace for a tray to come back before it minimises a hidden window.
export const TRAY_WAIT_MS = 5000;

// What this test process waits for now: a desktop stopped meanwhile (by a test that ran into its
// time limit) says so, which the test runner's own message cannot.
const pendingWaits = new Set();

async function tracked(what, body) {
  const wait = { what, since: Date.now() };
  pendingWaits.add(wait);
  try {
    return await body();
  } finally {
    pendingWaits.delete(wait);
  }
}

// The programs launched and not yet stopped, whose last words a timed-out wait shows: the tray
// decisions they trace tell why a window did not do what a test waited for.
const runningPrograms = new Set();
const PROGRAM_TAIL = 3000;

function timedOut(what) {
  const tails = [...runningPrograms].map(({ pid, stderr }) =>
    `\n--- pid ${pid}, the end of its standard error:\n${stderr().slice(-PROGRAM_TAIL).trim() || '(nothing)'}`);
  return new Error(`timed out waiting for ${what}${tails.join('')}`);
}

export function waitFor(what, check, timeoutMs = WAIT_MS, stepMs = 100) {
  return tracked(what, async () => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > end) throw timedOut(what);
      await sleep(stepMs);
    }
  });
}

// A promise that is no poll (a process's exit), within a limit, failing with what it was.
export function within(what, promise, timeoutMs = WAIT_MS) {
  return tracked(what, async () => {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(timedOut(what)), timeoutMs);
    });
    try {
      return await Promise.race([promise, late]);
    } finally {
      clearTimeout(timer);
    }
  });
}

// An X error from a tool that read a window which went away meanwhile: looking again finds the
// windows as they are now.
const VANISHED = /X Error|Bad ?Window|Bad ?Drawable|Bad ?Match/;
const vanished = (error) => VANISHED.test(`${error?.stderr ?? ''}${error?.message ?? ''}`);

async function retryVanished(read, tries = 40) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await read();
    } catch (error) {
      if (attempt >= tries || !vanished(error)) throw error;
      await sleep(50);
    }
  }
}

// Whether a process group still has a live member (its leader may have gone before the rest).
function groupLives(group) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(pgrp) === group && state !== 'Z') return true;
  }
  return false;
}

async function groupGone(group, exited, timeoutMs) {
  const end = Date.now() + timeoutMs;
  const leaderGone = await Promise.race([exited.then(() => true), sleep(timeoutMs).then(() => false)]);
  if (!leaderGone) return false;
  while (groupLives(group)) {
    if (Date.now() > end) return false;
    await sleep(50);
  }
  return true;
}

// Ends a process group (a program's helpers, a panel's plugins) and waits until it is gone.
async function endGroup(child, exited) {
  const group = child.pid;
  if (group === undefined) return;
  const leaderGone = child.exitCode !== null || child.signalCode !== null;
  if (leaderGone && !groupLives(group)) return;
  const signal = (name) => {
    try {
      process.kill(-group, name);
    } catch {}
  };
  signal('SIGTERM');
  if (await groupGone(group, exited, 3000)) return;
  signal('SIGKILL');
  await groupGone(group, exited, 2000);
}

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) resolve(text.slice(0, end).trim());
    });
    stream.on('end', () => reject(new Error('stream ended before a line')));
  });
}

// The end of what a process wrote to its standard error: enough to tell why it failed.
const STDERR_KEPT = 4000;

function describeProcess({ name, child, stderr }) {
  const state = child.exitCode !== null ? `exited with code ${child.exitCode}`
    : child.signalCode !== null ? `ended by ${child.signalCode}` : 'running';
  const text = stderr().trim();
  return `${name} (pid ${child.pid}) ${state}; its standard error: ${text ? `\n${text}` : '(nothing)'}`;
}

// dbus-monitor's text: each message starts with its kind at the start of a line; a message's own
// arguments are indented by three spaces (the parts of an array or a dict deeper, and the bracket
// that closes a top-level array by three), and Notify's are: app name, replaced id, icon, summary,
// body, actions, hints, expiry time. A string may hold line breaks.
const MESSAGE_START = /\n(?=(?:method call|method return|signal|error) time=)/;
const ARGUMENT_START = /\n(?= {3}[^\s\])])/;

export const WATCHER = 'org.kde.StatusNotifierWatcher';
export const APP_COLOUR = [0x3b, 0x6f, 0xd8];

export class Desktop {
  // tray: 'trayer' (the default), 'xfce4-panel' or 'none'.
  constructor({ tray = 'trayer' } = {}) {
    this.root = realpathSync(mkdtempSync(join(tmpdir(), 'tovu-shell-')));
    this.children = [];
    this.monitorText = '';
    this.trayHost = tray;
    this.stopped = false;
  }

  // The end of standard error is kept, unless options.stdio leaves it out of a pipe.
  spawn(command, args, options = {}) {
    if (this.stopped) throw new Error(`the desktop has stopped; ${command} is not started`);
    const stdio = options.stdio ?? ['ignore', 'ignore', 'pipe'];
    const child = spawn(command, args, {
      env: options.env ?? this.env ?? process.env,
      cwd: options.cwd ?? this.root,
      stdio,
      detached: true,
    });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    let stderr = '';
    child.on('error', (error) => { stderr += `${error.message}\n`; });
    if (child.stderr) {
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (chunk) => { stderr = (stderr + chunk).slice(-STDERR_KEPT); });
    }
    const entry = { name: command, child, exited, stderr: () => stderr };
    this.children.push(entry);
    return entry;
  }

  // A desktop that fails to start says what each of its processes did, and ends them: they would
  // keep the test process alive, and the run would hang in place of failing.
  async start() {
    try {
      return await this.startProcesses();
    } catch (error) {
      const processes = this.children.map(describeProcess).join('\n');
      await this.stop();
      throw new Error(`the headless desktop did not start: ${error.message}\n${processes}`, { cause: error });
    }
  }

  // Ends a process this desktop started, with its whole group; safe once it has ended.
  endProcess(entry) {
    return endGroup(entry.child, entry.exited);
  }

  // Waits for what a desktop process provides; fails at once, naming it, if the process ends.
  waitForProcess(entry, what, check) {
    return waitFor(what, async () => {
      const value = await check();
      if (value) return value;
      if (entry.child.exitCode !== null || entry.child.signalCode !== null) {
        throw new Error(`${describeProcess(entry)}\n(while waiting for ${what})`);
      }
      return value;
    });
  }

  // The first line a desktop process writes (its display, its bus address), within the limit.
  firstLineOf(entry, stream, what) {
    return within(what, Promise.race([firstLine(stream), entry.exited.then(() => {
      throw new Error(`${describeProcess(entry)}\n(while waiting for ${what})`);
    })]));
  }

  async startProcesses() {
    const home = join(this.root, 'home');
    const config = join(this.root, 'config');
    const data = join(this.root, 'data');
    for (const dir of [home, config, data, join(this.root, 'cache'), join(this.root, 'runtime')]) {
      mkdirSync(dir, { recursive: true, mode: 0o700 });
    }
    // The folder dialog otherwise opens on "Recent", where a typed folder is not taken.
    mkdirSync(join(config, 'gtk-3.0'), { recursive: true });
    writeFileSync(join(config, 'gtk-3.0/settings.ini'), '[Settings]\ngtk-recent-files-enabled=false\n');

    // -noreset: the X server otherwise resets when its last client leaves (a probe), and a client
    // connecting meanwhile (the window manager) fails and ends.
    const xvfb = this.spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1024x768x24',
      '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    const display = `:${await this.firstLineOf(xvfb, xvfb.child.stdio[3], 'the X display number')}`;

    this.env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: home,
      DISPLAY: display,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: data,
      XDG_CACHE_HOME: join(this.root, 'cache'),
      XDG_RUNTIME_DIR: join(this.root, 'runtime'),
      NO_AT_BRIDGE: '1',
      GTK_USE_PORTAL: '0',
    };
    const bus = this.spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.firstLineOf(bus, bus.child.stdout, 'the session bus address');

    // The display may be named before it takes clients; a window manager started too early ends.
    await this.waitForProcess(xvfb, 'the X display', () => this.tool('xdpyinfo', []).then(() => true, () => false));
    const openbox = this.spawn('openbox', []);
    await this.waitForProcess(openbox, 'the window manager',
      () => this.tool('wmctrl', ['-m']).then(() => true, () => false));
    if (this.trayHost === 'trayer') {
      await this.startTrayer();
    } else if (this.trayHost === 'xfce4-panel') {
      await this.startPanel();
    }

    const dunst = this.spawn('dunst', []);
    await this.waitForProcess(dunst, 'the notification server', async () => {
      const reply = await this.tool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner',
        'string:org.freedesktop.Notifications']).catch(() => '');
      return reply.includes('boolean true');
    });
    const caps = await this.tool('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications',
      '--object-path', '/org/freedesktop/Notifications', '--method',
      'org.freedesktop.Notifications.GetCapabilities']);
    this.bodyMarkup = caps.includes("'body-markup'");
    const monitor = this.spawn('dbus-monitor', ["interface='org.freedesktop.Notifications'"], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    monitor.child.stdout.setEncoding('utf8');
    monitor.child.stdout.on('data', (chunk) => { this.monitorText += chunk; });
    await this.waitForProcess(monitor, 'the bus monitor', () => this.monitorText.includes('NameAcquired'));
    return this;
  }

  // Ends everything the desktop started, the program included; safe to call more than once.
  async stop() {
    if (!this.stopped && pendingWaits.size > 0) {
      const now = Date.now();
      const waits = [...pendingWaits].map((w) => `${w.what} (for ${((now - w.since) / 1000).toFixed(1)} s)`);
      console.error(`the desktop stopped while the test was still waiting for: ${waits.join('; ')}`);
    }
    this.stopped = true;
    for (const entry of [...this.children].reverse()) await endGroup(entry.child, entry.exited);
    rmSync(this.root, { recursive: true, force: true });
  }

  async tool(command, args) {
    if (this.stopped) throw new Error(`the desktop has stopped; ${command} is not run`);
    const { stdout } = await run(command, args, { env: this.env, timeout: 20000 });
    return stdout;
  }

  // A tool that reads windows, run again while a window it read went away meanwhile.
  windowTool(command, args) {
    return retryVanished(() => this.tool(command, args));
  }

  // Starts the program; its web processes share its process group.
  launch(binary, args = [], extraEnv = {}) {
    const entry = this.spawn(binary, args, {
      env: { G_MESSAGES_DEBUG: 'tovu-desk', ...this.env, ...extraEnv },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    entry.child.stderr.setEncoding('utf8');
    entry.child.stderr.on('data', (chunk) => { stderr += chunk; });
    const program = {
      pid: entry.child.pid,
      exited: entry.exited,
      stderr: () => stderr,
      running: () => entry.child.exitCode === null && entry.child.signalCode === null,
      // The exit within a limit: { code, signal }.
      ended: (timeoutMs = WAIT_MS) => within(`${basename(binary)} (pid ${entry.child.pid}) to end`,
        entry.exited, timeoutMs),
      stop: () => endGroup(entry.child, entry.exited),
    };
    runningPrograms.add(program);
    entry.exited.then(() => runningPrograms.delete(program));
    return program;
  }

  // Managed, mapped windows of a process titled トヴデスク (a hidden window is not listed).
  async windowsOf(pid) {
    const list = await this.windowTool('wmctrl', ['-lp']);
    return list.split('\n').map((line) => line.trim().split(/\s+/)).filter((f) => f.length >= 5)
      .filter((f) => Number(f[2]) === pid && f.slice(4).join(' ') === TITLE)
      .map((f) => parseInt(f[0], 16));
  }

  async geometry(id) {
    const text = await this.windowTool('xdotool', ['getwindowgeometry', String(id)]);
    const [, width, height] = text.match(/Geometry: (\d+)x(\d+)/);
    return { width: Number(width), height: Number(height) };
  }

  async activeWindow() {
    return Number((await this.tool('xdotool', ['getactivewindow']).catch(() => '0')).trim());
  }

  // trayer's panel window, or null.
  async panel() {
    const tree = await this.windowTool('xwininfo', ['-root', '-tree']);
    const line = tree.split('\n').find((l) => l.includes('"panel": ("panel" "trayer")'));
    return line ? line.trim().split(/\s+/)[0] : null;
  }

  // The tray icon of a process: a window inside the tray host's panel carrying its pid; its id and centre.
  async trayIconOf(pid) {
    const panel = await this.panel();
    if (!panel) return null;
    // The panel going away meanwhile means no icon yet; an icon going away, another look.
    const tree = await this.windowTool('xwininfo', ['-id', panel, '-tree']).catch(() => '');
    const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "/gm)].map((m) => m[1]);
    for (const id of ids) {
      const prop = await this.tool('xprop', ['-id', id, '_NET_WM_PID']).catch(() => '');
      if (Number(prop.split('=')[1]) !== pid) continue;
      const info = await this.tool('xwininfo', ['-id', id]).catch(() => null);
      if (!info) continue;
      const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
      const [x, y, w, h] = [num('Absolute upper-left X'), num('Absolute upper-left Y'), num('Width'), num('Height')];
      if (w <= 1 || h <= 1) continue;
      return { id, x: x + Math.floor(w / 2), y: y + Math.floor(h / 2) };
    }
    return null;
  }

  // By default in the top right corner; [edge, align] puts it elsewhere (clear of another panel).
  async startTrayer([edge, align] = ['top', 'right']) {
    this.trayerProcess = this.spawn('trayer', ['--edge', edge, '--align', align, '--widthtype', 'pixel', '--width', '96',
      '--height', '32', '--SetDockType', 'true']);
    await this.waitForProcess(this.trayerProcess, 'the tray host', async () => (await this.panel()) !== null);
  }

  async stopTrayer() {
    const trayer = this.trayerProcess;
    this.trayerProcess = null;
    await endGroup(trayer.child, trayer.exited);
    await waitFor('the tray host to go', async () => (await this.panel()) === null);
  }

  // 'Normal', 'Iconic' or 'Withdrawn' as the window manager keeps it; null once it drops the window.
  async wmState(id) {
    const text = await this.tool('xprop', ['-id', String(id), 'WM_STATE']).catch(() => '');
    return text.match(/window state: (\w+)/)?.[1] ?? null;
  }

  // Windows of a process that are on the screen now (its tray icon and open menus included).
  async visibleWindowsOf(pid) {
    const text = await this.search(['--onlyvisible', '--pid', String(pid)]);
    return text.split('\n').filter(Boolean).map(Number).sort();
  }

  // xdotool's search; one that finds nothing ends with 1 and says nothing.
  search(args) {
    return this.windowTool('xdotool', ['search', ...args]).catch((error) => {
      if (error.code === 1 && !error.stderr?.trim()) return '';
      throw error;
    });
  }

  // Windows on the screen now, of any process.
  async visibleWindows() {
    const text = await this.search(['--onlyvisible', '--name', '.*']);
    return text.split('\n').filter(Boolean).map(Number);
  }

  // Does what opens a menu (a click), whichever process shows it (the program, a panel's tray),
  // and answers the menu's window once it is on the screen.
  async openMenu(open) {
    const before = await this.visibleWindows();
    await open();
    return waitFor('the menu', async () => {
      for (const id of await this.visibleWindows()) {
        if (before.includes(id)) continue;
        // A window that went away meanwhile is no menu on the screen.
        const type = await this.tool('xprop', ['-id', String(id), '_NET_WM_WINDOW_TYPE']).catch(() => '');
        if (type.includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')) return id;
      }
      return null;
    });
  }

  // Patches of the application colour in xfce4-panel's plugins (its tray among them; its window
  // buttons, which show a window's icon too, are not a plugin of their own), on the screen.
  async iconsInXfcePanel() {
    const tree = await this.windowTool('xwininfo', ['-root', '-tree']);
    const plugins = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "wrapper-2.0": \("wrapper-2.0" "Wrapper-2.0"\)\s+\d+x\d+\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)$/gm)];
    const icons = [];
    for (const [, id, x, y] of plugins) {
      // Some are not on the screen (a plugin process's hidden leader window): nothing to see there.
      const patches = await this.patchesOf(id, APP_COLOUR).catch(() => []);
      icons.push(...patches.map((p) => ({ ...p, x: p.x + Number(x), y: p.y + Number(y) })));
    }
    return icons;
  }

  // The boxes of every separate patch of one colour in a window, in the window's coordinates.
  async patchesOf(id, [red, green, blue]) {
    const shot = await this.screenshot(id);
    const seen = new Uint8Array(shot.width * shot.height);
    const matches = (x, y) => {
      const [r, g, b] = shot.pixel(x, y);
      return r === red && g === green && b === blue;
    };
    const patches = [];
    for (let y = 0; y < shot.height; y += 1) {
      for (let x = 0; x < shot.width; x += 1) {
        if (seen[y * shot.width + x] || !matches(x, y)) continue;
        const box = { left: x, top: y, right: x, bottom: y };
        const todo = [[x, y]];
        seen[y * shot.width + x] = 1;
        while (todo.length) {
          const [px, py] = todo.pop();
          Object.assign(box, { left: Math.min(box.left, px), right: Math.max(box.right, px),
            top: Math.min(box.top, py), bottom: Math.max(box.bottom, py) });
          for (const [nx, ny] of [[px + 1, py], [px - 1, py], [px, py + 1], [px, py - 1]]) {
            if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
            if (seen[ny * shot.width + nx] || !matches(nx, ny)) continue;
            seen[ny * shot.width + nx] = 1;
            todo.push([nx, ny]);
          }
        }
        patches.push({ ...box, x: Math.round((box.left + box.right) / 2), y: Math.round((box.top + box.bottom) / 2),
          width: box.right - box.left + 1, height: box.bottom - box.top + 1 });
      }
    }
    return patches;
  }

  // The bus itself answers this: a failure is no "no".
  async hasOwner(name) {
    const reply = await this.tool('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus',
      '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name]);
    return reply.includes('true');
  }

  // Calls a D-Bus method; answers gdbus's text of the reply.
  busCall(dest, path, method, ...args) {
    return this.tool('gdbus', ['call', '--session', '--dest', dest, '--object-path', path, '--method', method,
      '--', ...args]);
  }

  // xfce4-panel with its default panels, seeded so that it starts without asking; it owns the
  // StatusNotifierWatcher name once its tray plugin runs.
  async startPanel() {
    const seeded = join(this.env.XDG_CONFIG_HOME, 'xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml');
    if (!existsSync(seeded)) {
      mkdirSync(join(seeded, '..'), { recursive: true });
      copyFileSync('/etc/xdg/xfce4/panel/default.xml', seeded);
    }
    this.panelProcess = this.spawn('xfce4-panel', []);
    await this.waitForProcess(this.panelProcess, 'the StatusNotifierWatcher', () => this.hasOwner(WATCHER));
  }

  async stopPanel() {
    const panel = this.panelProcess;
    this.panelProcess = null;
    await endGroup(panel.child, panel.exited);
    await waitFor('the watcher to go', async () => !(await this.hasOwner(WATCHER)));
  }

  // Items registered with the watcher, as the watcher lists them.
  async registeredItems() {
    const reply = await this.busCall(WATCHER, '/StatusNotifierWatcher', 'org.freedesktop.DBus.Properties.Get',
      WATCHER, 'RegisteredStatusNotifierItems').catch(() => '');
    return [...reply.matchAll(/'([^']*)'/g)].map((m) => m[1]);
  }

  // The D-Bus name of the item that a process registered, or null.
  async itemOf(pid) {
    const name = `org.kde.StatusNotifierItem-${pid}-1`;
    return (await this.registeredItems()).some((item) => item.startsWith(name)) ? name : null;
  }

  // A Wayland compositor without a screen on this desktop's bus; answers its display name.
  async startWeston() {
    const socket = `tovu-wayland-${this.children.length}`;
    this.spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0']);
    await waitFor('the Wayland compositor', () => existsSync(join(this.env.XDG_RUNTIME_DIR, socket)));
    return socket;
  }

  // Starts the program on a new Wayland compositor, without an X display; its standard error
  // logs its Wayland requests, which tell what its windows do.
  async launchOnWayland(binary, args = []) {
    const socket = await this.startWeston();
    return this.launch(binary, args, { DISPLAY: undefined, WAYLAND_DISPLAY: socket, WAYLAND_DEBUG: 'client' });
  }

  // The pixels of a window as X draws it (xwd's dump of a 24-bit true-colour screen).
  async screenshot(id) {
    if (this.stopped) throw new Error('the desktop has stopped; xwd is not run');
    const { stdout } = await run('xwd', ['-silent', '-id', String(id)],
      { env: this.env, timeout: 20000, encoding: 'buffer', maxBuffer: 64 << 20 });
    const field = (index) => stdout.readUInt32BE(index * 4);
    const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
      [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
    if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits a pixel`);
    const start = headerSize + colours * 12;
    const bytes = bitsPerPixel / 8;
    const pixel = (x, y) => {
      const at = start + y * bytesPerLine + x * bytes;
      const value = byteOrder === 0 ? stdout.readUIntLE(at, bytes) : stdout.readUIntBE(at, bytes);
      return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
    };
    return { width, height, pixel };
  }

  // Every Notify call as the bus carried it: { app, summary, body }. The monitor's text arrives in
  // pieces: a call counts once all its arguments have come.
  notifyCalls() {
    const messages = this.monitorText.split(MESSAGE_START);
    if (!this.monitorText.endsWith('\n')) messages.pop();
    const calls = [];
    for (const message of messages) {
      const text = message.replace(/\n$/, '');
      const headerEnd = text.indexOf('\n');
      if (headerEnd < 0 || !text.slice(0, headerEnd).includes('member=Notify')) continue;
      const args = text.slice(headerEnd + 1).split(ARGUMENT_START);
      if (args.length < 8 || !/^ {3}int32 -?\d+$/.test(args[7])) continue;
      const string = (arg) => arg.match(/^ {3}string "([\s\S]*)"$/)?.[1];
      calls.push({ app: string(args[0]), summary: string(args[3]), body: string(args[4]) });
    }
    return calls;
  }

  // The same with each body as the program was given it: a server that reads markup gets it escaped.
  notifications() {
    return this.notifyCalls().map((n) => ({ ...n, body: this.bodyMarkup ? unescapeMarkup(n.body) : n.body }));
  }
}

// A script the test build runs in our page: it talks to the program only through
// window.tovuBridge and reports each result as a notification titled "tovu-test:<name>".
export function pageScript(desktop, name, body) {
  const path = join(desktop.root, `${name}.js`);
  writeFileSync(path, `(async () => {
  const bridge = window.tovuBridge;
  const report = (name, value) =>
    bridge.invoke('notify', {title: 'tovu-test:' + name, body: JSON.stringify(value)});
  const outcome = (promise) => promise.then((value) => ({value}), (error) => ({error}));
  try {
    ${body}
  } catch (error) {
    await report('script-error', String(error));
  }
})();`);
  return path;
}

export async function reported(desktop, name, timeoutMs = WAIT_MS) {
  const found = await waitFor(`report ${name}`, () =>
    desktop.notifications().find((n) => n.summary === `tovu-test:${name}`), timeoutMs);
  return JSON.parse(found.body);
}

export async function mainWindowOf(desktop, app) {
  const [id] = await waitFor('the window', () => desktop.windowsOf(app.pid).then((w) => w.length && w));
  return id;
}

export async function clickTray(desktop, app, button) {
  const icon = await waitFor('the tray icon', () => desktop.trayIconOf(app.pid));
  await desktop.tool('xdotool', ['mousemove', String(icon.x), String(icon.y), 'click', String(button)]);
  return icon;
}

// Opens the menu of the program's XEmbed icon with a right click; answers once it is on the screen.
export function openTrayMenu(desktop, app) {
  return desktop.openMenu(() => clickTray(desktop, app, 3));
}

// Closes the window as a user does and waits until it is hidden in the tray. A program that has
// not yet heard that a tray took its icon (the tray shows it a moment before) minimises it in
// place: as a user would, the test shows it again and closes it once more.
export async function closeToTray(desktop, app, id) {
  const close = () => desktop.tool('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
  await close();
  await waitFor('the window to hide', async () => {
    if ((await desktop.windowsOf(app.pid)).length === 0) return true;
    if ((await desktop.wmState(id)) === 'Iconic') {
      await desktop.tool('xdotool', ['windowactivate', '--sync', String(id)]);
      await close();
    }
    return false;
  });
}

// Opens the tray menu with a right click and chooses "終了", the second item; answers the exit.
export async function quitFromTray(desktop, app) {
  await openTrayMenu(desktop, app);
  await desktop.tool('xdotool', ['key', 'Down', 'Down', 'Return']);
  return app.ended();
}
