// The agent bridge as a coding agent meets it: the official MCP client starts
// larkwell-mcp over standard input and output and calls its tools, first with
// no core running, then against a core serving a temporary data folder, and
// again after that core restarted with a new token.
//
//   node mcp_client_test.mjs <larkwell-mcp> <core host>
//
// Exits 0 when every check holds, 1 on the first that does not, and 77
// (skipped) when the client library is not installed (scripts/install-deps
// installs it).

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

let sdk;
try {
  sdk = {
    ...(await import('@modelcontextprotocol/sdk/client/index.js')),
    ...(await import('@modelcontextprotocol/sdk/client/stdio.js')),
  };
} catch {
  console.log('skipped: the MCP client is not installed in tools/agent-bridge/test/node_modules');
  process.exit(77);
}

const [bridgePath, hostPath] = process.argv.slice(2);
const dataDir = mkdtempSync(join(tmpdir(), 'lw-bridge-e2e-'));
const env = { ...process.env, LW_DATA_DIR: dataDir };

// The methods closed to agents: none of them may be offered as a tool.
const closedTools = [
  'accounts_add', 'accounts_remove', 'accounts_updateRateCaps', 'accounts_checkSession',
  'accounts_resume', 'accounts_apiConfigure', 'accounts_apiUseLarkwellApp', 'accounts_apiConnect',
  'accounts_apiFinish', 'accounts_apiDisconnect', 'accounts_apiAcknowledgePrice', 'posts_create',
  'posts_edit', 'posts_reschedule', 'posts_delete', 'posts_retry', 'posts_deleteRemote',
  'approvals_approve', 'approvals_reject', 'research_briefs_markRead', 'research_ideas_setStatus',
  'research_runs_cancel', 'feedback_preview', 'feedback_submit', 'feedback_dismiss',
  'feedback_queue', 'diagnostics_build', 'preferences_get', 'preferences_update',
];

// Starts the core host; resolves with it and the account it seeded once its
// discovery file is written.
function startCore() {
  const host = spawn(hostPath, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => host.once('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    host.once('error', reject);
    exited.then((status) => reject(new Error(`the core host ended early: ${JSON.stringify(status)}`)));
    createInterface({ input: host.stdout }).once('line', (line) => {
      resolve({ host, exited, accountId: JSON.parse(line).accountId });
    });
  });
}

async function stopCore(core) {
  core.host.kill('SIGTERM');
  const status = await core.exited;
  assert.deepEqual(status, { code: 0, signal: null }, 'the core host stops cleanly');
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

const checks = [];
function check(name) {
  checks.push(name);
  console.log(`ok ${checks.length} - ${name}`);
}

let core;
const transport = new sdk.StdioClientTransport({ command: bridgePath, env, stderr: 'pipe' });
let bridgeStderr = '';
transport.stderr.on('data', (chunk) => { bridgeStderr += chunk; });
const client = new sdk.Client({ name: 'larkwell-bridge-test', version: '1.0.0' });

try {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'larkwell-mcp');
  check('the client initialises the bridge');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 56);
  const names = new Set(tools.map((t) => t.name));
  for (const closed of closedTools) assert.ok(!names.has(closed), `${closed} is not offered`);
  const create = tools.find((t) => t.name === 'drafts_create');
  assert.ok(create, 'drafts_create is offered');
  assert.deepEqual(create.inputSchema.required, ['text', 'targets']);
  assert.deepEqual(create.inputSchema.properties.targets.items.required, ['accountId']);
  check('56 tools, none of the methods closed to agents');

  const offline = await client.callTool({ name: 'drafts_list', arguments: {} });
  assert.equal(offline.isError, true);
  assert.equal(textOf(offline), 'Larkwell is not running.\nOpen Larkwell, then try again.');
  check('with no core running a call says to open Larkwell');

  core = await startCore();
  const created = await client.callTool({
    name: 'drafts_create',
    arguments: { text: 'Hello from an agent', targets: [{ accountId: core.accountId }] },
  });
  assert.equal(created.isError, false, textOf(created));
  const draft = JSON.parse(textOf(created));
  assert.equal(draft.text, 'Hello from an agent');
  assert.equal(draft.targets[0].accountId, core.accountId);
  check('a draft is created once the core runs');

  const read = await client.callTool({ name: 'drafts_get', arguments: { postId: draft.id } });
  assert.equal(read.isError, false, textOf(read));
  assert.equal(JSON.parse(textOf(read)).text, 'Hello from an agent');
  check('the draft reads back');

  const bad = await client.callTool({ name: 'drafts_create', arguments: { targets: 'all' } });
  assert.equal(bad.isError, true);
  assert.match(textOf(bad), /^Invalid params for drafts\.create: /);
  check('bad arguments give a tool error naming the method and the problem');

  const missing = await client.callTool({ name: 'drafts_get', arguments: { postId: 'post_none' } });
  assert.equal(missing.isError, true);
  assert.equal(
    textOf(missing),
    'Post post_none was not found.\n' +
      'The object does not exist. List the objects first and use an id from the result.');
  check("a core error carries the core's message and hint");

  await stopCore(core);
  core = await startCore();
  const again = await client.callTool({ name: 'drafts_get', arguments: { postId: draft.id } });
  assert.equal(again.isError, false, textOf(again));
  assert.equal(JSON.parse(textOf(again)).id, draft.id);
  check('after the core restarts the bridge finds it again');

  await client.close();
  assert.equal(bridgeStderr, '', 'the bridge wrote nothing to its error output');
  check('the bridge ends cleanly');

  await stopCore(core);
  core = undefined;
  console.log(`${checks.length} passed, 0 failed`);
} catch (error) {
  console.error(error);
  if (bridgeStderr) console.error(`bridge error output:\n${bridgeStderr}`);
  process.exitCode = 1;
} finally {
  await client.close().catch(() => {});
  if (core) {
    core.host.kill('SIGTERM');
    await core.exited;
  }
  rmSync(dataDir, { recursive: true, force: true });
}
