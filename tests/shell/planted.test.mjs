// What another member can put into a shared folder, met by the real program: a named pipe in
// `inbox` and as `members.json` would have held its event loop for good at the first listing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Desktop, mainWindowOf, pageScript, quitFromTray, reported, testBinary } from './desktop.mjs';

const INVALID = 'Invalid argument (os error 22)';

describe('a pipe planted in a shared folder', { timeout: 1800000 }, () => {
  let desktop;
  before(async () => { desktop = await new Desktop().start(); });
  after(async () => { await desktop?.stop(); });

  test('the listing fails in the status line, the window answers, and 終了 ends the program', { timeout: 300000 }, async (t) => {
    const shared = join(desktop.root, 'shared');
    mkdirSync(join(shared, 'inbox'), { recursive: true });
    execFileSync('mkfifo', [join(shared, 'inbox', 'x.md'), join(shared, 'members.json')]);
    const team = join(desktop.root, 'team');
    mkdirSync(team);
    const script = pageScript(desktop, 'planted', `
      if (!JSON.parse(localStorage.getItem('tovu.roots') || '[]').length) {
        localStorage.setItem('tovu.roots', JSON.stringify([{name: 'shared', path: ${JSON.stringify(shared)}}]));
        localStorage.setItem('tovu.me', JSON.stringify('佐藤'));
        location.reload();
        return;
      }
      const status = document.getElementById('status');
      while (!status.textContent.startsWith('読み込みエラー: ')) await new Promise((r) => setTimeout(r, 50));
      const line = status.textContent;
      // Commands still round-trip after the failed listing.
      const members = await outcome(bridge.invoke('read_members', {root: ${JSON.stringify(shared)}}));
      const task = {from: '田中', to: '佐藤', title: '確認', due: '', ref: '', body: ''};
      const created = await outcome(bridge.invoke('create_task', {root: ${JSON.stringify(team)}, task}));
      const listed = await outcome(bridge.invoke('list_tasks', {root: ${JSON.stringify(team)}}));
      await report('planted', {line, members, created: created.value?.title, listed: listed.value?.length});
    `);
    const app = desktop.launch(testBinary(), [], { TOVU_TEST_SCRIPT: script });
    t.after(() => app.stop());
    assert.deepEqual(await reported(desktop, 'planted'), {
      line: `読み込みエラー: shared: ${INVALID}`,
      members: { error: INVALID },
      created: '確認',
      listed: 1,
    });
    await mainWindowOf(desktop, app);
    assert.deepEqual(await quitFromTray(desktop, app), { code: 0, signal: null });
    // Its web processes end after it; the desktop's folder goes only once they are gone.
    await app.stop();
  });
});
