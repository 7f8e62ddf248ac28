// window.kestrune: the C++ core (build-web/kestrune-core.js, the module
// with its WebAssembly inside) as a small script API, for the page, for
// pages that embed it, and for the tests.
/* global KestruneCore */

let core = null;

/// Resolves to the loaded core module.
export const ready = KestruneCore().then((module) => {
  core = module;
  return module;
});

function loadedCore() {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  return core;
}

/// CP932 bytes as text, as kestrune-cli shows them (the core's table).
export function decodeSjis(bytes) {
  return loadedCore().decode(bytes);
}

/// text as CP932 bytes, and for each byte the index (UTF-16) of the
/// character it belongs to, one more entry for the end. A character CP932
/// has no code for becomes "?", as Windows writes it.
export function encodeSjis(text) {
  return loadedCore().encode(text);
}

/// A file's bytes opened as the window opens them: encoding 'Shift_JIS'
/// or 'UTF-8', judged as the compile's warning judges it, and the text.
export function decodeSource(bytes) {
  return loadedCore().decodeSource(bytes);
}

function checkBytes(bytes) {
  if (!(bytes instanceof Uint8Array)) throw new TypeError('kestrune: the MML file is a Uint8Array of Shift_JIS bytes');
}

function checkTranspose(transpose) {
  if (!Number.isInteger(transpose) || transpose < -128 || transpose > 127) {
    throw new RangeError('kestrune: transpose is a whole number of semitones, -128 to 127');
  }
}

function diagnosticOf(d) {
  return {
    code: d.code,
    severity: d.severity,
    line: d.line,
    offset: d.offset,
    length: d.length,
    column: d.column,
    argument: d.argument,
    message: decodeSjis(d.text),
  };
}

/// Compiles the bytes of one MML file as kestrune-cli does: ok when it
/// writes the melody file (exit status 0), qkt its bytes or null, title and
/// messages (the lines the command prints) as text, and the diagnostics.
/// withEvents adds every note and rest written with the place of its command.
export function compile(bytes, { transpose = 0, withEvents = false } = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(bytes);
  checkTranspose(transpose);
  const r = core.compile(bytes, transpose, withEvents);
  const result = {
    ok: r.ok,
    qkt: r.qkt,
    title: decodeSjis(r.title),
    messages: r.messages.map(decodeSjis),
    diagnostics: r.diagnostics.map(diagnosticOf),
  };
  if (withEvents) {
    result.melody = r.melody;  // the melody also when it has no title, for playing
    result.events = r.events;  // track, byte0, ticks, line, offset, length
  }
  return result;
}

function melodyCall(name, qkt) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(qkt);
  return core[name](qkt);
}

/// The MML of a melody file (text), and what it could not keep; or
/// {ok: false, error} for a file that does not read.
export function decompile(qkt) {
  const r = melodyCall('decompile', qkt);
  return r.ok ? { ok: true, mml: decodeSjis(r.mml), mmlBytes: r.mml, lost: r.lost } : { ok: false, error: r.error };
}

/// The sound of a melody file: 16-bit mono samples at sampleRate.
export function render(qkt) {
  const r = melodyCall('render', qkt);
  return r.ok ? { ok: true, pcm: r.pcm, sampleRate: r.sampleRate, tempo: r.tempo } : { ok: false, error: r.error };
}

/// The formats a melody file is exported as, from the core's table: id,
/// name, extension, filter, mime, and command (null for the melody file and
/// the MML, which the compile and the save give).
export function exporters() {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  return core.exporters();
}

/// A melody file as the file of the exporter id ('wav', 'midi', 'rtttl'...),
/// written by the core as kestrune-cli writes it: {ok: true, bytes}, or
/// {ok: false, error}, why it makes no such file. voice is the RTTTL track
/// (0-based; -1, the one with notes), name the file's, for a tune without
/// a title of its own.
export function exportFile(id, qkt, { voice = -1, name = '' } = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(qkt);
  if (!Number.isInteger(voice) || voice < -1 || voice > 26) throw new RangeError('kestrune: voice is a track from 0 to 26, or -1');
  const r = core.exportFile(String(id), qkt, { voice, name: String(name) });
  return r.ok ? { ok: true, bytes: r.bytes } : { ok: false, error: r.error };
}

