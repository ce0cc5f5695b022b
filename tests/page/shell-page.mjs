// Pages inside the shell for the form and settings tests: the bridge answers through a fresh
// dispatcher driver, and request folders with member lists are made in temporary directories.
import fs from 'node:fs';
import path from 'node:path';
import { openPage, Driver, driverBridge, tempDir } from './harness.mjs';

// storage: raw texts by key; roots: folder paths registered before load; me: the user's name;
// pick: what the folder dialog answers. Further options go to openPage (time, colorScheme, ...).
export async function openShell(browser, { storage = {}, roots = null, me = null, pick = null, ...rest } = {}) {
  const driver = new Driver();
  if (pick) await driver.call('__set_pick', { path: pick });
  const seeded = { ...storage };
  if (roots) seeded['tovu.roots'] = JSON.stringify(roots.map(p => ({ name: path.basename(p), path: p })));
  if (me !== null) seeded['tovu.me'] = JSON.stringify(me);
  const opened = await openPage(browser, { ...rest, storage: seeded, bridge: driverBridge(driver) });
  const close = async () => {
    await opened.context.close();
    driver.close();
  };
  return { ...opened, driver, close };
}

// A fresh folder named `name` (its display name) holding members.json with `members`, if given.
export function makeRoot(name, members = null) {
  const dir = path.join(tempDir(), name);
  fs.mkdirSync(dir);
  if (members) writeMembers(dir, members);
  return dir;
}

export function writeMembers(root, members) {
  fs.writeFileSync(path.join(root, 'members.json'), JSON.stringify(members));
}

export function readMembers(root) {
  return JSON.parse(fs.readFileSync(path.join(root, 'members.json'), 'utf8'));
}

export const member = (name, yomi = '', icon = '') => ({ name, yomi, icon });

export function waitStatus(page, text) {
  return page.waitForFunction(t => document.getElementById('status').textContent === t, text);
}

export const storageOf = page => page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));

export const commands = (calls, cmd) => calls.filter(c => c.cmd === cmd);
