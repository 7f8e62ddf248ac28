// A MIDI file imported in the page against kestrune-cli --import-midi: the
// same MML bytes, summary, voices and reasons for the same options, on our
// own --midi files of the fixtures, abcmidi's example tunes and files cut or
// bent out of shape; then the page's dialog as a person uses it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cli, midiOfTracks, openPage, root } from './page.mjs';

const abcExamples = '/usr/share/doc/abcmidi/examples';
let session;
let page;
let folder;

before(async () => {
  session = await openPage();
  page = session.page;
  folder = mkdtempSync(join(tmpdir(), 'kestrune-import-'));
});
after(async () => {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
});

// kestrune-cli run in the folder, so a file's name is as the page gives it.
function cliIn(args) {
  const run = spawnSync(cli, args, { cwd: folder, encoding: 'latin1' });
  const lines = (text) => text.split('\n').filter((line) => line !== '');
  return { status: run.status, stdout: lines(run.stdout), stderr: lines(Buffer.from(run.stderr, 'latin1').toString('utf8')) };
}

function midiOfFixture(name) {
  const mid = `${name.replace(/\.mml$/, '')}.mid`;
  const run = cliIn(['--midi', mid, join(root, 'tests/data', name)]);
  return run.status === 0 ? mid : null;
}

function midiOfTune(name) {
  const mid = `${name.replace(/\.abc$/, '')}.mid`;
  const run = spawnSync('abc2midi', [join(abcExamples, name), '-o', join(folder, mid)]);
  return run.status === 0 && existsSync(join(folder, mid)) ? mid : null;
}

function haveAbc2midi() {
  return spawnSync('abc2midi', ['-ver']).error === undefined && existsSync(abcExamples);
}

// A MIDI file wrapped as RIFF RMID, as a .rmi file is.
function rmiOf(mid) {
  const data = readFileSync(join(folder, mid));
  const chunk = Buffer.alloc(8);
  chunk.write('data', 0, 'latin1');
  chunk.writeUInt32LE(data.length, 4);
  const head = Buffer.alloc(12);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(4 + 8 + data.length, 4);
  head.write('RMID', 8, 'latin1');
  const name = mid.replace(/\.mid$/, '.rmi');
  writeFileSync(join(folder, name), Buffer.concat([head, chunk, data]));
  return name;
}

function written(name, bytes) {
  writeFileSync(join(folder, name), bytes);
  return name;
}

// The options, as the page takes them and as kestrune-cli's arguments.
const kOptionSets = [
  { page: {}, cli: [] },
  { page: { maxVoices: 1 }, cli: ['--max-voices', '1'] },
  { page: { voices: [2, 1] }, cli: ['--voices', '2,1'] },
  { page: { voices: [9] }, cli: ['--voices', '9'] },  // no such voice, mostly
  { page: { transpose: -5 }, cli: ['-t', '-5'] },
  { page: { fit: 'fold' }, cli: ['--fit', 'fold'] },
  { page: { fit: 'octave' }, cli: ['--fit', 'octave'] },
  { page: { tempo: 150 }, cli: ['--tempo', '150'] },
  { page: { fit: 'none' }, cli: ['--fit', 'none'] },  // a note out of range fails
  { page: { splitChords: true, maxVoices: 27 }, cli: ['--split-chords', '--max-voices', '27'] },
  { page: { keepSilence: true }, cli: ['--keep-silence'] },
];

// The summary an MML file of the import holds as its comments before its
// first track line (the bar numbers among the tracks are not of it), and
// the voices it kept, by their numbers.
function commentsOf(mml) {
  const lines = decodeCp932(mml).split('\n');
  const tracks = lines.findIndex((line) => !line.startsWith('#') && !line.startsWith(';') && line.trim() !== '');
  const summary = lines.slice(0, tracks < 0 ? lines.length : tracks).filter((line) => line.startsWith('; '))
    .map((line) => line.slice(2));
  const kept = summary.map((line) => /^声部 (\d+)（/.exec(line)).filter((m) => m !== null).map((m) => Number(m[1]));
  return { summary, kept };
}

