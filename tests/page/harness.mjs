// Shared helpers for page tests: Debian's Chromium, the page served as the shell serves it (one
// fixed origin, so local storage behaves), the command bridge wired to the real dispatcher through
// the test driver, and temporary request folders.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(here, '../..');
export const PAGE_FILE = path.join(REPO, 'src/index.html');
export const ORIGIN = 'https://tovu.test';
export const PAGE_URL = ORIGIN + '/index.html';

// Every context is a browser window of its own: without its address bar's pop-ups and a spare
// renderer kept warm, a context costs about a third of the processor time.
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup,SpareRendererForSitePerProcess',
];

// The time limit of one page test: each takes a few seconds on a quiet machine, many times that on
// a busy one; past it the test fails and its file goes on.
export const PAGE_TEST = { timeout: 180_000 };
const PAGE_WAIT_MS = 90_000;

// One browser per test file; every page gets a context of its own (fresh storage).
export async function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

export function driverPath() {
  const build = process.env.TOVU_BUILD || path.join(REPO, 'build');
  return path.join(build, 'desk/tests/dispatch-driver');
}

export function driverAvailable() {
  return fs.existsSync(driverPath());
}

// The test driver: one JSON request a line in, one answer a line out, through the real dispatcher.
// Notifications handed to it are collected in `notifications` as { title, body }. `args` are the
// driver's command-line options (for example ['--pick', folder]); `__set_pick` changes them later.
export class Driver {
  constructor(args = [], exe = driverPath()) {
    this.proc = spawn(exe, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    this.nextId = 1;
    this.pending = new Map();
    this.notifications = [];
    this.lines = createInterface({ input: this.proc.stdout });
    this.lines.on('line', line => {
      if (!line.trim()) return;
      const msg = JSON.parse(line);
      if (msg.notify) {
        this.notifications.push(msg.notify);
        return;
      }
      const waiter = this.pending.get(msg.id);
      if (!waiter) return;
      this.pending.delete(msg.id);
      waiter(msg);
    });
    this.proc.on('exit', () => {
      for (const waiter of this.pending.values()) waiter({ error: 'driver exited' });
      this.pending.clear();
    });
  }

  // Resolves with the whole answer line: { id, ok } or { id, error }.
  send(cmd, args) {
    const id = this.nextId++;
    return new Promise(resolve => {
      this.pending.set(id, resolve);
      this.proc.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
    });
  }

  async call(cmd, args) {
    const answer = await this.send(cmd, args);
    if ('error' in answer) throw new Error(answer.error);
    return answer.ok;
  }

  close() {
    this.proc.stdin.end();
    if (this.proc.exitCode === null) this.proc.kill();
  }
}

// Bridge handlers receive (cmd, args) and return { ok } or { error }; openPage records every call
// the page made, in order, in `calls`.
export function driverBridge(driver) {
  return async (cmd, args) => {
    const answer = await driver.send(cmd, args);
    return 'error' in answer ? { error: answer.error } : { ok: answer.ok };
  };
}

// Opens the page. Options:
//   bridge: a handler (cmd, args) => { ok } | { error } (or a promise of it); none = outside the shell
//   storage: local storage entries set before the page loads, raw texts by key
//   time: install a controllable clock paused at this instant (Date or ISO text)
//   colorScheme, timezoneId, viewport
export async function openPage(browser, opts = {}) {
  const {
    bridge = null, storage = {}, time = null, colorScheme = 'light', timezoneId = 'UTC',
    viewport = { width: 320, height: 480 },
  } = opts;
  const context = await browser.newContext({ colorScheme, timezoneId, viewport, locale: 'ja-JP' });
  // A wait in a page takes many times its quiet length on a busy machine; the test's own limit
  // stays the bound on the whole test.
  context.setDefaultTimeout(PAGE_WAIT_MS);
  const html = fs.readFileSync(PAGE_FILE);
  await context.route(ORIGIN + '/**', route => {
    const url = new URL(route.request().url());
    if (url.pathname === '/index.html') {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    }
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: '<!doctype html><title>blank</title>' });
  });
  const page = await context.newPage();
  const calls = [];
  if (bridge) {
    await page.exposeFunction('__tovuInvoke', async (cmd, args) => {
      calls.push({ cmd, args });
      return bridge(cmd, args);
    });
    await page.addInitScript(() => {
      window.tovuBridge = {
        invoke: (cmd, args) => window.__tovuInvoke(cmd, args)
          .then(answer => ('error' in answer ? Promise.reject(answer.error) : answer.ok)),
      };
    });
  } else {
    // Outside the shell nothing may call a command; record any attempt all the same.
    await page.exposeFunction('__tovuInvoke', (cmd, args) => { calls.push({ cmd, args }); return { error: 'no shell' }; });
  }
  if (Object.keys(storage).length) await seedStorage(page, storage);
  if (time !== null) {
    // Installed early, then paused exactly at `time`: the installed clock runs meanwhile, so the
    // margin must outlast a slow machine's round trips (no page runs yet to see the jump).
    const at = new Date(time).getTime();
    await page.clock.install({ time: at - 60_000 });
    await page.clock.pauseAt(at);
  }
  await page.goto(PAGE_URL);
  return { page, context, calls };
}

