// The page as a person uses it, in headless chromium: marks while typing,
// the downloads, the sound, and the files it opens or refuses.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { openPage, root, runCli } from './page.mjs';

const example = join(root, 'examples/kirakira.mml');
let session;
let page;
let folder;

before(async () => {
  session = await openPage();
  page = session.page;
  folder = mkdtempSync(join(tmpdir(), 'kestrune-page-'));
});
after(async () => {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
});

// What kestrune-cli writes for the example with args, read back.
function cliFile(name, args) {
  const path = join(folder, name);
  const run = runCli([...args(path), example]);
  assert.equal(run.status, 0, run.stderr.join('\n'));
  return readFileSync(path);
}

async function downloadOf(button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const path = join(folder, `download-${download.suggestedFilename()}`);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

async function typeAtEnd(text) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

async function checkedAfter(action) {
  const before = Number(await page.getAttribute('body', 'data-checked'));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.checked) > n, before);
  // The editor checks as each key is typed: the check counted may be of a
  // text half typed, its marks not yet replaced. Wait until checks stop.
  for (let last = -1, now = before; now !== last;) {
    last = now;
    await page.waitForTimeout(100);
    now = Number(await page.getAttribute('body', 'data-checked'));
  }
}

async function resetDocument() {
  await page.setInputFiles('#file-input', example);
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'kirakira.mml');
  await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange').length === 0);
}

test('an error typed is marked at its command, and the mark goes when it is fixed', async () => {
  await resetDocument();
  // Line 9 of the editor, index 8 for the converter; "c32" at column 6.
  // The TAB is typed with the Tab key, which stays in the editor.
  await checkedAfter(async () => {
    await typeAtEnd('\nA');
    await page.keyboard.press('Tab');
    await page.keyboard.type('c4 c32 d4');
  });
  const mark = page.locator('.cm-lintRange-error');
  await mark.waitFor();
  assert.equal(await mark.count(), 1);
  assert.equal(await mark.textContent(), 'c32');
  const place = await mark.evaluate((node) => {
    const line = node.closest('.cm-line');
    const lines = [...document.querySelectorAll('.cm-line')];
    const range = document.createRange();
    range.setStart(line, 0);
    range.setEndBefore(node);
    return { line: lines.indexOf(line) + 1, column: range.toString().length + 1 };
  });
  assert.deepEqual(place, { line: 9, column: 6 });
  // Fixing it: "c32" becomes "c3" then "c", an eighth short of nothing.
  await checkedAfter(async () => {
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
  });
  await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-error').length === 0);
});

test('a mark stands on the character, not the byte, after kanji', async () => {
  await resetDocument();
  // The head's kana names no track but takes two bytes before the "x".
  await checkedAfter(() => typeAtEnd('\nAあ\tc4 x'));
  const mark = page.locator('.cm-lintRange-error');
  await mark.waitFor();
  assert.equal(await mark.textContent(), 'x');
});

test('コンパイル downloads the melody file kestrune-cli writes, named after the piece', async () => {
  await resetDocument();
  const { name, bytes } = await downloadOf('#compile');
  assert.equal(name, 'kirakira.qkt');
  assert.deepEqual(bytes, cliFile('cli.qkt', (path) => ['-o', path]));
  assert.match(await page.textContent('#log'), /QKTファイルの書き込みが終わりました。/);
});

test('WAV and MIDI downloads are the files kestrune-cli writes', async () => {
  await resetDocument();
  const wav = await downloadOf('#wav');
  assert.equal(wav.name, 'kirakira.wav');
  assert.deepEqual(wav.bytes, cliFile('cli.wav', (path) => ['--wav', path]));
  const midi = await downloadOf('#midi');
  assert.equal(midi.name, 'kirakira.mid');
  assert.deepEqual(midi.bytes, cliFile('cli.mid', (path) => ['--midi', path]));
});