// What kestrune-cli gives for one file and option set: the MML file's
// bytes, its summary (as its comments hold it: the command's own lines may
// name its options besides) and the voices kept, or the reason after the
// file's name.
function reference(name, set, index) {
  const out = `out-${index}.mml`;
  rmSync(join(folder, out), { force: true });
  const run = cliIn(['--import-midi', name, ...set.cli, '-o', out]);
  const list = cliIn(['--import-midi', name, '--list', ...(set.page.splitChords ? ['--split-chords'] : [])]);
  const voices = list.status === 0 ? list.stdout.slice(1).map((line) => {
    // The rank and its reason (words with blanks) stand between the
    // channel and the notes; the range, which has no blank, follows them.
    const m = /^ *(\d+) +(\d+) +(\d+) +\d+ +.*? (\d+) +(o\S+) +(\d+)(?: |$)/.exec(line);
    assert.ok(m !== null, line);
    const [, voice, track, channel, notes, range, mostAtOnce] = m;
    // stdout is read as latin1, for the MML's bytes; the range is UTF-8.
    return [...[voice, track, channel, notes].map(Number), Buffer.from(range, 'latin1').toString('utf8'), Number(mostAtOnce)];
  }) : [];
  if (run.status !== 0) {
    assert.equal(run.stderr.length, 1, run.stderr.join('\n'));
    assert.ok(run.stderr[0].startsWith(`${name}: `), run.stderr[0]);
    return { ok: false, mml: null, summary: [], kept: [], message: run.stderr[0].slice(name.length + 2), voices };
  }
  const mml = readFileSync(join(folder, out));
  const { summary, kept } = commentsOf(mml);
  // The lines the command prints are those, but for the one that names its options.
  assert.equal(run.stderr.length, summary.length, run.stderr.join('\n'));
  run.stderr.forEach((line, i) => {
    if (line !== summary[i]) assert.ok(line.includes('--list') && !summary[i].includes('--'), line);
  });
  return { ok: true, mml: mml.toString('base64'), summary, kept, message: '', voices };
}

test('importMidi gives the MML, summary, voices, voices kept and reasons kestrune-cli gives', async () => {
  const files = readdirSync(join(root, 'tests/data')).filter((n) => n.endsWith('.mml')).sort().map(midiOfFixture);
  const own = files.filter((f) => f !== null);
  assert.ok(own.length >= 10, 'most fixtures compile, so have a MIDI file');
  if (haveAbc2midi()) {
    for (const tune of readdirSync(abcExamples).filter((n) => n.endsWith('.abc')).sort()) {
      const mid = midiOfTune(tune);
      if (mid !== null) files.push(mid);
    }
  }
  files.push(rmiOf(own[0]));
  const whole = readFileSync(join(folder, own[0]));
  files.push(written('cut.mid', whole.subarray(0, whole.length - 5)));
  files.push(written('header.mid', Buffer.from('MThd\0\0\0\x06\0\x01\0\x02', 'latin1')));
  files.push(written('smpte.mid', Buffer.concat([Buffer.from('MThd\0\0\0\x06\0\0\0\x01\xE7\x28', 'latin1'), whole.subarray(14)])));
  files.push(written('nothing.mid', Buffer.alloc(0)));
  const cases = [];
  for (const name of files.filter((f) => f !== null)) {
    for (const set of kOptionSets) cases.push({ name, set, label: `${name} ${set.cli.join(' ')}`, index: cases.length });
  }
  const expected = cases.map((c) => reference(c.name, c.set, c.index));
  const inputs = cases.map((c) => ({ bytes: readFileSync(join(folder, c.name)).toString('base64'), name: c.name, options: c.set.page }));
  const actual = await page.evaluate((all) => {
    const fromBase64 = (s) => Uint8Array.from(atob(s), (ch) => ch.charCodeAt(0));
    const toBase64 = (b) => btoa(Array.from(b, (x) => String.fromCharCode(x)).join(''));
    return all.map(({ bytes, name, options }) => {
      const r = window.kestrune.importMidi(fromBase64(bytes), { ...options, name });
      return {
        ok: r.ok,
        mml: r.mml === null ? null : toBase64(r.mml),
        summary: r.summary,
        kept: r.ok ? r.kept : [],
        message: r.message,
        voices: r.voices.map((v) => [v.number, v.track + 1, v.channel + 1, v.notes, v.range, v.mostAtOnce]),
      };
    });
  }, inputs);
  const outcomes = new Set(expected.map((e) => e.ok));
  assert.ok(outcomes.has(true) && outcomes.has(false), 'the cases hold imports that work and imports that fail');
  let mismatches = 0;
  for (let i = 0; i < cases.length; i++) {
    try {
      assert.deepEqual(actual[i], expected[i], cases[i].label);
    } catch (error) {
      if (++mismatches <= 5) console.log(error.message);
    }
  }
  assert.equal(mismatches, 0, `${mismatches} of ${cases.length} cases differ from kestrune-cli`);
});

