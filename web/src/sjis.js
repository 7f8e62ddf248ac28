// Shift_JIS (code page 932) for the page, both ways through the browser's
// own table (TextDecoder), so no table of our own is shipped. CP932's own
// files are the phone tools' files, so both ways follow it.

const decoder = new TextDecoder('shift_jis');

// Both ways through the browser's table, read once pair by pair: the
// character of each double-byte code (0 for none), and the code of each
// character (a byte below 0x100, or lead << 8 | trail).
let pairs = null;
let table = null;

function isLead(b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }
function isTrail(b) { return (b >= 0x40 && b <= 0x7e) || (b >= 0x80 && b <= 0xfc); }

function buildTables() {
  pairs = new Uint16Array(0x10000);
  table = new Map();
  for (let b = 0; b < 0x80; b++) table.set(b, b);
  for (let b = 0xa1; b <= 0xdf; b++) table.set(0xff61 + b - 0xa1, b);  // half-width katakana
  const pair = new Uint8Array(2);
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (!isLead(lead)) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) {
      if (!isTrail(trail)) continue;
      pair[0] = lead;
      pair[1] = trail;
      const s = decoder.decode(pair);
      if (s.length !== 1 || s === '\ufffd') continue;
      const cp = s.charCodeAt(0);
      pairs[(lead << 8) | trail] = cp;
      // Rows 0xED and 0xEE repeat characters that 0xFA..0xFC hold too; the
      // later ones are what Windows writes, so the earlier are not chosen.
      if (lead !== 0xed && lead !== 0xee && !table.has(cp)) table.set(cp, (lead << 8) | trail);
    }
  }
}

/// CP932 bytes as text, as the command line shows them: a lead byte and a
/// trail byte with no character between them become one U+FFFD, and every
/// other byte that starts no character (0x80, 0xA0, 0xFD..0xFF, a lead byte
/// without its trail) one U+FFFD of its own.
export function decodeSjis(bytes) {
  if (pairs === null) buildTables();
  let text = '';
  let chunk = [];
  for (let i = 0; i < bytes.length; ) {
    const b = bytes[i];
    let cp;
    if (b < 0x80) {
      cp = b;
      i += 1;
    } else if (b >= 0xa1 && b <= 0xdf) {
      cp = 0xff61 + b - 0xa1;
      i += 1;
    } else if (isLead(b) && i + 1 < bytes.length && isTrail(bytes[i + 1])) {
      cp = pairs[(b << 8) | bytes[i + 1]] || 0xfffd;
      i += 2;
    } else {
      cp = 0xfffd;
      i += 1;
    }
    chunk.push(cp);
    if (chunk.length === 8192) {
      text += String.fromCharCode(...chunk);
      chunk = [];
    }
  }
  return text + String.fromCharCode(...chunk);
}

/// text as CP932 bytes, and for each byte the index (UTF-16) of the
/// character it belongs to, one more entry for the end. A character CP932
/// has no code for becomes "?", as Windows writes it.
export function encodeSjis(text) {
  if (table === null) buildTables();
  const bytes = new Uint8Array(text.length * 2);
  const charOf = new Uint32Array(text.length * 2 + 1);
  let n = 0;
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i);
    const code = table.get(cp);
    if (code === undefined || code < 0x100) {
      charOf[n] = i;
      bytes[n++] = code === undefined ? 0x3f : code;
    } else {
      charOf[n] = i;
      bytes[n++] = code >> 8;
      charOf[n] = i;
      bytes[n++] = code & 0xff;
    }
    i += cp > 0xffff ? 2 : 1;
  }
  charOf[n] = text.length;
  return { bytes: bytes.subarray(0, n), charOf: charOf.subarray(0, n + 1) };
}