test('the download buttons are the core table\'s, and RTTTL is the file kestrune-cli writes or its reason', async () => {
  await resetDocument();
  const buttons = await page.$$eval('#toolbar button', (all) => all.map((b) => b.id));
  assert.deepEqual(buttons.slice(buttons.indexOf('stop') + 1, buttons.indexOf('open-qkt')), ['wav', 'midi', 'rtttl']);
  // The example has two tracks with notes: the page asks which, the first
  // chosen, and warns of the one left out, as kestrune-cli does.
  const picked = async (button) => {
    await page.click('#rtttl');
    await page.waitForSelector('#export-voice[open]');
    assert.equal(await page.textContent('#export-voice-title'), 'RTTTLファイルに書き出す');
    assert.deepEqual(await page.$$eval('#export-voice-select option', (all) => all.map((o) => o.textContent)),
      ['トラックA', 'トラックB']);
    assert.equal(await page.inputValue('#export-voice-select'), '0');
    return downloadOf(button);
  };
  const first = await picked('#export-voice-ok');
  assert.equal(first.name, 'kirakira.rtttl');
  assert.deepEqual(first.bytes, cliFile('cli-a.rtttl', (path) => ['--rtttl', path]));
  assert.equal(await page.textContent('#status'),
    'kirakira.rtttl をダウンロードしました。警告：RTTTLにはトラックAだけを書き出しました。トラックBは書き出していません');
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'warning');
  assert.equal(await page.$('#export-voice'), null);
  await page.click('#rtttl');
  await page.selectOption('#export-voice-select', '1');
  const second = await downloadOf('#export-voice-ok');
  assert.deepEqual(second.bytes, cliFile('cli-b.rtttl', (path) => ['--rtttl', path, '--rtttl-voice', 'B']));
  assert.match(await page.textContent('#status'), /トラックBだけを書き出しました。トラックAは書き出していません$/);
  // Cancelled: nothing downloaded, nothing said.
  await page.click('#rtttl');
  await page.waitForSelector('#export-voice[open]');
  let downloads = 0;
  const counted = () => { downloads += 1; };
  page.on('download', counted);
  await page.click('#export-voice-cancel');
  assert.equal(await page.$('#export-voice'), null);
  page.off('download', counted);
  assert.equal(downloads, 0);
  assert.match(await page.textContent('#status'), /トラックBだけを書き出しました/);
  const one = join(folder, 'one track.mml');
  writeFileSync(one, '#TITLE "One"\r\nA\tt107 l8 o5 c+d.e16f4&f8 r4 >c2\r\n');
  await page.setInputFiles('#file-input', one);
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'one track.mml');
  const rtttl = await downloadOf('#rtttl');
  assert.equal(rtttl.name, 'one track.rtttl');
  const cli = join(folder, 'cli.rtttl');
  assert.equal(runCli(['--rtttl', cli, one]).status, 0);
  assert.deepEqual(rtttl.bytes, readFileSync(cli));
  assert.equal(rtttl.bytes.toString('latin1'), 'One:d=4,o=5,b=107:8c#,8d.,16e,f.,p,2c6\n');
  // One track: nothing asked, nothing left out.
  assert.equal(await page.textContent('#status'), 'one track.rtttl をダウンロードしました。');
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'info');
});

test('playing renders the sound, heard through an OfflineAudioContext', async () => {
  await resetDocument();
  await page.click('#play');
  await page.waitForFunction(() => document.body.dataset.playing === 'true');
  assert.ok(Number(await page.getAttribute('body', 'data-samples')) > 22050);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.body.dataset.playing === 'false');
  const heard = await page.evaluate(async () => {
    const bytes = new TextEncoder().encode('#TITLE "a"\nA\tt125 o5 a1\n');
    const sound = window.kestrune.render(window.kestrune.compile(bytes).qkt);
    const context = new OfflineAudioContext(1, sound.pcm.length, sound.sampleRate);
    const buffer = context.createBuffer(1, sound.pcm.length, sound.sampleRate);
    buffer.getChannelData(0).set(Float32Array.from(sound.pcm, (s) => s / 32768));
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start();
    const out = (await context.startRendering()).getChannelData(0);
    // A whole note of a at 880 Hz: count the rising zero crossings of its middle second.
    let crossings = 0;
    let energy = 0;
    const from = Math.floor(out.length / 4);
    for (let i = from; i < from + sound.sampleRate; i++) {
      if (out[i - 1] < 0 && out[i] >= 0) crossings++;
      energy += out[i] * out[i];
    }
    return { seconds: out.length / sound.sampleRate, crossings, rms: Math.sqrt(energy / sound.sampleRate) };
  });
  assert.ok(Math.abs(heard.seconds - 1.92) < 0.05, `a whole note at 125 lasts 1.92 s, not ${heard.seconds}`);
  assert.ok(Math.abs(heard.crossings - 880) <= 2, `${heard.crossings} cycles a second`);
  assert.ok(heard.rms > 0.05);
});

