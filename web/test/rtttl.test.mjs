// kestrune-cli --rtttl read back by an independent RTTTL reader (npm's
// rtttl-parse), note by note, against our own MIDI file of the same piece:
// the same pitch (a note's MIDI key as our MIDI export gives it, as the
// reader's frequency), the same lengths and rests, and the tempo. Pieces:
// the fixtures, the example, hand-made ones over sharps, dots, ties, rests
// and octaves, and generated ones; each track that RTTTL can hold, and
// what it cannot refused with the reason.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { generatePiece, root, runCli } from './page.mjs';

const require = createRequire(import.meta.url);
const rtttl = require('rtttl-parse');

let folder;
before(() => { folder = mkdtempSync(join(tmpdir(), 'kestrune-rtttl-')); });
after(() => rmSync(folder, { recursive: true, force: true }));

// A Standard MIDI File's tempo (quarter notes a minute), division, and each
// track's notes and rests in order: {key, ticks}, key null for a rest.
function readMidi(bytes) {
  let at = 0;
  const number = (n) => { let v = 0; for (let i = 0; i < n; i++) v = v * 256 + bytes[at++]; return v; };
  const varLen = () => { let v = 0; let c; do { c = bytes[at++]; v = v * 128 + (c & 0x7f); } while (c & 0x80); return v; };
  assert.equal(String.fromCharCode(...bytes.subarray(0, 4)), 'MThd');
  at = 8;
  number(2);
  const count = number(2);
  const division = number(2);
  let tempo = null;
  const tracks = [];
  for (let t = 0; t < count; t++) {
    assert.equal(String.fromCharCode(...bytes.subarray(at, at + 4)), 'MTrk');
    at += 4;
    const end = number(4) + at;
    let tick = 0;
    let status = 0;
    let last = 0;  // where the last note ended
    const open = new Map();
    const events = [];
    while (at < end) {
      tick += varLen();
      if (bytes[at] & 0x80) status = bytes[at++];
      if (status === 0xff) {
        const type = bytes[at++];
        const length = varLen();
        if (type === 0x51) tempo = 60e6 / ((bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2]);
        at += length;
        continue;
      }
      const kind = status >> 4;
      const [key, velocity] = [bytes[at], bytes[at + 1]];
      at += kind === 0xc || kind === 0xd ? 1 : 2;
      if (kind === 0x9 && velocity > 0) {
        if (tick > last) events.push({ key: null, ticks: tick - last });
        open.set(key, tick);
      } else if (kind === 0x8 || kind === 0x9) {
        events.push({ key, ticks: tick - open.get(key) });
        open.delete(key);
        last = tick;
      }
    }
    tracks.push(events);
  }
  return { tempo, division, tracks };
}

// Consecutive rests as one: RTTTL splits a long one into several.
function joinRests(events) {
  const out = [];
  for (const e of events) {
    if (e.rest && out.length > 0 && out.at(-1).rest) out.at(-1).ms += e.ms;
    else out.push({ ...e });
  }
  return out;
}

// The frequency rtttl-parse gives a MIDI key: c4 = key 60 = 261.63 Hz, to 0.1 Hz.
const frequencyOf = (key) => Math.round(261.63 * 2 ** ((key - 60) / 12) * 10) / 10;

function parseQuietly(text) {
  // It warns of names over 10 characters and of tempos its list lacks (94, 107, 150).
  const warn = console.warn;
  const warnings = [];
  console.warn = (message) => warnings.push(message);
  try {
    return { ...rtttl.parse(text.trimEnd()), warnings };
  } finally {
    console.warn = warn;
  }
}

const kPieces = {
  'sharps.mml': '#TITLE "Sharps"\r\nA\tt150 o4 c+8 d+8 f+8 g+8 a+8 > c+16 d+16 f+8. < b2 r4\r\n',
  'dots.mml': '#TITLE "Dots"\r\nA\tt94 l4 o5 c. d8 e2. r8. f16 g1 a2. r2.\r\n',
  'ties.mml': '#TITLE "Ties"\r\nA\tt107 o5 c4&c8 r8 d2&d4 e8&f8 g16&g16 a4&a2 r1 r1 b1\r\n',
  'octaves.mml': '#TITLE "Octaves 4 to 6"\r\nA\tt125 o4 c e g b > c e g b > c e g b < < < c1\r\n',
  'tracks.mml': '#TITLE "Tracks"\r\nA\tt125 o5 cdef\r\nB\tt125 o4 r4 g2.\r\nC\tt125 o6 c8d8e8f8 g2\r\n',
};

