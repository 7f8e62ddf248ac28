// The page's compile against kestrune-cli's on the same files: every byte
// of every melody file and every line printed must be the same, each of
// the kind the command's stream gives it. The files
// are the project's fixtures and generated pieces, many of them broken on
// purpose in ways a person types (a bad length, a byte no command takes, a
// missing TAB or title, titles of every kind of character), at several
// transpositions.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { generatePiece, openPage, root, runCli, runCliLines } from './page.mjs';

// A small generator of its own, so a failure names a case that comes back.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const sjis = (s) => Buffer.from(s, 'latin1');
// Snippets dropped into a track line; CP932 where they are not ASCII.
const kSnippets = [
  'c32', 'r6', 'o9', 'o1', 'x', 'c-', 't100', 't94', '&', 'l3', 'l16.', 'r16.', 'c+++', '>>>>', '<<<<',
  ' ', '\t', 'c256', 'd1.', 'e4&&', '@1', 'v15', ';', 'Q', 'c0', 'c193',
  '\x82\xA0',  // あ
  '\x81',      // a lead byte and whatever follows
  '\x80', '\xFF', '\xA6', '\r', '\x00',  // a lone CR breaks the line, a NUL ends the text
];
// Titles: kana, kanji, half-width katakana, a character with no JIS code,
// bytes of no character, an empty one, an unclosed one.
const kTitles = [
  '#TITLE "\x82\xAB\x82\xE7\x82\xAB\x82\xE7\x90\xAF"', '#TITLE "\xB6\xC0\xB6\xC5"', '#TITLE "\x87\x40"',
  '#TITLE "\x80\xFD"', '#TITLE ""', '#TITLE "abc', '#title "Abc"', ' #TITLE "x"', '#TITLE "\x82"',
  '#TITLE "a\\b~"', '#TITLE "\xEE\xEF\xFA\x40"', '#TITLE "\x82\x40\xFD\x81\xFDz"',
];

function mutate(piece, rnd) {
  const lines = piece.toString('latin1').split('\r\n');
  const pick = (n) => Math.floor(rnd() * n);
  const kind = pick(8);
  if (kind === 0) return piece;  // as generated
  if (kind === 1) lines[0] = kTitles[pick(kTitles.length)];
  if (kind === 2) lines.shift();
  if (kind === 3) {
    const at = 2 + pick(lines.length - 3);
    lines[at] = lines[at].replace('\t', pick(2) ? ' ' : '\t').replace(/^[A-Z]/, (c) => (pick(2) ? c.toLowerCase() : c));
  }
  if (kind >= 4) {
    for (let n = 1 + pick(2); n > 0; n--) {
      const at = 2 + pick(Math.max(1, lines.length - 3));
      const line = lines[at] ?? '';
      const cut = line.indexOf('\t') + 1 + pick(Math.max(1, line.length - line.indexOf('\t')));
      lines[at] = line.slice(0, cut) + kSnippets[pick(kSnippets.length)] + line.slice(cut);
    }
  }
  return sjis(lines.join(pick(4) === 0 ? '\n' : '\r\n'));
}

function cases() {
  const list = [];
  const data = join(root, 'tests/data');
  for (const name of readdirSync(data).filter((n) => n.endsWith('.mml')).sort()) {
    for (const transpose of [0, 12, -12]) list.push({ name: `${name} -t ${transpose}`, bytes: readFileSync(join(data, name)), transpose });
  }
  list.push({ name: 'example', bytes: readFileSync(join(root, 'examples/kirakira.mml')), transpose: 0 });
  list.push({ name: 'empty', bytes: Buffer.alloc(0), transpose: 0 });
  list.push({ name: 'utf-8', bytes: Buffer.from('#TITLE "きらきら星"\r\nA\tcdefg\r\n'), transpose: 0 });
  list.push({ name: 'title only', bytes: sjis('#TITLE "a"'), transpose: 0 });
  list.push({ name: 'extremes +127', bytes: sjis('#TITLE "a"\r\nA\tc\r\n'), transpose: 127 });
  list.push({ name: 'extremes -128', bytes: sjis('#TITLE "a"\r\nA\tc\r\n'), transpose: -128 });
  const rnd = random(20261221);
  for (let seed = 1; list.length < 360; seed++) {
    const size = 150 + Math.floor(rnd() * 3000);
    const transpose = rnd() < 0.7 ? 0 : Math.floor(rnd() * 61) - 30;
    list.push({ name: `piece ${size} bytes, seed ${seed}, -t ${transpose}`, bytes: mutate(generatePiece(size, seed), rnd), transpose });
  }
  return list;
}

// The kinds of lines, in order, as kestrune-cli's streams tell them: a line
// on standard output says how it went ('info'), one on standard error is a
// finding or the failure.
function kindsOf(lines, stdout) {
  let next = 0;
  return lines.map((line) => {
    if (next < stdout.length && line === stdout[next]) {
      next++;
      return 'info';
    }
    return 'finding';
  });
}

// What kestrune-cli prints and writes for one case, in a folder of its own.
function reference(folder, c, index) {
  const mml = join(folder, `piece-${index}.mml`);
  const qkt = join(folder, `piece-${index}.qkt`);
  writeFileSync(mml, c.bytes);
  const args = ['-t', String(c.transpose), '-o', qkt, mml];
  const run = runCliLines(args);
  const written = existsSync(qkt) ? readFileSync(qkt).toString('base64') : null;
  return {
    ok: run.status === 0,
    qkt: written,
    messages: run.lines,
    kinds: kindsOf(run.lines, runCli(args).stdout),
  };
}

let session;
before(async () => { session = await openPage(); });
after(async () => { await session.close(); });

test('every melody file and every line as kestrune-cli gives them', async () => {
  const list = cases();
  const folder = mkdtempSync(join(tmpdir(), 'kestrune-agreement-'));
  let expected;
  try {
    expected = list.map((c, i) => reference(folder, c, i));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  const inputs = list.map((c) => ({ bytes: c.bytes.toString('base64'), transpose: c.transpose }));
  const actual = await session.page.evaluate((all) => {
    const fromBase64 = (s) => Uint8Array.from(atob(s), (ch) => ch.charCodeAt(0));
    const toBase64 = (b) => btoa(Array.from(b, (x) => String.fromCharCode(x)).join(''));
    return all.map(({ bytes, transpose }) => {
      const r = window.kestrune.compile(fromBase64(bytes), { transpose });
      return {
        ok: r.ok,
        qkt: r.qkt === null ? null : toBase64(r.qkt),
        messages: r.messages,
        kinds: r.log.map((line) => (line.kind === 'info' ? 'info' : 'finding')),
      };
    });
  }, inputs);
  const failed = new Set(expected.map((e) => e.ok));
  assert.ok(failed.has(true) && failed.has(false), 'the cases hold both pieces that compile and pieces that fail');
  let mismatches = 0;
  for (let i = 0; i < list.length; i++) {
    try {
      assert.deepEqual(actual[i], expected[i], list[i].name);
    } catch (error) {
      if (++mismatches <= 5) console.log(error.message);
    }
  }
  assert.equal(mismatches, 0, `${mismatches} of ${list.length} cases differ from kestrune-cli`);
});
