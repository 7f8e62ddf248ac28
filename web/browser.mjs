// Debian's chromium (or the one KESTRUNE_CHROMIUM names) under Playwright,
// headless, for the tests and the screenshot: no browser is downloaded.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

/// The chromium to run: KESTRUNE_CHROMIUM, or chromium on PATH.
export function chromiumPath() {
  if (process.env.KESTRUNE_CHROMIUM) return process.env.KESTRUNE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH: apt-get install chromium, or set KESTRUNE_CHROMIUM');
}

/// Starts headless chromium; without background networking, which this
/// kind of machine refuses.
export function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}