async function openMidi(name) {
  await closeDialog();
  await page.setInputFiles('#midi-input', join(folder, name));
  await page.locator('#midi-view').waitFor();
}

// A test that failed with the dialog open leaves the next one free to run.
async function closeDialog() {
  await page.evaluate(() => document.getElementById('midi-view').close());
}

// The page's own import of a folder's MIDI file, once for each of
// optionsList, as MML text with LF breaks.
async function pageImports(name, optionsList) {
  const bytes = readFileSync(join(folder, name)).toString('base64');
  return page.evaluate(([data, file, list]) => {
    const midi = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const decode = (mml) => new TextDecoder('shift_jis').decode(mml).replace(/\r\n/g, '\n');
    return list.map((o) => decode(window.kestrune.importMidi(midi, { name: file, ...o }).mml));
  }, [bytes, name, optionsList]);
}

async function editorText() {
  return page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'));
}

function cliMml(name, args) {
  const run = cliIn(['--import-midi', name, ...args, '-o', 'dialog.mml']);
  assert.equal(run.status, 0, run.stderr.join('\n'));
  return readFileSync(join(folder, 'dialog.mml'));
}

const decodeCp932 = (bytes) => new TextDecoder('shift_jis').decode(bytes).replace(/\r\n/g, '\n');

test('a MIDI file opens in a dialog of its voices, and OK puts its MML in the editor', async () => {
  // Five voices, the fourth with fewest notes: left unchecked at first.
  writeFileSync(join(folder, 'five.mml'), '#TITLE "Four"\r\nA\tt125 o5 cdefgab>c\r\nB\to4 c1c1\r\nC\to4 e2e2g2g2\r\nD\to4 g1\r\nE\to5 c4c4c4\r\n');
  assert.equal(cliIn(['--midi', 'song.mid', 'five.mml']).status, 0);
  await openMidi('song.mid');
  assert.equal(await page.textContent('#midi-name'), 'song.mid');
  const rows = await page.$$eval('#midi-voices tbody tr', (trs) => trs.map((tr) => [tr.querySelector('input').checked, ...[...tr.cells].slice(1).map((td) => td.textContent)]));
  assert.deepEqual(rows.map((r) => r[0]), [true, true, true, false, true]);
  // Voice, track and channel as --list counts them.
  const list = cliIn(['--import-midi', 'song.mid', '--list']).stdout.slice(1).map((line) => line.trim().split(/ +/).slice(0, 3));
  assert.deepEqual(rows.map((r) => r.slice(1, 4)), list);
  assert.deepEqual(rows[0].slice(5, 7), ['8', 'o5c–o6c']);  // the range as the MML names it
  // Checked as kestrune-cli keeps them by itself.
  const kept = commentsOf(cliMml('song.mid', [])).kept;
  assert.deepEqual(rows.map((r, i) => (r[0] ? i + 1 : 0)).filter((n) => n > 0), kept);
  assert.equal(await page.inputValue('#midi-tempo'), '125');
  await page.click('#midi-ok');
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'song.mml');
  const expected = cliMml('song.mid', []);
  assert.equal(await editorText(), decodeCp932(expected));
  // What the editor holds compiles, to the melody file kestrune-cli makes of that MML.
  writeFileSync(join(folder, 'song.mml'), expected);
  assert.equal(cliIn(['-o', 'song.qkt', 'song.mml']).status, 0);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#compile')]);
  await download.saveAs(join(folder, 'page.qkt'));
  assert.deepEqual(readFileSync(join(folder, 'page.qkt')), readFileSync(join(folder, 'song.qkt')));
});

