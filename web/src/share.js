// A piece in a link: its MML's bytes deflated and in base64url, in the
// fragment, which the browser never sends to a server.
//   #mml=BYTES&name=FILE%20NAME

/// The largest MML a link carries: the fragment stays short enough for
/// chats and mail to keep whole.
export const kMaxShareBytes = 8 * 1024;

const kPrefix = 'mml=';

export function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/// null for text that is no base64url.
export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
  try {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A link is anybody's: it inflates to kMaxShareBytes at most, so a few
// bytes that inflate to gigabytes cost nothing. null past that or broken.
async function inflate(bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > kMaxShareBytes) {
        reader.cancel().catch(() => {});
        return null;
      }
      parts.push(value);
    }
  } catch {
    return null;
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/// The fragment (without "#") of a link to the piece bytes named name.
export async function shareFragment(bytes, name) {
  return `${kPrefix}${toBase64url(await deflate(bytes))}&name=${encodeURIComponent(name)}`;
}

/// Whether a location's hash is a piece's link.
export function isShareHash(hash) {
  return hash.startsWith(`#${kPrefix}`);
}

/// The piece of a link's hash: {bytes, name}, or null for a link that
/// does not read.
export async function readShareHash(hash) {
  const params = new URLSearchParams(hash.slice(1));
  const packed = fromBase64url(params.get('mml') ?? '');
  if (packed === null || packed.length === 0) return null;
  const bytes = await inflate(packed);
  if (bytes === null) return null;
  const name = (params.get('name') ?? '').replace(/[\\/]/g, '').trim();
  return { bytes, name: name === '' ? 'shared.mml' : name };
}
