// A page from another origin in the real program: its calls through the script message handler
// are refused, the program's own commands included, and nothing reaches the store.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Desktop, testBinary, waitFor } from './desktop.mjs';

const CALLS = (root) => [
  ['list_tasks', { root }],
  ['create_task', { root, task: { from: '佐藤', to: '鈴木', title: '外からの依頼', due: '', ref: '', body: '' } }],
  ['archive_task', { root, file: 'inbox/task_20261214000000_x.md' }],
  ['unarchive_task', { root, file: 'archive/task_20261214000000_x.md' }],
  ['read_members', { root }],
  ['write_members', { root, members: ['佐藤'] }],
  ['pick_folder', {}],
  ['notify', { title: '外から', body: '届いてはいけない' }],
  ['window.is_visible', {}],
];

// The page calls the handler directly, as any script could, and posts each outcome back here.
function remotePage(root) {
  return `<!doctype html><meta charset="utf-8"><title>other origin</title><script>
(async () => {
  const post = (name, value) => fetch('/report', {method: 'POST', body: JSON.stringify({name, value})});
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovuBridge;
  await post('bridge', {tovuBridge: typeof window.tovuBridge, handler: typeof handler});
  for (const [command, args] of ${JSON.stringify(CALLS(root))}) {
    try {
      await post(command, {value: await handler.postMessage({command, args})});
    } catch (error) {
      await post(command, {error: error instanceof Error ? error.message : String(error)});
    }
  }
})();
</script>`;
}

describe('a page from another origin', { timeout: 1800000 }, () => {
  let desktop;
  let server;
  before(async () => { desktop = await new Desktop().start(); });
  after(async () => {
    server?.close();
    await desktop?.stop();
  });

  test('every call is refused by the access list and the store is untouched', { timeout: 300000 }, async (t) => {
    const root = join(desktop.root, 'team folder');
    mkdirSync(root);
    const reports = new Map();
    server = createServer((request, response) => {
      if (request.method === 'POST' && request.url === '/report') {
        let body = '';
        request.setEncoding('utf8');
        request.on('data', (chunk) => { body += chunk; });
        request.on('end', () => {
          const { name, value } = JSON.parse(body);
          reports.set(name, value);
          response.end();
        });
        return;
      }
      response.setHeader('content-type', 'text/html; charset=utf-8');
      response.end(remotePage(root));
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const address = `http://127.0.0.1:${server.address().port}/remote.html`;

    const app = desktop.launch(testBinary(), [], { TOVU_TEST_REMOTE_URI: address });
    t.after(() => app.stop());
    const reported = (name) => waitFor(`report ${name}`, () => reports.get(name));

    // The bridge script is injected into our own page only; the handler itself is visible to all.
    assert.deepEqual(await reported('bridge'), { tovuBridge: 'undefined', handler: 'object' });
    for (const [command] of CALLS(root)) {
      assert.deepEqual(await reported(command), { error: `Command ${command} not allowed by ACL` }, command);
    }
    assert.deepEqual(readdirSync(root), []);
    assert.ok(!desktop.notifications().some((n) => n.summary === '外から'), 'no notification was shown');
    assert.ok(app.running());
  });
});
