// The page as an app: the piece kept between visits and the question
// before changes are lost, 新規 and the piece's name, links that hold a
// piece, the page with no network, the status line's finding, the dark
// scheme and a phone's width. Served from a folder, not the host's root,
// as on a static host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../browser.mjs';
import { serve } from '../serve.mjs';
import { root, runCli, webDir } from './page.mjs';

const kFolder = '/some/folder/';
const example = join(root, 'examples/kirakira.mml');
let server;
let browser;
let base;
let folder;

before(async () => {
  server = await serve(webDir, 0, kFolder);
  browser = await launch();
  base = `http://127.0.0.1:${server.address().port}${kFolder}`;
  folder = mkdtempSync(join(tmpdir(), 'kestrune-app-'));
});
after(async () => {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
});

async function newContext(options = {}) {
  return browser.newContext({ acceptDownloads: true, ...options });
}

/// A page of context at url, ready; dialogs, the questions it asked,
/// each answered as answer says.
async function openIn(context, url = base, answer = () => true) {
  const page = await context.newPage();
  page.dialogs = [];
  page.on('dialog', (d) => {
    page.dialogs.push({ type: d.type(), message: d.message() });
    if (answer(d)) d.accept(); else d.dismiss();
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

function editorText(page) {
  return page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'));
}

async function typeAtEnd(page, text) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

async function downloadOf(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const path = join(folder, `download-${download.suggestedFilename()}`);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

function keptRecord(page) {
  return page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('kestrune.piece:'))?.[1] ?? null);
}

// What kestrune-cli writes for the MML text with args.
function cliFile(name, text, args) {
  const mml = join(folder, `${name}.mml`);
  writeFileSync(mml, text);
  const out = join(folder, name);
  const run = runCli([...args(out), mml]);
  assert.equal(run.status, 0, run.stderr.join('\n'));
  return readFileSync(out);
}

test('what is typed is back after a reload, and is kept a moment after the last key', async () => {
  const context = await newContext();
  const page = await openIn(context);
  const first = await editorText(page);
  assert.equal(await keptRecord(page), null);  // the example, untouched, is in its file
  await typeAtEnd(page, 'B\tc ; 打った');
  await page.waitForFunction(() => Object.keys(localStorage).some((k) => k.startsWith('kestrune.piece:')));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await editorText(page), `${first}B\tc ; 打った`);
  assert.equal(await page.textContent('#file-name'), 'kirakira.mml');
  // Typed and reloaded at once: the page keeps it as it goes.
  await typeAtEnd(page, ' again');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await editorText(page), `${first}B\tc ; 打った again`);
  assert.ok(page.dialogs.every((d) => d.type === 'beforeunload'));
  await context.close();
});

test('a file kept unchanged compiles from its own bytes after a reload, as a UTF-8 file does', async () => {
  const context = await newContext();
  const page = await openIn(context);
  // The finding has no place: the status line is its message alone.
  const status = () => page.waitForFunction(() => document.getElementById('status').textContent.includes('UTF-8'),
    null, { timeout: 5000 }).then(() => page.textContent('#status'));
  // UTF-8 bytes: the check warns of them, as kestrune-cli does, while the
  // text is the file's; the same text in Shift_JIS would not warn.
  await page.setInputFiles('#file-input', {
    name: 'utf8.mml', mimeType: 'text/plain', buffer: Buffer.from('#TITLE "きらきら"\r\nA\tt125 c\r\n'),
  });
  const before = await status();
  assert.match(before, /^このファイルはUTF-8で保存されているようです。/);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await status(), before);
  assert.equal(await page.textContent('#file-name'), 'utf8.mml');
  assert.deepEqual(page.dialogs, []);  // the file's text, unchanged: nothing to ask
  await context.close();
});

test('closing with changes in no file asks first; after 保存 it does not', async () => {
  const context = await newContext();
  const closes = async (page) => {
    await page.close({ runBeforeUnload: true });
    if (!page.isClosed()) await page.waitForEvent('close');
    return page.dialogs.map((d) => d.type);
  };
  let page = await openIn(context);
  await typeAtEnd(page, 'B\tc');
  assert.deepEqual(await closes(page), ['beforeunload']);
  page = await openIn(context);  // the typed piece, kept: still in no file
  await page.click('.cm-content');
  assert.deepEqual(await closes(page), ['beforeunload']);
  page = await openIn(context);
  await typeAtEnd(page, ' d');
  await downloadOf(page, '#save');
  assert.deepEqual(await closes(page), []);
  await context.close();
});

