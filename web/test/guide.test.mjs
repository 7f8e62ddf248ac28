// The page's help panel: the guide to writing MML opens beside the editor,
// and each piece it offers opens in the editor with one click and compiles
// to kestrune-cli's bytes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openPage, root, runCli } from './page.mjs';

const guideDir = join(root, 'docs/guide');
const pieces = readdirSync(guideDir).filter((name) => name.endsWith('.mml')).sort();
let session;
let page;
let folder;

before(async () => {
  session = await openPage({ viewport: { width: 1000, height: 760 } });
  page = session.page;
  folder = mkdtempSync(join(tmpdir(), 'kestrune-guide-'));
});
after(async () => {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
});

test('ヘルプ opens the guide in a panel and 閉じる closes it', async () => {
  assert.equal(await page.isVisible('#help-panel'), false);
  await page.click('#help');
  assert.equal(await page.isVisible('#help-panel'), true);
  assert.equal(await page.getAttribute('#help', 'aria-expanded'), 'true');
  const text = await page.textContent('#help-panel');
  for (const topic of ['MMLの書き方', 'トラック行', 'o4 c', 'o6 b', '94', '107', '125', '150']) {
    assert.ok(text.includes(topic), topic);
  }
  // Each piece beside the guide has its button, and no link is left a link.
  const buttons = await page.$$eval('#help-body button.open-piece',
    (all) => all.map((b) => ({ name: b.dataset.piece, disabled: b.disabled })));
  assert.deepEqual(buttons.map((b) => b.name).sort(), pieces);
  assert.deepEqual(buttons.filter((b) => b.disabled), []);
  assert.equal(await page.$$eval('#help-body a[href^="piece:"]', (all) => all.length), 0);
  await page.click('#help-close');
  assert.equal(await page.isVisible('#help-panel'), false);
  assert.equal(await page.getAttribute('#help', 'aria-expanded'), 'false');
});

test('a piece opens from the guide and compiles as kestrune-cli compiles its file', async () => {
  await page.click('#help');
  for (const name of pieces) {
    await page.click(`#help-body button[data-piece="${name}"]`);
    await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, name);
    const expected = join(folder, `${name}.qkt`);
    const run = runCli(['-o', expected, join(guideDir, name)]);
    assert.equal(run.status, 0, run.stderr.join('\n'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#compile')]);
    assert.equal(download.suggestedFilename(), name.replace(/\.mml$/, '.qkt'));
    const path = join(folder, `download-${name}.qkt`);
    await download.saveAs(path);
    assert.deepEqual(readFileSync(path), readFileSync(expected), name);
  }
  assert.deepEqual(session.errors, []);
});
