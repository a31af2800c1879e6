// The agent bridge as a coding agent meets it: the official MCP client starts
// larkwell-mcp over standard input and output and calls its tools, first with
// no core running, then against a core serving a temporary data folder, and
// again after that core restarted with a new token. The listed input schemas
// are checked with a JSON Schema validator against what the core takes.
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
let Ajv2020;
try {
  sdk = {
    ...(await import('@modelcontextprotocol/sdk/client/index.js')),
    ...(await import('@modelcontextprotocol/sdk/client/stdio.js')),
  };
  Ajv2020 = (await import('ajv/dist/2020.js')).default;
} catch {
  console.log('skipped: the MCP client is not installed in tools/agent-bridge/test/node_modules');
  process.exit(77);
}

const [bridgePath, hostPath] = process.argv.slice(2);
const dataDir = mkdtempSync(join(tmpdir(), 'lw-bridge-e2e-'));
const env = { ...process.env, LW_DATA_DIR: dataDir };

// The methods closed to agents: none of them may be offered as a tool.
const closedTools = [
  'accounts_add', 'accounts_remove', 'accounts_update_rate_caps', 'accounts_check_session',
  'accounts_resume', 'accounts_api_configure', 'accounts_api_use_larkwell_app',
  'accounts_api_connect', 'accounts_api_finish', 'accounts_api_disconnect',
  'accounts_api_acknowledge_price', 'posts_create', 'posts_edit', 'posts_reschedule',
  'posts_delete', 'posts_retry', 'posts_delete_remote', 'approvals_approve', 'approvals_reject',
  'research_briefs_mark_read', 'research_ideas_set_status', 'research_runs_cancel',
  'feedback_preview', 'feedback_submit', 'feedback_dismiss', 'feedback_queue',
  'diagnostics_build', 'preferences_get', 'preferences_update',
];

// The tools the core's own texts tell an agent to call.
const toolsNamedByTheCore = [
  'send_feedback', 'accounts_request_sign_in', 'accounts_api_check', 'update_status',
];

