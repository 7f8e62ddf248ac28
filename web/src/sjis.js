// Shift_JIS (code page 932) for the page: decoding through the browser's
// TextDecoder, and encoding through the inverse of its table, built once.
// CP932's own files are the phone tools' files, so both ways follow it.

const decoder = new TextDecoder('shift_jis');

/// CP932 bytes as text; a byte that starts no character becomes U+FFFD.
export function decodeSjis(bytes) {
  return decoder.decode(bytes);
}

let table = null;  // code point -> byte (below 0x100) or lead << 8 | trail

function buildTable() {
  table = new Map();
  for (let b = 0; b < 0x80; b++) table.set(b, b);
  for (let b = 0xa1; b <= 0xdf; b++) table.set(0xff61 + b - 0xa1, b);  // half-width katakana
  const pair = new Uint8Array(2);
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (lead >= 0xa0 && lead <= 0xdf) continue;
    // Rows 0xED and 0xEE repeat characters that 0xFA..0xFC hold too; the
    // later ones are what Windows writes, so the earlier are skipped.
    if (lead === 0xed || lead === 0xee) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) {
      if (trail === 0x7f) continue;
      pair[0] = lead;
      pair[1] = trail;
      const s = decoder.decode(pair);
      if (s.length !== 1 || s === '\ufffd') continue;
      const cp = s.codePointAt(0);
      if (!table.has(cp)) table.set(cp, (lead << 8) | trail);
    }
  }
}

/// text as CP932 bytes, and for each byte the index (UTF-16) of the
/// character it belongs to, one more entry for the end. A character CP932
/// has no code for becomes "?", as Windows writes it.
export function encodeSjis(text) {
  if (table === null) buildTable();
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
