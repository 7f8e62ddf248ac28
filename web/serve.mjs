// Serves a folder (the built page) on localhost, for trying the page and
// for its tests; any static web server does as well.
//   node serve.mjs [FOLDER] [PORT]     PORT 0 picks a free one
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.mml': 'application/octet-stream',
  '.qkt': 'application/octet-stream',
};

/// Starts serving folder on 127.0.0.1:port, at prefix (a path that ends
/// in "/"); resolves to the server.
export function serve(folder, port = 0, prefix = '/') {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const whole = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (!whole.startsWith(prefix)) {
      response.writeHead(404).end('not found');
      return;
    }
    const path = whole.slice(prefix.length - 1);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  return new Promise((done) => server.listen(port, '127.0.0.1', () => done(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const folder = process.argv[2] ?? '../build-web';
  const server = await serve(folder, Number(process.argv[3] ?? 8000));
  console.log(`Serving ${resolve(folder)} at http://127.0.0.1:${server.address().port}/`);
}