test('a Shift_JIS file opens with its text', async () => {
  for (const name of ['title_kanji.mml', 'title_halfwidth_kana.mml', 'title_mixed.mml']) {
    const file = join(root, 'tests/data', name);
    await page.setInputFiles('#file-input', file);
    await page.waitForFunction((n) => document.getElementById('file-name').textContent === n, name);
    const text = await page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'));
    const expected = execFileSync('iconv', ['-f', 'CP932', '-t', 'UTF-8', file], { encoding: 'utf8' });
    assert.equal(text, expected.replace(/\r\n/g, '\n'), name);
  }
});

test('a melody file opens as its MML', async () => {
  await page.setInputFiles('#qkt-input', join(root, 'tests/data/sample.qkt'));
  await page.locator('#qkt-view').waitFor();
  const expected = runCli(['--dump', join(root, 'tests/data/sample.qkt')]);
  assert.equal((await page.textContent('#qkt-mml')).trimEnd(), expected.stdout.join('\n'));
  await page.click('#qkt-close');
});

// 開く knows a file by its bytes, not its name: a melody file shows its MML,
// a MIDI file its import; neither opens as text.
test('開く shows a melody file as its MML and takes a MIDI file to the import', async () => {
  await resetDocument();
  const qkt = readFileSync(join(root, 'tests/data/sample.qkt'));
  for (const name of ['sample.qkt', 'sample.mml']) {
    await page.setInputFiles('#file-input', { name, mimeType: 'application/octet-stream', buffer: qkt });
    await page.locator('#qkt-view').waitFor();
    assert.equal(await page.textContent('#qkt-name'), name);
    const expected = runCli(['--dump', join(root, 'tests/data/sample.qkt')]);
    assert.equal((await page.textContent('#qkt-mml')).trimEnd(), expected.stdout.join('\n'));
    await page.click('#qkt-close');
    assert.equal(await page.textContent('#file-name'), 'kirakira.mml');
  }
  // エディタで開く: the MML as a new piece named after the file.
  await page.setInputFiles('#file-input', join(root, 'tests/data/sample.qkt'));
  await page.locator('#qkt-view').waitFor();
  await page.click('#qkt-edit');
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'sample.mml');
  const text = await page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'));
  assert.match(text, /^#TITLE "Sample"\n/);

  const midi = cliFile('cli.mid', (path) => ['--midi', path]);
  for (const name of ['kirakira.mid', 'kirakira.txt']) {
    await page.setInputFiles('#file-input', { name, mimeType: 'application/octet-stream', buffer: midi });
    await page.locator('#midi-view').waitFor();
    assert.equal(await page.textContent('#midi-name'), name);
    assert.equal(await page.locator('#midi-voices tbody tr').count(), 2);
    await page.click('#midi-cancel');
    await page.waitForFunction(() => !document.getElementById('midi-view').open);
  }
  // And a RIFF RMID wrapper around it: the whole file as the chunk "data".
  const rmid = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('RMIDdata'), Buffer.alloc(4), midi]);
  rmid.writeUInt32LE(rmid.length - 8, 4);
  rmid.writeUInt32LE(midi.length, 16);
  await page.setInputFiles('#file-input', { name: 'wrapped.rmi', mimeType: 'application/octet-stream', buffer: rmid });
  await page.locator('#midi-view').waitFor();
  assert.equal(await page.textContent('#midi-name'), 'wrapped.rmi');
  await page.click('#midi-cancel');
  assert.equal(await page.textContent('#file-name'), 'sample.mml');
  assert.deepEqual(session.errors, []);
});