function pieceFiles() {
  const files = [];
  for (const [name, text] of Object.entries(kPieces)) {
    const path = join(folder, name);
    writeFileSync(path, Buffer.from(text, 'latin1'));
    files.push(path);
  }
  for (const name of readdirSync(join(root, 'tests/data'))) {
    if (name.endsWith('.mml')) files.push(join(root, 'tests/data', name));
  }
  files.push(join(root, 'examples/kirakira.mml'));
  for (const seed of [1, 2, 3, 4]) {
    const path = join(folder, `generated-${seed}.mml`);
    writeFileSync(path, generatePiece(600, seed));
    files.push(path);
  }
  return files;
}

test('every track RTTTL holds reads back as our MIDI file plays it', () => {
  let compared = 0;
  let notes = 0;
  const refusals = new Set();
  for (const file of pieceFiles()) {
    const mid = join(folder, 'piece.mid');
    const made = runCli(['--midi', mid, file]);
    if (made.status !== 0) continue;  // a fixture that does not compile
    const midi = readMidi(readFileSync(mid));
    midi.tracks.forEach((track, v) => {
      const out = join(folder, 'piece.rtttl');
      rmSync(out, { force: true });
      const run = runCli(['--rtttl', out, '--rtttl-voice', String(v + 1), file]);
      const where = `${file} track ${v + 1}`;
      if (run.status !== 0) {
        // Refused with the file's message and the reason under it, and nothing written.
        assert.equal(run.status, 2, where);
        const at = run.stderr.findIndex((line) => /^ファイル .* を作成できません$/.test(line));
        assert.ok(at >= 0, `${where}: ${run.stderr.join('\n')}`);
        const reason = run.stderr[at + 1];
        assert.match(reason, /RTTTLの長さ|RTTTLの音域|音符も休符もありません|書き出すトラックがありません/, where);
        refusals.add(reason.replace(/.*(RTTTLの長さ|RTTTLの音域|音符も休符).*/, '$1'));
        assert.throws(() => readFileSync(out), where);
        return;
      }
      assert.deepEqual(run.stdout, ['RTTTLファイルの書き出しが終わりました。'], where);
      const text = readFileSync(out, 'latin1');
      assert.match(text, /^[A-Za-z0-9 ]{1,10}:d=\d+,o=\d,b=\d+:[^\n]*\n$/, where);
      const parsed = parseQuietly(text);
      assert.equal(Number(parsed.defaults.bpm), Math.round(midi.tempo), where);
      const beat = 60000 / Math.round(midi.tempo);
      const expected = joinRests(track.map((e) => ({
        rest: e.key === null, frequency: e.key === null ? 0 : frequencyOf(e.key), ms: (e.ticks / midi.division) * beat,
      })));
      const got = joinRests(parsed.melody.map((n) => ({ rest: n.note === 'p', frequency: n.frequency, ms: n.duration })));
      // Our MIDI file ends at the last note: a final rest is in RTTTL alone.
      if (got.length === expected.length + 1 && got.at(-1).rest) got.pop();
      assert.equal(got.length, expected.length, `${where}: ${text}`);
      for (let i = 0; i < got.length; i++) {
        assert.equal(got[i].rest, expected[i].rest, `${where} event ${i + 1}: ${text}`);
        assert.equal(got[i].frequency, expected[i].frequency, `${where} event ${i + 1}: ${text}`);
        assert.ok(Math.abs(got[i].ms - expected[i].ms) < 1e-6, `${where} event ${i + 1}: ${got[i].ms} ms, not ${expected[i].ms}: ${text}`);
      }
      compared++;
      notes += got.filter((e) => !e.rest).length;
    });
  }
  assert.ok(compared >= 15, `${compared} tracks compared`);
  assert.ok(notes >= 300, `${notes} notes compared`);
  assert.ok(refusals.has('RTTTLの長さ'), 'some generated track has a length RTTTL lacks');
});

test('the name, the defaults and the text of a piece are as RTTTL players expect', () => {
  const path = join(folder, 'dots.mml');
  writeFileSync(path, Buffer.from(kPieces['dots.mml'], 'latin1'));
  const out = join(folder, 'dots.rtttl');
  assert.equal(runCli(['--rtttl', out, path]).status, 0);
  assert.equal(readFileSync(out, 'latin1'), 'Dots:d=2,o=5,b=94:4c.,8d,e.,8p.,16f,1g,a.,p.\n');
  const parsed = parseQuietly(readFileSync(out, 'latin1'));
  assert.equal(parsed.name, 'Dots');
  assert.deepEqual(parsed.melody.map((n) => n.note).join(' '), 'c d e p f g a p');
  // A kanji title has no ASCII: the file's name is the tune's.
  const kanji = join(folder, 'kirakira.rtttl');
  assert.equal(runCli(['--rtttl', kanji, '--rtttl-voice', 'A', join(root, 'examples/kirakira.mml')]).status, 0);
  assert.equal(parseQuietly(readFileSync(kanji, 'latin1')).name, 'kirakira');
});
