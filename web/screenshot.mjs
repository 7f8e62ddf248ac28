// Regenerates web/screenshot.png and web/screenshot-dark.png, the page in
// headless chromium as the README shows it, in the light and the dark
// scheme, and web/screenshot-help.png, its help panel open at the example
// pieces, from the built page.
//   node web/screenshot.mjs [BUILD_WEB]
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { serve } from './serve.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const server = await serve(process.argv[2] ?? resolve(here, '../build-web'));
const browser = await launch();
try {
  await shoot('light', 'screenshot.png', 'screenshot-help.png');
  await shoot('dark', 'screenshot-dark.png');
} finally {
  await browser.close();
  server.close();
}

async function shoot(colorScheme, file, helpFile) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 760 }, colorScheme });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"]');
  // An error typed in, so the mark shows beside the colours.
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nA\tc4 c32 d4');
  await page.keyboard.press('ArrowLeft');
  await page.waitForSelector('.cm-lintRange-error');
  await page.click('#compile');
  await page.screenshot({ path: resolve(here, file) });
  if (helpFile !== undefined) {
    await page.click('#help');
    await page.locator('#help-body h3').first().scrollIntoViewIfNeeded();
    await page.screenshot({ path: resolve(here, helpFile) });
  }
  await page.close();
}