test('a file the page cannot take gets one clear message', async () => {
  const cases = [
    { input: '#file-input', name: 'song.mml', bytes: Buffer.from([0x41, 0x09, 0x63, 0x00, 0x01]), message: 'ファイル song.mml はMMLファイルではありません。' },
    { input: '#file-input', name: 'huge.mml', bytes: Buffer.alloc(5 * 1024 * 1024, 0x63), message: 'ファイル huge.mml は大きすぎます（4MBまで）。' },
    { input: '#qkt-input', name: 'broken.qkt', bytes: Buffer.from([0x01, 0x02, 0x03]), message: /^ファイル broken\.qkt はQKTファイルとして読めません（オフセット 0：/ },
  ];
  for (const c of cases) {
    await page.setInputFiles(c.input, { name: c.name, mimeType: 'application/octet-stream', buffer: c.bytes });
    await page.waitForFunction((name) => document.getElementById('status').textContent.includes(name), c.name);
    const status = await page.textContent('#status');
    if (typeof c.message === 'string') assert.equal(status, c.message);
    else assert.match(status, c.message);
    assert.equal(await page.getAttribute('#status', 'data-kind'), 'error');
  }
  assert.deepEqual(session.errors, []);
});

// A piece of whole rests at t94 (56,298 samples each) and then a note.
function longPiece(name, rests, note = 'c4') {
  const path = join(folder, name);
  writeFileSync(path, `#TITLE "Long"\r\nA\tt94 ${'r1'.repeat(rests)}${note}\r\n`);
  return path;
}

async function openLong(path) {
  await page.setInputFiles('#file-input', path);
  await page.waitForFunction((name) => document.getElementById('file-name').textContent === name, basename(path));
}

// Clicks button and gives the status line once it has changed.
async function statusAfter(button) {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.click(button);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  return { text: await page.textContent('#status'), kind: await page.getAttribute('#status', 'data-kind') };
}

// Sample counts wrap at 2^32 in 32-bit WebAssembly: 54 hours would play as
// 90 s of the wrong sound, and a WAV file of it look whole.
test('a piece too long for the browser or a WAV file is refused with one message, never played wrong', async () => {
  const errors = session.errors.length;
  const hours54 = longPiece('hours54.mml', 76325);
  await openLong(hours54);
  assert.deepEqual(await statusAfter('#play'),
    { text: '音が長すぎてブラウザでは再生できません（約54時間、ブラウザでは約6時間まで）', kind: 'error' });
  assert.notEqual(await page.getAttribute('body', 'data-playing'), 'true');
  const run = runCli(['--wav', join(folder, 'hours54.wav'), hours54]);
  assert.notEqual(run.status, 0);
  assert.ok(run.stderr.some((line) => line.includes('音が長すぎてWAVファイルに入りません（約54時間、WAVファイルは約27時間まで）')),
    run.stderr.join('\n'));
  assert.deepEqual(await statusAfter('#wav'),
    { text: '音が長すぎてWAVファイルに入りません（約54時間、WAVファイルは約27時間まで）', kind: 'error' });

  // 10 hours fit a WAV file's sizes, but not an AudioBuffer of floats, nor
  // the module's memory as a WAV file (20 hours aborted it).
  await openLong(longPiece('hours10.mml', 14100));
  assert.deepEqual(await statusAfter('#play'),
    { text: '音が長すぎてブラウザでは再生できません（約10時間、ブラウザでは約6時間まで）', kind: 'error' });
  assert.deepEqual(await statusAfter('#wav'),
    { text: '音が長すぎてブラウザではWAVファイルを作れません（約10時間、ブラウザでは約6時間まで）', kind: 'error' });

  // 3.8 MB of rests, 1,347 hours.
  await openLong(longPiece('rests.mml', 1900000, ''));
  assert.deepEqual(await statusAfter('#play'),
    { text: '音が長すぎてブラウザでは再生できません（約1347時間、ブラウザでは約6時間まで）', kind: 'error' });
  assert.deepEqual(session.errors.slice(errors), []);
});