test('新規 asks before dropping changes, and a renamed piece downloads under its name', async () => {
  const context = await newContext();
  let answer = false;
  const page = await openIn(context, base, () => answer);
  await typeAtEnd(page, 'B\tc');
  const typed = await editorText(page);
  await page.click('#new');
  assert.equal(page.dialogs.at(-1).type, 'confirm');
  assert.match(page.dialogs.at(-1).message, /^kirakira\.mml の変更はファイルに保存されていません。/);
  assert.equal(await editorText(page), typed);
  answer = true;
  await page.click('#new');
  assert.equal(await editorText(page), '');
  assert.equal(await page.textContent('#file-name'), '無題.mml');
  // A new piece with nothing typed goes without a question.
  const asked = page.dialogs.length;
  await page.click('#new');
  assert.equal(page.dialogs.length, asked);

  const mml = '#TITLE "One"\nA\tt107 l8 o5 c+d.e16f4&f8 r4 >c2';
  await page.click('.cm-content');
  await page.keyboard.type(mml);
  await page.click('#file-name');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('my song.mml');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#file-name'), 'my song.mml');
  const expect = {
    '#compile': ['my song.qkt', (out) => ['-o', out]],
    '#wav': ['my song.wav', (out) => ['--wav', out]],
    '#midi': ['my song.mid', (out) => ['--midi', out]],
    '#rtttl': ['my song.rtttl', (out) => ['--rtttl', out]],
  };
  for (const [button, [name, args]] of Object.entries(expect)) {
    const file = await downloadOf(page, button);
    assert.equal(file.name, name);
    assert.deepEqual(file.bytes, cliFile(name, mml, args), name);
  }
  assert.equal((await downloadOf(page, '#save')).name, 'my song.mml');
  // Esc leaves the name as it was; the name is kept with the piece.
  await page.click('#file-name');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('other');
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent('#file-name'), 'my song.mml');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.textContent('#file-name'), 'my song.mml');
  assert.equal(await editorText(page), mml);
  await context.close();
});

test('a share link shows the piece in another browser and leaves a kept piece alone', async () => {
  const context = await newContext();
  const page = await openIn(context);
  await typeAtEnd(page, 'B\tc ; 共有 ♪');  // ♪ is in CP932; the link holds the bytes
  await page.click('#file-name');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('shared song.mml');
  await page.keyboard.press('Enter');
  await page.click('#share');
  await page.locator('#share-view').waitFor();
  const link = await page.inputValue('#share-link');
  assert.ok(link.startsWith(`${base}#mml=`), link);
  const shared = await editorText(page);
  await page.click('#share-close');

  // Another browser: the piece, its name, the same melody file.
  const other = await newContext();
  const theirs = await openIn(other, link);
  assert.equal(await editorText(theirs), shared);
  assert.equal(await theirs.textContent('#file-name'), 'shared song.mml');
  assert.equal(await theirs.evaluate(() => location.hash), '');
  assert.deepEqual((await downloadOf(theirs, '#compile')).bytes, (await downloadOf(page, '#compile')).bytes);
  assert.deepEqual(theirs.dialogs, []);

  // There, a piece typed and kept; the link again asks, and no leaves it.
  await typeAtEnd(theirs, ' mine');
  await theirs.waitForFunction(() => Object.values(localStorage).some((v) => v.includes(' mine')));
  const kept = await keptRecord(theirs);
  const declined = await openIn(other, link, () => false);
  assert.equal(declined.dialogs.length, 1);
  assert.match(declined.dialogs[0].message, /共有された曲 shared song\.mml を開きます/);
  assert.equal(await editorText(declined), `${shared} mine`);
  assert.equal(await keptRecord(declined), kept);
  const accepted = await openIn(other, link, () => true);
  assert.equal(await editorText(accepted), shared);
  await other.close();
  await context.close();
});

test('a piece too large for a link, and a broken or swollen link, each get a clear message', async () => {
  const context = await newContext();
  const page = await openIn(context);
  await page.evaluate(() => {
    const drop = (name, text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new TextEncoder().encode(text)], name));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    };
    drop('big.mml', `#TITLE "big"\r\n${'A\tc d e f g a b\r\n'.repeat(600)}`);
  });
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'big.mml');
  await page.click('#share');
  assert.equal(await page.textContent('#status'),
    'リンクで共有できるのは 8KB までのMMLです（この曲は 10214 バイト）。ファイルに保存して渡してください。');
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'error');
  assert.equal(await page.locator('#share-view').isVisible(), false);

  // A few bytes of link that would inflate to 1 MB, and a cut one.
  const swollen = deflateRawSync(Buffer.alloc(1 << 20, 0x63)).toString('base64url');
  for (const fragment of [`mml=${swollen}&name=x.mml`, 'mml=AAAA$$&name=x.mml', 'mml=S0xMSkxM']) {
    const other = await newContext();
    const shown = await openIn(other, `${base}#${fragment}`);
    assert.equal(await shown.textContent('#status'), 'この共有のリンクは読めません（途中で切れているか、壊れています）。', fragment);
    assert.equal(await shown.textContent('#file-name'), 'kirakira.mml');
    await other.close();
  }
  await context.close();
});

test('after one visit the page loads, compiles and downloads with no network', async () => {
  const context = await newContext();
  const page = await openIn(context);
  const scope = await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }));
    }
    return registration.scope;
  });
  assert.equal(scope, base);
  await context.setOffline(true);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.evaluate(() => fetch('not-cached').then(() => 'fetched', () => 'offline')), 'offline');
  const qkt = await downloadOf(page, '#compile');
  assert.equal(qkt.name, 'kirakira.qkt');
  const cli = join(folder, 'offline.qkt');
  assert.equal(runCli(['-o', cli, example]).status, 0);
  assert.deepEqual(qkt.bytes, readFileSync(cli));
  // A new page, too, with the network still cut.
  const again = await openIn(context);
  assert.equal(await again.evaluate(() => document.querySelectorAll('#toolbar button').length) > 5, true);
  await context.close();
});

