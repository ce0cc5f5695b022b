// Helpers for the form and settings tests: request folders with member lists in temporary
// directories, status-line waits, stored settings and the commands the page sent.
import fs from 'node:fs';
import path from 'node:path';
import { tempDir } from './harness.mjs';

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