test('a sound the browser will not make a buffer for is refused with its reason', async () => {
  const errors = session.errors.length;
  await resetDocument();
  await page.evaluate(() => {
    window.realCreateBuffer = AudioContext.prototype.createBuffer;
    AudioContext.prototype.createBuffer = () => { throw new RangeError('Array buffer allocation failed'); };
  });
  try {
    assert.deepEqual(await statusAfter('#play'),
      { text: 'ブラウザがこの音を再生できません（Array buffer allocation failed）', kind: 'error' });
    assert.notEqual(await page.getAttribute('body', 'data-playing'), 'true');
  } finally {
    await page.evaluate(() => { AudioContext.prototype.createBuffer = window.realCreateBuffer; });
  }
  assert.deepEqual(session.errors.slice(errors), []);
});

test('colours come from the core scanner, one class a command', async () => {
  await resetDocument();
  await checkedAfter(() => typeAtEnd('\nAB\tt125 o5 l8 c+4. r8 > @1 x ;end'));
  const tokens = await page.evaluate(() => {
    const line = [...document.querySelectorAll('.cm-line')].at(-1);
    return [...line.querySelectorAll('[class*="k-"]')].map((s) => [s.className.split(' ').find((c) => c.startsWith('k-')), s.textContent]);
  });
  assert.deepEqual(tokens, [
    ['k-track', 'AB'], ['k-tempo', 't125'], ['k-octave', 'o5'], ['k-length', 'l8'], ['k-note', 'c+4.'],
    ['k-rest', 'r8'], ['k-octave', '>'], ['k-ignored', '@1'], ['k-unknown', 'x'], ['k-comment', ';end'],
  ]);
});

test('the page\'s lines are the message catalogue\'s, filled in order, and a name it lacks is refused', async () => {
  const got = await page.evaluate(() => {
    const { text } = window.kestrune;
    let refused = '';
    try {
      text('noSuchLine');
    } catch (error) {
      refused = error.message;
    }
    return {
      ready: text('ready'),
      unreadable: text('qktUnreadable', 'a.qkt', 'why'),
      tooLarge: text('tooLarge', 'b.mml', 4),
      refused,
    };
  });
  assert.equal(got.ready, 'MMLを入力してください。F9でコンパイル、F5で再生します。');
  assert.equal(got.unreadable, 'ファイル a.qkt はQKTファイルとして読めません（why）。');
  assert.equal(got.tooLarge, 'ファイル b.mml は大きすぎます（4MBまで）。');
  assert.match(got.refused, /noSuchLine/);
});

test('the status says when playing stopped, by Esc or at the end of the piece', async () => {
  await resetDocument();
  await page.click('#play');
  await page.waitForFunction(() => document.body.dataset.playing === 'true');
  assert.equal(await page.textContent('#status'), '再生しています。');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.body.dataset.playing === 'false');
  assert.equal(await page.textContent('#status'), '停止しました。');
  // A sixteenth note at t150 ends on its own within a second.
  const short = Buffer.from('#TITLE "s"\r\nA\tt150 c16\r\n');
  await page.setInputFiles('#file-input', { name: 'short.mml', mimeType: 'text/plain', buffer: short });
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'short.mml');
  await page.click('#play');
  await page.waitForFunction(() => document.body.dataset.playing === 'true');
  await page.waitForFunction(() => document.body.dataset.playing === 'false');
  assert.equal(await page.textContent('#status'), '再生が終わりました。');
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'info');
});

test('an indented comment line is coloured a comment, as the converter and the window read it', async () => {
  await resetDocument();
  await checkedAfter(() => typeAtEnd('\n  ; A\tc d e'));
  const tokens = await page.evaluate(() => {
    const line = [...document.querySelectorAll('.cm-line')].at(-1);
    return [...line.querySelectorAll('[class*="k-"]')].map((s) => [s.className.split(' ').find((c) => c.startsWith('k-')), s.textContent]);
  });
  assert.deepEqual(tokens, [['k-comment-line', '  ; A\tc d e']]);
});

// tests/data/encodings.txt: judgement, bytes in hex, what.
function encodingCases() {
  return readFileSync(join(root, 'tests/data/encodings.txt'), 'latin1').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => {
      const [judgement, hex, what] = line.split('\t');
      return { judgement, bytes: Buffer.from(hex.replace(/ /g, ''), 'hex'), what };
    });
}

