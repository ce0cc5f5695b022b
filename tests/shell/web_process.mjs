// What the program's web process holds, read from /proc: its open files and its memory.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

import { waitFor } from './desktop.mjs';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

// Every process below `pid` (its children, their children, …).
export function descendantsOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) parents.set(Number(entry), parentOf(entry));
  }
  const found = [];
  const todo = [pid];
  while (todo.length) {
    const parent = todo.pop();
    for (const [child, of] of parents) {
      if (of === parent && !found.includes(child)) {
        found.push(child);
        todo.push(child);
      }
    }
  }
  return found;
}

// The WebKitWebProcess that the program started, or null while there is none.
export function webProcessOf(pid) {
  for (const child of descendantsOf(pid)) {
    try {
      if (readFileSync(`/proc/${child}/cmdline`, 'utf8').split('\0')[0].endsWith('WebKitWebProcess')) return child;
    } catch {}
  }
  return null;
}

// { files, rssMiB, anonMiB, memfds }: open files, resident and anonymous resident memory, and
// the shared-memory files among the open ones.
export function figuresOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (field) => Number(status.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  const fds = readdirSync(`/proc/${pid}/fd`);
  let memfds = 0;
  for (const fd of fds) {
    try {
      if (readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('/memfd:')) memfds += 1;
    } catch {}
  }
  return { files: fds.length, rssMiB: kib('VmRSS') / 1024, anonMiB: kib('RssAnon') / 1024, memfds };
}


// Kills the program's web process as the out-of-memory killer does; answers its pid.
export async function killWebProcess(app) {
  const web = await waitFor('the web process', () => webProcessOf(app.pid));
  process.kill(web, 'SIGKILL');
  return web;
}