async function seedStorage(page, storage) {
  await page.goto(ORIGIN + '/blank.html');
  await page.evaluate(list => {
    localStorage.clear();
    for (const [k, v] of list) localStorage.setItem(k, v);
  }, Object.entries(storage));
}

// Loads the page again in the same tab on fresh storage: cheaper than a new page.
export async function reopen(page, storage = {}) {
  await seedStorage(page, storage);
  await page.goto(PAGE_URL);
}

// Waits until every pending command answer and the drawing that follows have settled.
export async function settle(page) {
  await page.evaluate(() => new Promise(resolve => setTimeout(resolve, 0)));
}

// Texts of the cards' titles in one list ('open' or 'done').
export function titles(page, list) {
  return page.$$eval('#' + list + ' .task .title', els => els.map(e => e.textContent));
}

// ── Request folders on disk ──

const tempDirs = [];
process.on('exit', () => {
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
});

// A temporary folder, removed when the test process ends.
export function tempDir(prefix = 'tovu-page-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

const quote = v => '"' + String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';

// Writes one request file in the store's format into <root>/<folder>/<name>.
export function writeTask(root, folder, name, fields) {
  const t = { from: '', to: '', title: '', due: '', ref: '', status: 'open', created: '', body: '', ...fields };
  const dir = path.join(root, folder);
  fs.mkdirSync(dir, { recursive: true });
  const text = '---\n'
    + ['from', 'to', 'title', 'due', 'ref', 'status', 'created']
      .map(k => `${k}: ${k === 'status' ? t[k] : quote(t[k])}`).join('\n')
    + '\n---\n\n' + t.body + '\n';
  fs.writeFileSync(path.join(dir, name), text);
  return folder + '/' + name;
}

export function rootsStorage(list) {
  return { 'tovu.roots': JSON.stringify(list.map(p => ({ name: path.basename(p), path: p }))) };
}

// The page inside the shell: a fresh driver answers its commands. `roots` are folder paths
// registered before the page loads (display name = last path piece); `me` is the user's name.
// Close with closeShell.
export async function openShellPage(browser, { roots = [], me = '', storage = {}, driverArgs = [], ...rest } = {}) {
  const driver = new Driver(driverArgs);
  const seeded = { ...rootsStorage(roots), ...(me ? { 'tovu.me': JSON.stringify(me) } : {}), ...storage };
  const opened = await openPage(browser, { ...rest, storage: seeded, bridge: driverBridge(driver) });
  return { ...opened, driver };
}

export async function closeShell(shell) {
  await shell.context.close();
  shell.driver.close();
}

// Returns once the driver has handled every command that the page has handed over so far.
export async function flushDriver(shell) {
  await shell.driver.send('list_tasks', { root: path.join(os.tmpdir(), 'tovu-no-such-folder') });
}
