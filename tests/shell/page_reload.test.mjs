// The page loaded again within one run of the program, after its web process ended: it goes on
// from what the page before it had seen, so that requests that came meanwhile are announced once and
// nothing seen is announced again, while a fresh start of the program begins silent. A load that
// comes up without its storage, or never comes up, is loaded again and overwrites no setting.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Driver } from '../page/harness.mjs';
import {
  Desktop, clickTray, mainWindowOf, pageScript, quitFromTray, reported, testBinary, waitFor,
} from './desktop.mjs';
import { ME, NEW, OTHER, forMe, notified } from './team_folder.mjs';
import { killWebProcess } from './web_process.mjs';

const TEST = { timeout: 300000 };

// A title that a script's string literal must escape: quotes, a backslash, a line separator.
const AWKWARD = '"引用" と \\ と\u2028改行';

// How many times the request titled `title` was announced as new.
const announced = (desktop, title) => desktop.notifications()
  .filter((n) => n.summary === NEW && n.body === `${OTHER} から：${title}`).length;

// The program on a folder `name` that a first run registered with the user's name and quit: its
// data of its own, its page reporting each load as `name` (what it read, whether the welcome sheet
// shows) once it has drawn a request. `early`, when given, runs before the page's own script.
async function seededProgram(t, desktop, name, early) {
  const root = join(desktop.root, name);
  mkdirSync(root);
  const data = join(desktop.root, `data-${name}`);
  const seed = pageScript(desktop, `seed-${name}`, `
    localStorage.setItem('tovu.roots', JSON.stringify([{name: 'team', path: ${JSON.stringify(root)}}]));
    localStorage.setItem('tovu.me', JSON.stringify(${JSON.stringify(ME)}));
    await report('seeded-${name}', true);
  `);
  const first = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: seed, XDG_DATA_HOME: data });
  try {
    await mainWindowOf(desktop, first);
    await reported(desktop, `seeded-${name}`);
    // Local storage reaches its file a moment after the write.
    await sleep(1000);
    assert.equal((await quitFromTray(desktop, first)).code, 0);
  } finally {
    await first.stop();
  }
  // The first load arms a failure of the early script for the load after it.
  const page = pageScript(desktop, name, `
    if (!sessionStorage.getItem('tovu-test-fail')) sessionStorage.setItem('tovu-test-fail', 'armed');
    while (!document.querySelector('.task')) await new Promise((resolve) => setTimeout(resolve, 50));
    await report(${JSON.stringify(name)}, {me: localStorage.getItem('tovu.me'),
      welcome: !document.getElementById('welcome').hidden});
  `);
  const launch = () => {
    const env = { TOVU_TEST_SCRIPT: page, XDG_DATA_HOME: data };
    if (early) env.TOVU_TEST_EARLY_SCRIPT = pageScript(desktop, `early-${name}`, early);
    const app = desktop.launch(testBinary(), [], env);
    t.after(() => app.stop());
    return app;
  };
  const loads = () => desktop.notifications().filter((n) => n.summary === `tovu-test:${name}`)
    .map((n) => JSON.parse(n.body));
  const loaded = (count) => waitFor(`load ${count} of the page`, () => loads().length >= count);
  return { root, launch, loads, loaded };
}