/// A melody file as a Standard MIDI File's bytes.
export function midi(qkt) {
  const r = exportFile('midi', qkt);
  return r.ok ? { ok: true, midi: r.bytes } : r;
}

const kFits = { voice: 3, octave: 0, fold: 1, none: 2 };

/// What a file is by its bytes, as the core judges: 'midi' (MThd, or a RIFF
/// RMID wrapper), 'melody' (a melody file that reads) or 'mml'.
export function inputKind(bytes) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  if (!(bytes instanceof Uint8Array)) throw new TypeError('kestrune: the file is a Uint8Array');
  return core.inputKind(bytes);
}

/// A MIDI file's bytes as phone MML, as kestrune-cli --import-midi gives
/// it with the same options: voices (numbers of the candidates, from 1),
/// maxVoices (the import's own count when not given), splitChords,
/// transpose (semitones in place of the octaves chosen), fit ('voice', the
/// default, 'octave', 'fold' or 'none'), tempo (one of phoneTempos(), or 0
/// for the import's choice) and name, the file's name.
/// ok with mml (the bytes -o OUT.mml writes) and summary (its lines), or
/// message, the reason the command prints; voices, the candidates as --list
/// shows them, and kept, those the import keeps, whenever the file reads.
export function importMidi(bytes, {
  voices = [], maxVoices = null, splitChords = false, transpose = null, fit = 'voice', tempo = 0, name = '',
} = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  const kMaxImportVoices = core.maxImportVoices;
  if (maxVoices === null) maxVoices = core.defaultImportVoices;
  if (!(bytes instanceof Uint8Array)) throw new TypeError('kestrune: the MIDI file is a Uint8Array');
  if (!Array.isArray(voices) || !voices.every((n) => Number.isInteger(n) && n >= 1 && n <= 999)) {
    throw new RangeError('kestrune: voices are numbers of the candidates, from 1');
  }
  if (!Number.isInteger(maxVoices) || maxVoices < 1 || maxVoices > kMaxImportVoices) {
    throw new RangeError(`kestrune: maxVoices is a number from 1 to ${kMaxImportVoices}`);
  }
  if (transpose !== null) checkTranspose(transpose);
  if (!(fit in kFits)) throw new RangeError("kestrune: fit is 'voice', 'octave', 'fold' or 'none'");
  if (tempo !== 0 && !phoneTempos().includes(tempo)) {
    throw new RangeError(`kestrune: tempo is 0 or one of ${phoneTempos().join(', ')}`);
  }
  const r = core.importMidi(bytes, {
    voices, maxVoices, splitChords: Boolean(splitChords), transposeSet: transpose !== null,
    transpose: transpose ?? 0, fit: kFits[fit], tempo, name: encodeSjis(String(name)).bytes,
  });
  const result = { ok: r.ok, mml: null, summary: [], voices: [], kept: [], message: r.error };
  if (r.voices !== undefined) {
    result.voices = r.voices;
    result.kept = r.kept;
  }
  if (r.ok) {
    Object.assign(result, {
      mml: r.mml, summary: r.summary.map(decodeSjis), tempo: r.tempo, scale: r.scale, transpose: r.transpose,
    });
  }
  return result;
}

/// The phone's tempos, slowest first: those an import may be given.
export function phoneTempos() {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  return Array.from(core.phoneTempos());
}

/// A melody file read back: title, and voices of events (rest, note, ticks, tied).
export function readQkt(qkt) {
  const r = melodyCall('readQkt', qkt);
  return r.ok ? { ok: true, title: decodeSjis(r.title), voices: r.voices } : { ok: false, error: r.error };
}

/// Whether the core has loaded.
export function loaded() {
  return core !== null;
}

/// The tokens of a text whose lines end in "\n": class, byte offset, bytes.
export function highlight(bytes) {
  return core.highlight(bytes);
}

/// How many samples of the rendered sound ticks last at tempo.
export function ticksToSamples(ticks, tempo) {
  return core.ticksToSamples(ticks, tempo);
}
