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
