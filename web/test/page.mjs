// What the page's tests share: the built page served on localhost, headless
// chromium on it, and kestrune-cli as the reference for every byte.
import { execFileSync, spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../browser.mjs';
import { serve } from '../serve.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
export const root = resolve(here, '../..');
export const webDir = resolve(process.env.KESTRUNE_WEB ?? resolve(root, 'build-web'));
export const cli = process.env.KESTRUNE_CLI ?? resolve(root, 'build/kestrune-cli');
export const pieceGen = process.env.KESTRUNE_PIECEGEN ?? resolve(webDir, 'kestrune-piecegen');

/// The page loaded and ready: {browser, server, page, close()}.
export async function openPage(options = {}) {
  const server = await serve(webDir);
  const browser = await launch();
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"]');
  return {
    browser, server, page, errors, webDir,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

/// kestrune-cli on file with args: its status, and its output's lines.
export function runCli(args) {
  const run = spawnSync(cli, args, { encoding: 'utf8' });
  const lines = (text) => text.split('\n').filter((line) => line !== '');
  return { status: run.status, stdout: lines(run.stdout), stderr: lines(run.stderr) };
}

/// kestrune-cli's lines on both streams in the order it prints them, less
/// the excerpt lines (each begins with a blank).
export function runCliLines(args) {
  const run = spawnSync('sh', ['-c', 'exec "$0" "$@" 2>&1', cli, ...args], { encoding: 'utf8' });
  const lines = run.stdout.split('\n').filter((line) => line !== '' && !line.startsWith(' '));
  return { status: run.status, lines };
}

/// A generated piece of about bytes bytes.
export function generatePiece(bytes, seed) {
  return execFileSync(pieceGen, [String(bytes), String(seed)], { maxBuffer: 1 << 28 });
}

/// A format 1 file of tracks tracks, each a voice on channel 1: track t
/// (from 0) has 1 + t % 7 quarter notes of o4 c, so the busiest are every
/// seventh (as tests/uMidiFixture's MidiOfTracks).
export function midiOfTracks(tracks) {
  const be = (value, bytes) => Array.from({ length: bytes }, (_, i) => (value >> (8 * (bytes - 1 - i))) & 0xFF);
  const parts = [Buffer.from('MThd'), Buffer.from([...be(6, 4), ...be(1, 2), ...be(tracks, 2), ...be(96, 2)])];
  for (let t = 0; t < tracks; t++) {
    const events = [];
    for (let n = 0; n < 1 + (t % 7); n++) events.push(0x00, 0x90, 0x3C, 0x40, 96, 0x80, 0x3C, 0x00);
    events.push(0x00, 0xFF, 0x2F, 0x00);
    parts.push(Buffer.from('MTrk'), Buffer.from(be(events.length, 4)), Buffer.from(events));
  }
  return Buffer.concat(parts);
}