test('the dialog imports the voices checked, at the transposition given', async () => {
  await openMidi('song.mid');
  await page.uncheck('#midi-voices tbody tr:nth-child(2) input');
  await page.check('#midi-voices tbody tr:nth-child(4) input');
  await page.fill('#midi-transpose', '-3');
  await page.dispatchEvent('#midi-transpose', 'change');
  assert.match(await page.textContent('#midi-summary'), /移調：-3 半音/);
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  assert.equal(await editorText(), decodeCp932(cliMml('song.mid', ['--voices', '1,3,4,5', '-t', '-3'])));
  // With no voice checked there is nothing to import.
  await openMidi('song.mid');
  for (let i = 1; i <= 5; i++) await page.uncheck(`#midi-voices tbody tr:nth-child(${i}) input`);
  assert.equal(await page.isDisabled('#midi-ok'), true);
  await page.click('#midi-cancel');
});

test('a tempo chosen in the dialog imports the file again at that tempo', async () => {
  // Quarter notes at 150 a minute: at t94 they come nearest as eighths,
  // which a tempo command rewritten in the MML would not give.
  writeFileSync(join(folder, 'fast.mml'), '#TITLE "Fast"\r\nA\tt150 o5 c4d4e4f4g2\r\n');
  assert.equal(cliIn(['--midi', 'fast.mid', 'fast.mml']).status, 0);
  await openMidi('fast.mid');
  assert.equal(await page.inputValue('#midi-tempo'), '150');
  assert.deepEqual(await page.$$eval('#midi-tempo option', (os) => os.map((o) => o.value)), ['94', '107', '125', '150']);
  await page.selectOption('#midi-tempo', '94');
  assert.match(await page.textContent('#midi-summary'), /指定の t94/);
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  const [at94, at150] = await pageImports('fast.mid', [{ tempo: 94 }, { tempo: 150 }]);
  assert.equal(await editorText(), at94);
  const tracks = (mml) => mml.split('\n').filter((line) => line.startsWith('A\t')).join('\n');
  assert.match(tracks(at94), /^A\tt94 /);
  assert.notEqual(tracks(at94), tracks(at150).replace('t150', 't94'));
});

// 65,535 tracks once froze the tab for half a minute building a row each.
test('a MIDI file of 65,535 voices lists the busiest 200, says how many more, and imports those checked', async () => {
  const errors = session.errors.length;
  writeFileSync(join(folder, 'many.mid'), midiOfTracks(65535));
  await openMidi('many.mid');
  const numbers = await page.$$eval('#midi-voices tbody tr', (trs) => trs.map((tr) => Number(tr.cells[1].textContent)));
  assert.equal(numbers.length, 200);
  assert.deepEqual(numbers, Array.from({ length: 200 }, (_, i) => 7 * (i + 1)));
  assert.equal(await page.isVisible('#midi-unlisted'), true);
  assert.equal(await page.textContent('#midi-unlisted'), 'ほか 65335 声部は音が少ないので一覧にありません');
  await page.uncheck('#midi-voices tbody tr:nth-child(1) input');
  await page.check('#midi-voices tbody tr:nth-child(200) input');
  // Those the import kept by itself, less voice 7, and voice 1400.
  const checked = await page.$$eval('#midi-voices tbody input:checked', (boxes) => boxes.map((box) => box.value));
  assert.ok(!checked.includes('7') && checked.includes('1400'), checked.join());
  await page.click('#midi-ok');
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'many.mml');
  assert.equal(await editorText(), decodeCp932(cliMml('many.mid', ['--voices', checked.join(',')])));
  assert.deepEqual(session.errors.slice(errors), []);
  // A file of few voices lists them all, and says nothing of more.
  writeFileSync(join(folder, 'few.mid'), midiOfTracks(3));
  await openMidi('few.mid');
  assert.equal(await page.$$eval('#midi-voices tbody tr', (trs) => trs.length), 3);
  assert.equal(await page.isVisible('#midi-unlisted'), false);
  await closeDialog();
});

