// Tray hosts of the tests' own on a Desktop: a StatusNotifierWatcher that lists the items it is
// given or drops them (sni_watcher.py), a count of the registrations any watcher gets, and an XEmbed
// tray that claims the screen and never docks an icon (silent_tray.py).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { WATCHER, waitFor } from './desktop.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SCRIPT = join(here, 'sni_watcher.py');
const SILENT_TRAY = join(here, 'silent_tray.py');
const itemName = (pid) => `org.kde.StatusNotifierItem-${pid}-1`;

function linesOf(stream) {
  const seen = { text: '' };
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => { seen.text += chunk; });
  return seen;
}

// mode: 'never' lists no item until told, 'silent' never answers a registration nor lists until
// told, 'list' lists each, 'flaky' lists each and drops it again at once.
export async function startTestWatcher(desktop, mode) {
  const { child, exited } = desktop.spawn('/usr/bin/python3', [SCRIPT, mode], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const out = linesOf(child.stdout);
  await waitFor('the test watcher', () => out.text.includes('ready\n'));
  const command = async (line, done, what) => {
    const before = out.text.split(`${done}\n`).length;
    child.stdin.write(`${line}\n`);
    await waitFor(what, () => out.text.split(`${done}\n`).length > before);
  };
  return {
    // Registrations of a process's item that reached this watcher.
    registrations: (pid) => out.text.split('\n').filter((line) => line === `register ${itemName(pid)}`).length,
    // Unregisters every item, as a host does that lets go of them.
    drop: () => command('drop', 'dropped', 'the watcher to drop its items'),
    // Lists the items registered so far, announced or 'quietly' (only the property's change).
    list: (how = 'announced') => command(how === 'quietly' ? 'list quietly' : 'list', 'listed',
      'the watcher to list its items'),
    async stop() {
      process.kill(-child.pid, 'SIGTERM');
      await exited;
      await waitFor('the watcher to go', async () => !(await desktop.hasOwner(WATCHER)));
    },
  };
}

// Counts, from now on, the RegisterStatusNotifierItem calls of a process's item on the bus.
export async function monitorRegistrations(desktop) {
  const { child } = desktop.spawn('dbus-monitor',
    [`type='method_call',interface='${WATCHER}',member='RegisterStatusNotifierItem'`],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const out = linesOf(child.stdout);
  await waitFor('the registration monitor', () => out.text.includes('NameAcquired'));
  return (pid) => out.text.split(/\n(?=\S)/)
    .filter((block) => block.includes('member=RegisterStatusNotifierItem') && block.includes(`"${itemName(pid)}"`))
    .length;
}

// Owns the XEmbed tray selection until stopped, docking nothing.
export async function startSilentTray(desktop) {
  const entry = desktop.spawn('/usr/bin/python3', [SILENT_TRAY], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = linesOf(entry.child.stdout);
  await desktop.waitForProcess(entry, 'the silent tray', () => out.text.includes('ready\n'));
  return {
    // Whether an icon of a process has asked it to be docked.
    async asked(pid) {
      for (const id of new Set([...out.text.matchAll(/^dock (\d+)$/gm)].map((m) => m[1]))) {
        const prop = await desktop.tool('xprop', ['-id', id, '_NET_WM_PID']).catch(() => '');
        if (Number(prop.split('=')[1]) === pid) return true;
      }
      return false;
    },
    stop: () => desktop.endProcess(entry),
  };
}
