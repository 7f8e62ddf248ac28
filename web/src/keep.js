// The piece kept in the browser between visits, so closing the tab loses
// nothing typed. localStorage rather than IndexedDB: it writes at once,
// also while the page is being closed. One record a folder of a host, as
// each copy of the page is its own.
import { fromBase64url, toBase64url } from './share.js';

const key = `kestrune.piece:${new URL('.', location.href).pathname}`;

/// The kept piece: {name, text, savedText, fileBytes} (savedText the text
/// last saved to or opened from a file, null when it is in none;
/// fileBytes those of the file while text is still its text, or null), or
/// null when nothing is kept.
export function loadKept() {
  try {
    const r = JSON.parse(localStorage.getItem(key));
    if (r === null || typeof r.name !== 'string' || typeof r.text !== 'string') return null;
    return {
      name: r.name,
      text: r.text,
      savedText: r.savedText === true ? r.text : (typeof r.savedText === 'string' ? r.savedText : null),
      fileBytes: typeof r.fileBytes === 'string' ? fromBase64url(r.fileBytes) : null,
    };
  } catch {
    return null;
  }
}

/// Keeps piece, the record loadKept gives; false when the browser refuses
/// (storage full or turned off).
export function storeKept(piece) {
  try {
    localStorage.setItem(key, JSON.stringify({
      name: piece.name,
      text: piece.text,
      // true for "the text is the file's", so a saved piece is kept once
      savedText: piece.savedText === piece.text ? true : piece.savedText,
      fileBytes: piece.fileBytes === null ? null : toBase64url(piece.fileBytes),
    }));
    return true;
  } catch {
    return false;
  }
}
