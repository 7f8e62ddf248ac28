// The page's speed beside the native program's, in headless chromium:
//   - compiling a 1 MB piece in the page, as a multiple of kestrune-phases'
//     one-thread split and compile of the same file (at most 2x);
//   - the time from the start of loading the page on localhost to an editor
//     ready to type in (at most 1 s);
//   - from a keystroke to its error marked on a 100 KB piece (at most 50 ms);
//   - a MIDI file of 65,535 tracks opened to its import dialog shown (at
//     most 1 s).
// Figures, not tests: they print and never fail a build.
//   KESTRUNE_PHASES=... KESTRUNE_PIECEGEN=... node web/bench.mjs [BUILD_WEB]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { midiOfTracks } from './test/page.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const webDir = resolve(process.argv[2] ?? join(here, '../build-web'));
const phases = process.env.KESTRUNE_PHASES ?? resolve(here, '../build-bench/bench/kestrune-phases');
const pieceGen = process.env.KESTRUNE_PIECEGEN ?? join(webDir, 'kestrune-piecegen');
const kRuns = 7;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const piece = (bytes) => execFileSync(pieceGen, [String(bytes), '1'], { maxBuffer: 1 << 28 });

// Native: the median of kestrune-phases' split + compile over its runs.
function nativeCompile(bytes) {
  const folder = mkdtempSync(join(tmpdir(), 'kestrune-bench-'));
  try {
    const file = join(folder, 'piece.mml');
    writeFileSync(file, bytes);
    const out = execFileSync(phases, [file, String(kRuns)], { encoding: 'utf8' });
    const rows = out.trim().split('\n').slice(1).map((line) => line.trim().split(/\s+/).map(Number));
    return median(rows.map(([, split, compile]) => split + compile));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const server = await serve(webDir);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
try {
  const page = await browser.newPage();

  // Ready to type: navigation start to the editor filled and focused, each
  // time in a new context, with nothing cached.
  const loads = [];
  for (let i = 0; i < kRuns; i++) {
    const context = await browser.newContext();
    const fresh = await context.newPage();
    await fresh.goto(url);
    await fresh.waitForSelector('body[data-ready="true"]');
    loads.push(await fresh.evaluate(() => Number(document.body.dataset.readyMs)));
    await context.close();
  }
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');

  // 1 MB in the page beside the native compile.
  const big = piece(1000000);
  const pageMs = await page.evaluate(async ({ base64, runs }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const times = [];
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      const r = window.kestrune.compile(bytes);
      times.push(performance.now() - start);
      if (!r.ok) throw new Error(r.messages.join('\n'));
    }
    return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
  }, { base64: big.toString('base64'), runs: kRuns });
  const nativeMs = nativeCompile(big);

  // A keystroke to its mark, on a 100 KB piece in the editor.
  const medium = piece(100000);
  await page.setInputFiles('#file-input', { name: 'piece.mml', mimeType: 'text/plain', buffer: medium });
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'piece.mml');
  const marks = [];
  const checks = [];
  for (let i = 0; i < kRuns; i++) {
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-error').length === 0);
    await page.evaluate(() => {
      window.benchMark = new Promise((done) => {
        const start = { at: 0 };
        document.addEventListener('keydown', () => { start.at = performance.now(); }, { once: true, capture: true });
        const observer = new MutationObserver(() => {
          if (start.at > 0 && document.querySelector('.cm-lintRange-error')) {
            observer.disconnect();
            done(performance.now() - start.at);
          }
        });
        observer.observe(document.querySelector('.cm-content'), { subtree: true, childList: true, attributes: true });
      });
    });
    await page.keyboard.type('x');
    marks.push(await page.evaluate(() => window.benchMark));
    checks.push(await page.evaluate(() => Number(document.body.dataset.checkMs)));
    await page.keyboard.press('Backspace');
  }

  // The import dialog of a MIDI file of 65,535 voices, from the file chosen
  // (its input's change, so not the time the driver takes to hand it over)
  // to the dialog shown with its list and summary.
  const many = midiOfTracks(65535);
  const dialogs = [];
  for (let i = 0; i < kRuns; i++) {
    await page.evaluate(() => {
      window.benchDialog = new Promise((done) => {
        const start = { at: 0 };
        document.getElementById('midi-input').addEventListener('change', () => { start.at = performance.now(); }, { once: true, capture: true });
        const observer = new MutationObserver(() => {
          observer.disconnect();
          done(performance.now() - start.at);
        });
        observer.observe(document.getElementById('midi-view'), { attributes: true, attributeFilter: ['open'] });
      });
    });
    await page.setInputFiles('#midi-input', { name: 'many.mid', mimeType: 'audio/midi', buffer: many });
    dialogs.push(await page.evaluate(() => window.benchDialog));
    await page.evaluate(() => document.getElementById('midi-view').close());
  }

  const line = (what, value, limit, unit) =>
    console.log(`${what.padEnd(48)} ${value.toFixed(1).padStart(8)} ${unit.padEnd(3)}${limit ? ` (at most ${limit})` : ''}`);
  console.log(`median of ${kRuns} runs`);
  line('compile 1 MB in the page', pageMs, '', 'ms');
  line('compile 1 MB native, one thread (split+compile)', nativeMs, '', 'ms');
  line('page / native', pageMs / nativeMs, '2x', 'x');
  line('page load to ready to type', median(loads), '1000 ms', 'ms');
  line('keystroke to its mark, 100 KB piece', median(marks), '50 ms', 'ms');
  line('  of which the compile and its marks', median(checks), '', 'ms');
  line('MIDI file of 65,535 tracks to its import dialog', median(dialogs), '1000 ms', 'ms');
} finally {
  await browser.close();
  server.close();
}