// Starts the core host; resolves with it, the account it added and the time
// at which that account's day is full, once its discovery file is written.
function startCore() {
  const host = spawn(hostPath, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => host.once('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    host.once('error', reject);
    exited.then((status) => reject(new Error(`the core host ended early: ${JSON.stringify(status)}`)));
    createInterface({ input: host.stdout }).once('line', (line) => {
      const { accountId, fullAt } = JSON.parse(line);
      resolve({ host, exited, accountId, fullAt });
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

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, `${name}: ${textOf(result)}`);
  return JSON.parse(textOf(result));
}

// The one account the core host adds, read through the bridge.
async function theAccount() {
  const { items } = await call('accounts_list', {});
  assert.equal(items.length, 1, JSON.stringify(items));
  return items[0];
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
  for (const name of names) assert.match(name, /^[a-z]+(_[a-z]+)*$/);
  for (const closed of closedTools) assert.ok(!names.has(closed), `${closed} is not offered`);
  for (const named of toolsNamedByTheCore) assert.ok(names.has(named), `${named} is offered`);
  const create = tools.find((t) => t.name === 'drafts_create');
  assert.ok(create, 'drafts_create is offered');
  assert.deepEqual(create.inputSchema.required, ['text', 'targets']);
  assert.deepEqual(create.inputSchema.properties.targets.items.required, ['accountId']);
  check('56 tools in snake case, among them those the core names, none closed to agents');

  // Every tool says what it does and every input, nested ones included, what it
  // means: an agent should not learn the rules from refusals.
  const undescribed = [];
  const walk = (schema, at) => {
    if (!schema || typeof schema !== 'object') return;
    for (const [key, property] of Object.entries(schema.properties ?? {})) {
      if (typeof property.description !== 'string' || property.description.trim() === '')
        undescribed.push(`${at}.${key}`);
      walk(property, `${at}.${key}`);
    }
    walk(schema.items, `${at}[]`);
    if (typeof schema.additionalProperties === 'object') walk(schema.additionalProperties, `${at}{}`);
  };
  for (const tool of tools) {
    if (typeof tool.description !== 'string' || tool.description.trim() === '') undescribed.push(tool.name);
    walk(tool.inputSchema, tool.name);
  }
  assert.deepEqual(undescribed, []);
  assert.match(create.description, /approval/);
  assert.match(create.inputSchema.properties.scheduledAt.description, /UTC with "Z"/);
  check('every tool and every input property carries a description');

  const ajv = new Ajv2020({ allowUnionTypes: true });
  for (const tool of tools) ajv.compile(tool.inputSchema);
  const createTakes = ajv.compile(create.inputSchema);
  const draftAt = (scheduledAt, more = {}) => ({
    text: 'Later', targets: [{ accountId: 'acc_1' }], scheduledAt, ...more,
  });
  for (const [args, takes] of [
    [draftAt('2026-11-24T09:30:00.000Z'), true],
    [draftAt('2026-11-24T09:30:00Z'), true],
    [draftAt('2028-02-29T09:30:00.123456789Z'), true],
    [draftAt(null, { note: null, mediaIds: null }), true],
    [draftAt('2026-11-24T09:30:00.000+01:00'), false],
    [draftAt('2026-11-24t09:30:00.000z'), false],
    [draftAt('2026-02-29T09:30:00.000Z'), false],
    [draftAt('2026-11-24T09:30:00.000Z', { text: null }), false],
  ]) {
    assert.equal(createTakes(args), takes, `${JSON.stringify(args)}: ${ajv.errorsText(createTakes.errors)}`);
  }
  check('every listed schema compiles; times in the core\'s form only, null for optional fields');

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

  // What the schema refuses and takes, the core refuses and takes.
  const offset = await client.callTool({
    name: 'drafts_create',
    arguments: { text: 'Later', targets: [{ accountId: core.accountId }],
                 scheduledAt: '2026-11-24T09:30:00.000+01:00' },
  });
  assert.equal(offset.isError, true);
  assert.match(textOf(offset), /^Invalid params for drafts\.create: scheduledAt: /);
  const nulls = await call('drafts_create', {
    text: 'With nulls', targets: [{ accountId: core.accountId, comments: null }],
    scheduledAt: null, note: null, mediaIds: null,
  });
  assert.equal(nulls.text, 'With nulls');
  assert.equal(nulls.scheduledAt, undefined);
  check('the core refuses an offset and reads null as absent, as the schema says');

  // A tool whose method has inner capitals, by its listed name and by the
  // spelling used before.
  const pending = await call('approvals_list_pending', {});
  assert.ok(pending.items.length >= 2, JSON.stringify(pending));
  assert.deepEqual(await call('approvals_listPending', {}), pending);
  check('a mixed-case method answers by its snake-case name and by its earlier one');

  const full = await client.callTool({
    name: 'drafts_create',
    arguments: { text: 'One too many', targets: [{ accountId: core.accountId }],
                 scheduledAt: core.fullAt },
  });
  assert.equal(full.isError, true, textOf(full));
  const [refusal, hint, details, ...rest] = textOf(full).split('\n');
  assert.deepEqual(rest, []);
  assert.match(refusal, /rate limit/);
  const data = JSON.parse(details);
  assert.equal(data.hint, hint);
  assert.equal(data.rateCheck.level, 'blocked');
  assert.equal(data.rateCheck.items[0].accountId, core.accountId);
  check('a create refused by the rate check carries the rate verdict as JSON');

  const account = await theAccount();
  assert.equal(account.id, core.accountId);
  assert.equal(account.displayName, '@bridge_test');
  check('the core host added its account the way the user does');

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

  const firstAccountId = core.accountId;
  await stopCore(core);
  core = await startCore();
  const again = await client.callTool({ name: 'drafts_get', arguments: { postId: draft.id } });
  assert.equal(again.isError, false, textOf(again));
  assert.equal(JSON.parse(textOf(again)).id, draft.id);
  check('after the core restarts the bridge finds it again');

  assert.equal(core.accountId, firstAccountId);
  assert.equal((await theAccount()).id, firstAccountId);
  check('the restarted core host added no second account');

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