test('a MIDI file that does not read gets one clear message, opened or dropped', async () => {
  await closeDialog();
  const bytes = Buffer.from('MThd\0\0\0\x06\0\x01\0\x02\0\x60MTrk\0\0\0\x10', 'latin1');
  await page.setInputFiles('#midi-input', { name: 'broken.mid', mimeType: 'audio/midi', buffer: bytes });
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('broken.mid'));
  const expected = cliIn(['--import-midi', written('broken.mid', bytes)]).stderr[0].slice('broken.mid: '.length);
  assert.equal(await page.textContent('#status'), `ファイル broken.mid はMIDIファイルとして読み込めません（${expected}）。`);
  assert.equal(await page.getAttribute('#status', 'data-kind'), 'error');
  assert.equal(await page.evaluate(() => document.getElementById('midi-view').open), false);
  // Dropped under a name that is no MIDI file's, it is known by its first bytes.
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'dropped.txt'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, bytes.toString('base64'));
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('dropped.txt'));
  assert.equal(await page.textContent('#status'), `ファイル dropped.txt はMIDIファイルとして読み込めません（${expected}）。`);
  assert.deepEqual(session.errors, []);
});

// What the page hands Web Audio, kept: each buffer started, as samples.
async function keepSoundsStarted() {
  await page.evaluate(() => {
    window.soundsStarted = [];
    if (window.keepingSounds) return;
    window.keepingSounds = true;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function keep(...args) {
      window.soundsStarted.push(Array.from(this.buffer.getChannelData(0)));
      return start.apply(this, args);
    };
  });
}

test('the preview plays the import as the phone would, with voices soloed or muted', async () => {
  writeFileSync(join(folder, 'duet.mml'), '#TITLE "Duet"\r\nA\tt125 o5 cdefg\r\nB\to4 e2g4\r\n');
  assert.equal(cliIn(['--midi', 'duet.mid', 'duet.mml']).status, 0);
  await keepSoundsStarted();
  await openMidi('duet.mid');
  assert.deepEqual(await page.$$eval('#midi-voices thead th', (ths) => ths.slice(-2).map((th) => th.textContent)), ['ソロ', 'ミュート']);
  const row = (n, kind) => `#midi-voices tbody tr:nth-child(${n}) input.${kind}`;
  const preview = async () => {
    await page.click('#midi-preview');
    await page.waitForFunction(() => document.getElementById('midi-view').dataset.previewing === 'true');
  };
  // Each change while the preview plays starts it again as it now stands.
  await preview();                   // 0: both
  await page.check(row(1, 'mute'));  // 1: the second
  await page.uncheck(row(1, 'mute')); // 2: both
  await page.check(row(2, 'solo'));  // 3: the second
  await preview();                   // 4: the second
  await page.check(row(1, 'solo'));  // 5: both
  await preview();                   // 6: both
  await page.check(row(2, 'mute'));  // 7: the first
  await preview();                   // 8: the first
  const bytes = readFileSync(join(folder, 'duet.mid')).toString('base64');
  const heard = await page.evaluate((data) => {
    const midi = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const imported = window.kestrune.importMidi(midi, { name: 'duet.mid' });
    const whole = Array.from(window.kestrune.render(window.kestrune.compile(imported.mml).qkt).pcm, (x) => x / 32768);
    const equal = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
    // Each sound as the first it equals: -1 for the import's MML compiled
    // and rendered, as its WAV file would be.
    const sounds = window.soundsStarted;
    return sounds.map((s, i) => (equal(s, whole) ? -1 : sounds.findIndex((t, j) => j <= i && equal(s, t))));
  }, bytes);
  assert.deepEqual(heard, [-1, 1, -1, 1, 1, -1, -1, 7, 7]);
  // Soloing and muting leave the import as it was.
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  assert.equal(await editorText(), decodeCp932(cliMml('duet.mid', [])));
  assert.equal(await page.evaluate(() => document.getElementById('midi-view').dataset.previewing), 'false');
});

