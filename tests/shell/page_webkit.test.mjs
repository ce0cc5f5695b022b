// The page as WebKitGTK lays it out and parses it in the real program's 320 × 480 window: the
// new-request form opened from a scrolled list, and actions on requests and folders whose names
// hold a carriage return.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FORM_LAYOUT, probeFormLayout, seedLayoutFolder } from '../page/form_layout.mjs';
import { writeTask } from '../page/harness.mjs';
import { Desktop, mainWindowOf, pageScript, reported, testBinary } from './desktop.mjs';
import { registerFirst } from './team_folder.mjs';

// Each test takes 5 to 15 s on a quiet machine.
const TEST = { timeout: 300000 };

describe('the page in WebKitGTK', { timeout: 900000 }, () => {
  let desktop;
  before(async () => {
    desktop = await new Desktop().start();
  });
  after(async () => {
    await desktop?.stop();
  });

  // Starts the program on a data folder of its own with a page script; answers once its window shows.
  async function start(t, name, body) {
    const app = desktop.launch(testBinary(), [], {
      TOVU_TEST_SCRIPT: pageScript(desktop, name, body), XDG_DATA_HOME: join(desktop.root, `data-${name}`),
    });
    t.after(() => app.stop());
    await mainWindowOf(desktop, app);
    return app;
  }

  test('the form opened from a scrolled list: below the header, whole names, the list from its top', TEST, async (t) => {
    const root = join(desktop.root, 'team');
    seedLayoutFolder(root);
    await start(t, 'layout', `
      ${registerFirst(root)}
      await report('layout', await (${probeFormLayout})().catch((error) => String(error)));
    `);
    assert.deepEqual(await reported(desktop, 'layout'), FORM_LAYOUT);
  });

  test('a carriage return in a file name and a folder path: every action finds its request and folder', TEST, async (t) => {
    const root = join(desktop.root, 'チーム\r共有');
    mkdirSync(root);
    const file = 'inbox/task_\r1.md';
    writeTask(root, 'inbox', 'task_\r1.md', { from: '田中', to: '佐藤', title: '改行入り' });
    await start(t, 'names', `
      ${registerFirst(root)}
      const $ = (id) => document.getElementById(id);
      const until = async (check) => {
        while (!check()) await new Promise((resolve) => setTimeout(resolve, 20));
      };
      const key = ${JSON.stringify(`${root}|${file}`)};
      await until(() => document.querySelector('#open .task'));
      const card = () => document.querySelector('.task');
      card().querySelector('.swatch').click();
      const colour = taskColors[key];
      show.note = false;
      render();
      card().querySelector('.title').click();
      const expanded = [...expandedSet];
      card().querySelector('.tick').click();
      await until(() => document.querySelector('#done .task'));
      const done = tasks.map((t) => t.file);
      document.querySelectorAll('#tabs .tab')[1].click();
      const tab = [active, document.querySelector('#tabs .tab.active').textContent];
      $('btnSettings').click();
      const field = document.querySelector('#rootList .root-name');
      field.value = '改名';
      field.dispatchEvent(new Event('change', {bubbles: true}));
      const renamed = roots.map((r) => r.name);
      document.querySelector('#rootList .danger').click();
      await until(() => !roots.length);
      await report('names', {colour, expanded, done, tab, renamed});
    `);
    assert.deepEqual(await reported(desktop, 'names'), {
      colour: '#f6b94c', expanded: [`${root}|${file}`], done: ['archive/task_\r1.md'], tab: [root, 'team'], renamed: ['改名'],
    });
    assert.ok(existsSync(join(root, 'archive/task_\r1.md')));
    assert.ok(!existsSync(join(root, file)));
  });
});