test('the page opens and warns about each file of the encoding table as kestrune-cli and the window judge it', async () => {
  const cases = encodingCases();
  assert.ok(cases.length >= 10);
  const judged = await page.evaluate((all) => all.map((hex) => {
    const bytes = Uint8Array.from(hex.match(/../g), (h) => parseInt(h, 16));
    const warned = window.kestrune.compile(bytes).diagnostics.some((d) => d.code === 519);  // kLooksLikeUtf8
    return { opened: window.kestrune.decodeSource(bytes).encoding, warned };
  }), cases.map((c) => c.bytes.toString('hex')));
  cases.forEach((c, i) => {
    const path = join(folder, `encoding-${i}.mml`);
    writeFileSync(path, c.bytes);
    const cli = runCli(['--check', '--diagnostics-format=json', path]);
    const cliWarned = cli.stderr.join('\n').includes('"code": 519');
    assert.deepEqual([c.what, judged[i].opened, judged[i].warned, cliWarned],
      [c.what, c.judgement, c.judgement === 'UTF-8', c.judgement === 'UTF-8']);
  });
});

test('playing from the cursor starts at the note under it', async () => {
  await resetDocument();
  // Line 4 is track A's second line: "ggffeed2 ggffeed2" after 14 beats of line 3.
  await page.click('.cm-content');
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Home');
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');  // after "A\tgg"
  await page.keyboard.press('Shift+F5');
  await page.waitForFunction(() => document.body.dataset.playing === 'true');
  const from = 48 * 16 + 48 * 2;
  assert.equal(await page.getAttribute('body', 'data-from-tick'), String(from));
  // The playhead moves on from there with the sound.
  await page.waitForFunction((tick) => Number(document.body.dataset.playhead) > tick + 24, from);
  await page.keyboard.press('Escape');
});

test('the page works opened from the disk, with no server', async () => {
  const other = await session.browser.newPage();
  await other.goto(`file://${join(session.webDir, 'index.html')}`);
  await other.waitForSelector('body[data-ready="true"]');
  const result = await other.evaluate(() => window.kestrune.ready.then((k) => k.compile(new TextEncoder().encode('A\tt125 c')).messages));
  assert.deepEqual(result, ['警告：タイトルがありません。']);
  await other.close();
});

test('every character of Shift_JIS encodes to a code that reads back as itself', async () => {
  const wrong = await page.evaluate(() => {
    const { encode, decode } = window.kestrune;
    const found = [];
    for (let lead = 0x81; lead <= 0xfc; lead++) {
      if (lead >= 0xa0 && lead <= 0xdf) continue;
      for (let trail = 0x40; trail <= 0xfc; trail++) {
        const text = decode(new Uint8Array([lead, trail]));
        if (text.length !== 1 || text === '\ufffd') continue;
        const back = encode(text);
        if (back.length !== 2 || decode(back) !== text) found.push(lead.toString(16) + trail.toString(16));
      }
    }
    for (let b = 0; b < 0x100; b++) {
      const text = decode(new Uint8Array([b]));
      if (text !== '\ufffd' && (encode(text).length !== 1 || encode(text)[0] !== b)) found.push(b.toString(16));
    }
    return found;
  });
  assert.deepEqual(wrong, []);
});

test('saving writes the text back as the Shift_JIS file it was, with what was typed', async () => {
  const file = join(root, 'tests/data/title_mixed.mml');
  await page.setInputFiles('#file-input', file);
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'title_mixed.mml');
  await typeAtEnd('B\tt125 e ; ｶﾀｶﾅ 漢字 Ⅰⅱ');
  const saved = await downloadOf('#save');
  assert.equal(saved.name, 'title_mixed.mml');
  const typed = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: 'B\tt125 e ; ｶﾀｶﾅ 漢字 Ⅰⅱ' });
  assert.deepEqual(saved.bytes, Buffer.concat([readFileSync(file), typed]));
});