describe('the page loaded again within a run', { timeout: 1800000 }, () => {
  // One desktop for the file, and the other member's instance writing into the folders.
  let desktop;
  let other;
  before(async () => {
    [desktop, other] = [await new Desktop().start(), new Driver()];
  });
  after(async () => {
    other?.close();
    await desktop?.stop();
  });

  test('requests that come around a reload, or while the limit holds it back, are announced once; a start is silent', TEST, async (t) => {
    const { root, launch, loaded } = await seededProgram(t, desktop, 'around');
    const write = (title) => other.call('create_task', { root, task: forMe(title) });
    await write('始める前の依頼');
    await write(AWKWARD);
    const app = launch();
    await mainWindowOf(desktop, app);
    await loaded(1);
    // A request after the start: its notification shows that the page polls and that the start
    // listed the two before it silently.
    await write('始めたあとの依頼');
    await notified(desktop, '始めたあとの依頼');

    // Three reloads within the limit: one request written just before each kill, one just after.
    for (let round = 1; round <= 3; round += 1) {
      await write(`落ちる前の依頼${round}`);
      await killWebProcess(app);
      await write(`落ちたあとの依頼${round}`);
      await loaded(round + 1);
    }
    // The fourth kill: the limit holds the page back; what comes meanwhile is announced once the
    // user brings the window back and the page is loaded again.
    await killWebProcess(app);
    await waitFor('the program to hold the page back', () => /again after 3 reloads within 5 minutes/.test(app.stderr()));
    await write('待っている間の依頼');
    await clickTray(desktop, app, 1);
    await loaded(5);
    const arrived = ['始めたあとの依頼', '待っている間の依頼'];
    for (let round = 1; round <= 3; round += 1) arrived.push(`落ちる前の依頼${round}`, `落ちたあとの依頼${round}`);
    for (const title of arrived) await notified(desktop, title);
    // One more poll after the last arrival passes without a word.
    await write('最後の依頼');
    await notified(desktop, '最後の依頼');
    for (const title of [...arrived, '最後の依頼']) assert.equal(announced(desktop, title), 1, title);
    for (const title of ['始める前の依頼', AWKWARD]) assert.equal(announced(desktop, title), 0, title);

    // A fresh start of the program lists what came while it was not running silently.
    assert.equal((await quitFromTray(desktop, app)).code, 0);
    await write('止まっている間の依頼');
    const again = launch();
    await mainWindowOf(desktop, again);
    await loaded(6);
    await write('再起動後の依頼');
    await notified(desktop, '再起動後の依頼');
    assert.equal(announced(desktop, '止まっている間の依頼'), 0);
    for (const title of arrived) assert.equal(announced(desktop, title), 1, title);
    assert.doesNotMatch(app.stderr() + again.stderr(), /CRITICAL/);
  });

  // Each arms its failure for the load after the next kill, through the page's session storage,
  // which outlives the web process: the storage that reads empty as an unreachable one does (and
  // records any write to it), or a page that stops before its script runs.
  const FAILURES = [
    {
      name: 'lost', said: 'the page came up without its storage', early: `
      if (sessionStorage.getItem('tovu-test-fail') === 'armed') {
        sessionStorage.setItem('tovu-test-fail', 'spent');
        const wrote = (key) => sessionStorage.setItem('tovu-test-wrote', (sessionStorage.getItem('tovu-test-wrote') || '') + key + ';');
        const empty = {length: 0, key: () => null, getItem: () => null, setItem: wrote, removeItem: wrote, clear: () => wrote('*')};
        Object.defineProperty(window, 'localStorage', {get: () => empty, configurable: true});
        // Once the page's own script has run: what it showed and wrote.
        document.addEventListener('DOMContentLoaded', () => window.tovuBridge.invoke('notify', {title: 'tovu-test:lost-load',
          body: JSON.stringify({welcome: !document.getElementById('welcome').hidden, wrote: sessionStorage.getItem('tovu-test-wrote')})}));
      }`,
    },
    {
      name: 'white', said: 'the page did not come up', early: `
      if (sessionStorage.getItem('tovu-test-fail') === 'armed') {
        sessionStorage.setItem('tovu-test-fail', 'spent');
        window.stop();
      }`,
    },
  ];

  for (const { name, said, early } of FAILURES) {
    test(`a reload where ${said} is loaded again, with its settings, and polls`, TEST, async (t) => {
      const { root, launch, loads, loaded } = await seededProgram(t, desktop, name, `(() => { ${early} })();`);
      await other.call('create_task', { root, task: forMe('最初の依頼') });
      const app = launch();
      await mainWindowOf(desktop, app);
      await loaded(1);
      await killWebProcess(app);
      await waitFor('the failed load to be loaded again', () => app.stderr().includes(`page: ${said}; loading the page again`));
      await loaded(2);
      assert.deepEqual(loads()[1], { me: JSON.stringify(ME), welcome: false });
      if (name === 'lost') {
        assert.deepEqual(await reported(desktop, 'lost-load'), { welcome: false, wrote: null });
      }
      await other.call('create_task', { root, task: forMe(`${name}のあとの依頼`) });
      await notified(desktop, `${name}のあとの依頼`);
      assert.equal(loads().length, 2);
      assert.doesNotMatch(app.stderr(), /CRITICAL|WARNING/);
    });
  }
});