test('the dialog shows the import\'s length beside the file\'s, as the tempo chosen makes it', async () => {
  writeFileSync(join(folder, 'four.mml'), '#TITLE "Four"\r\nA\tt150 o5 c4d4e4f4\r\n');
  assert.equal(cliIn(['--midi', 'four.mid', 'four.mml']).status, 0);
  await openMidi('four.mid');
  assert.equal(await page.textContent('#midi-lengths'), '長さ：元の曲 1.6 秒、取り込み後 1.6 秒');
  await page.selectOption('#midi-tempo', '94');  // as eighths: 4 * 60 / 94 / 2 seconds
  assert.equal(await page.textContent('#midi-lengths'), '長さ：元の曲 1.6 秒、取り込み後 1.3 秒');
  await page.uncheck('#midi-voices tbody tr:nth-child(1) input.use');
  assert.equal(await page.isVisible('#midi-lengths'), false);
  assert.equal(await page.isDisabled('#midi-preview'), true);
  await closeDialog();
});

test('the bars chosen in the dialog are the ones imported', async () => {
  writeFileSync(join(folder, 'bars.mml'), '#TITLE "Bars"\r\nA\tt125 o5 cdef gab>c <cdef gab>c\r\n');
  assert.equal(cliIn(['--midi', 'bars.mid', 'bars.mml']).status, 0);
  await openMidi('bars.mid');
  assert.equal(await page.inputValue('#midi-from-bar'), '');
  await page.fill('#midi-from-bar', '2');
  await page.dispatchEvent('#midi-from-bar', 'change');
  await page.fill('#midi-to-bar', '3');
  await page.dispatchEvent('#midi-to-bar', 'change');
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  const [part, whole] = await pageImports('bars.mid', [{ voices: [1], fromBar: 2, toBar: 3 }, { voices: [1] }]);
  assert.equal(await editorText(), part);
  // Emptied again, the piece's own ends.
  await openMidi('bars.mid');
  assert.equal(await page.inputValue('#midi-to-bar'), '');
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  assert.equal(await editorText(), whole);
});

test('the silence kept in the dialog is imported, and left out again when unchecked', async () => {
  writeFileSync(join(folder, 'late.mml'), '#TITLE "Late"\r\nA\tt125 r1 r1 o5 cdef\r\nB\tr1 r1 o4 egcd\r\n');
  assert.equal(cliIn(['--midi', 'late.mid', 'late.mml']).status, 0);
  await openMidi('late.mid');
  assert.equal(await page.isChecked('#midi-keep-silence'), false);
  await page.check('#midi-keep-silence');
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  const [kept, dropped] = await pageImports('late.mid', [{ voices: [1, 2], keepSilence: true }, { voices: [1, 2] }]);
  assert.match(kept, /\nA\tt125 r1 r1 /);
  assert.equal(await editorText(), kept);
  // A file opened afresh starts unchecked; unchecked, the rests are gone.
  await openMidi('late.mid');
  assert.equal(await page.isChecked('#midi-keep-silence'), false);
  await page.check('#midi-keep-silence');
  await page.uncheck('#midi-keep-silence');
  await page.click('#midi-ok');
  await page.waitForFunction(() => !document.getElementById('midi-view').open);
  assert.equal(await editorText(), dropped);
});