test('a file dropped on the page opens, and its warnings are marked', async () => {
  // "a" names no track: a warning on a piece that still compiles.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    const bytes = new TextEncoder().encode('#TITLE "d"\r\nA\tt125 c\r\na\tc\r\n');
    transfer.items.add(new File([bytes], 'dropped.mml'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  });
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'dropped.mml');
  const mark = page.locator('.cm-lintRange-warning');
  await mark.waitFor();
  assert.equal(await page.locator('.cm-lintRange-error').count(), 0);
  const line = await mark.evaluate((node) => [...document.querySelectorAll('.cm-line')].indexOf(node.closest('.cm-line')) + 1);
  assert.equal(line, 3);
});

// ---- Every mistake marked, and its fixes.

function lastLines(count) {
  return page.evaluate((n) => [...document.querySelectorAll('.cm-line')].slice(-n).map((l) => l.textContent), count);
}

// The lint tooltip of the mark whose text is text, hovered.
async function tooltipOf(severity, text) {
  await page.locator(`.cm-lintRange-${severity}`, { hasText: text }).last().hover();
  const tooltip = page.locator('.cm-tooltip-lint');
  await tooltip.waitFor();
  return tooltip;
}

test('every mistake of a line is marked, each with what the command line says under it', async () => {
  await resetDocument();
  // The note's length comes from "l64", which the phone cannot play; "q"
  // is no command; "o9" is no octave.
  await checkedAfter(async () => {
    await typeAtEnd('\nA');
    await page.keyboard.press('Tab');
    await page.keyboard.type('l64 c q o9 e');
  });
  const errors = page.locator('.cm-lintRange-error');
  await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-error').length === 3);
  assert.deepEqual(await errors.allTextContents(), ['c', 'q', 'o9']);
  // Where the failing length was set, marked faintly.
  assert.deepEqual(await page.locator('.cm-lintRange-info').allTextContents(), ['l64']);
  const tooltip = await tooltipOf('error', 'o9');
  assert.match(await tooltip.textContent(), /音程が範囲外です。\s*備考：o の値は 1～8 です/);
  await page.mouse.move(0, 0);
  const first = await tooltipOf('error', 'c');
  assert.match(await first.textContent(), /備考：音長はここで指定されています。/);
  assert.match(await first.textContent(), /備考：携帯電話で使える音長は/);
  await page.mouse.move(0, 0);
});

test('a fix in the mark\'s tooltip is applied, and undone in one step', async () => {
  await resetDocument();
  await checkedAfter(async () => {
    await typeAtEnd('\nA');
    await page.keyboard.press('Tab');
    await page.keyboard.type('c q');
  });
  const tooltip = await tooltipOf('error', 'q');
  const action = tooltip.locator('.cm-diagnosticAction', { hasText: '修正：「Q」に置き換える。' });
  await checkedAfter(() => action.click());
  assert.deepEqual(await lastLines(1), ['A\tc Q']);
  await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-error').length === 0);
  await page.mouse.move(0, 0);
  await page.click('.cm-content');
  await checkedAfter(() => page.keyboard.press('Control+z'));
  assert.deepEqual(await lastLines(1), ['A\tc q']);
});

test('すべての安全な修正を適用 applies every safe fix at once, undone in one step', async () => {
  await resetDocument();
  assert.equal(await page.isDisabled('#fix-all'), true);  // the example needs none
  assert.equal(await page.textContent('#fix-all'), 'すべての安全な修正を適用');
  // A track named in lower case, and "q" that likely meant "Q".
  await checkedAfter(async () => {
    await typeAtEnd('\nb');
    await page.keyboard.press('Tab');
    await page.keyboard.type('c\nA');
    await page.keyboard.press('Tab');
    await page.keyboard.type('c q');
  });
  await page.waitForFunction(() => !document.getElementById('fix-all').disabled);
  await checkedAfter(() => page.click('#fix-all'));
  assert.deepEqual(await lastLines(2), ['B\tc', 'A\tc Q']);
  await page.waitForFunction(() => document.getElementById('fix-all').disabled);
  await checkedAfter(() => page.keyboard.press('Control+z'));
  assert.deepEqual(await lastLines(2), ['b\tc', 'A\tc q']);
});