test('the manifest names the icons, the files the app opens, and the page\'s folder', async () => {
  const context = await newContext();
  const page = await openIn(context);
  const manifestUrl = new URL(await page.getAttribute('link[rel="manifest"]', 'href'), base).href;
  const manifest = JSON.parse(readFileSync(join(webDir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(new URL(manifest.start_url, manifestUrl).href, base);
  assert.equal(new URL(manifest.scope, manifestUrl).href, base);
  assert.equal(manifest.display, 'standalone');
  for (const icon of manifest.icons) {
    const status = await page.evaluate((src) => fetch(src).then((r) => `${r.status} ${r.headers.get('content-type')}`), icon.src);
    assert.equal(status, `200 ${icon.type}`, icon.src);
  }
  assert.ok(manifest.icons.some((icon) => icon.sizes === 'any' && icon.type === 'image/svg+xml'));
  const handler = manifest.file_handlers[0];
  assert.equal(new URL(handler.action, manifestUrl).href, base);
  assert.deepEqual(Object.values(handler.accept).flat().sort(), ['.mid', '.midi', '.mml', '.qkt']);
  // Chromium's own judgement: the manifest reads, and nothing but the
  // test's private window keeps the page from being installed.
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await context.newCDPSession(page);
  assert.deepEqual((await cdp.send('Page.getAppManifest')).errors, []);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'), []);
  await context.close();
});

test('the status line shows the check\'s first finding and the one under the cursor', async () => {
  const context = await newContext();
  const page = await openIn(context);
  // Line 8 warns ("a" names no track); line 9 has an unknown command after
  // a kana of the head, two bytes, one column. The cursor, after the "z",
  // stands on the error.
  const warning = '8:1 小文字のトラック名はどのトラックも選びません。トラック名は大文字で書いてください。';
  const error = '9:6 不明なコマンドです。';
  await typeAtEnd(page, 'a\tc\nAあ\tc z');
  await page.waitForFunction((text) => document.getElementById('status').textContent === text, error);
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'error');
  // Off every mark, the first finding, as the window's status bar.
  await page.keyboard.press('Home');
  assert.equal(await page.textContent('#status'), warning);
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'warning');
  await page.keyboard.press('End');
  assert.equal(await page.textContent('#status'), error);
  await page.keyboard.press('Control+Home');
  assert.equal(await page.textContent('#status'), warning);
  // Both lines gone, the line is blank.
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Shift+ArrowUp');
  await page.keyboard.press('Shift+Home');
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() => document.getElementById('status').textContent === '');
  assert.equal(await page.locator('.cm-lintRange').count(), 0);
  await context.close();
});

test('the dark scheme changes the page\'s, the editor\'s and the roll\'s colours', async () => {
  const context = await newContext();
  const page = await openIn(context);
  const colours = () => page.evaluate(() => {
    const style = (selector, what) => getComputedStyle(document.querySelector(selector))[what];
    const roll = document.getElementById('roll').getContext('2d').getImageData(0, 0, 1, 1).data;
    return {
      page: style('html', 'backgroundColor'),
      text: style('html', 'color'),
      editor: style('.cm-editor', 'backgroundColor'),
      gutter: style('.cm-gutters', 'backgroundColor'),
      track: style('.k-track', 'color'),
      roll: Array.from(roll.slice(0, 3)).join(','),
    };
  });
  await page.emulateMedia({ colorScheme: 'light' });
  const light = await colours();
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.waitForFunction((before) => {
    const roll = document.getElementById('roll').getContext('2d').getImageData(0, 0, 1, 1).data;
    return Array.from(roll.slice(0, 3)).join(',') !== before;
  }, light.roll);
  const dark = await colours();
  assert.equal(light.editor, 'rgb(255, 255, 255)');
  assert.equal(dark.editor, 'rgb(32, 34, 39)');
  for (const key of Object.keys(light)) assert.notEqual(dark[key], light[key], key);
  // Light text on a dark page.
  const luminance = (rgb) => rgb.match(/\d+/g).slice(0, 3).reduce((sum, v) => sum + Number(v), 0);
  assert.ok(luminance(dark.text) > luminance(dark.page) + 300);
  await context.close();
});

test('on a 360 px phone the page fits, and the TAB button types a TAB', async () => {
  const context = await newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await openIn(context);
  assert.equal(await page.isVisible('#type-tab'), true);
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
  await typeAtEnd(page, 'B');
  await page.tap('#type-tab');
  await page.keyboard.type('c');
  const text = await editorText(page);
  assert.ok(text.endsWith('\nB\tc'), JSON.stringify(text.slice(-10)));
  await context.close();
  // A wide window has the TAB key; no button there.
  const wide = await newContext({ viewport: { width: 1000, height: 700 } });
  assert.equal(await (await openIn(wide)).isVisible('#type-tab'), false);
  await wide.close();
});
