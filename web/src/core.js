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

/// The page's line named name from the message catalogue, its "%1", "%2"...
/// filled by values in turn: the words every front end uses.
export function text(name, ...values) {
  const line = loadedCore().pageText(name, values.map(String));
  if (line === '') throw new RangeError(`kestrune: no text named ${name}`);
  return line;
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
    from: d.from,
    to: d.to,
    argument: d.argument,
    message: d.text,
    notes: d.notes,
    related: d.related,
    fixes: d.fixes,
  };
}

/// Compiles one MML file as kestrune-cli does: source is its bytes (a
/// Uint8Array) or an editor's text (a string, encoded as it is saved). ok
/// when it writes the melody file (exit status 0), qkt its bytes or null,
/// title and messages (the lines the command prints, less the excerpts) as
/// text, log the same lines with their kinds ('warning', 'error', 'info'),
/// the diagnostics (from and to: UTF-16 units in the line), and hint, the
/// transposition the command suggests under its failure ('' for none).
/// withEvents adds every note and rest written, nine numbers each: track,
/// byte0, ticks, line, offset, length, from, to (UTF-16 units) and the tick
/// it starts at. allErrors goes on past the failure, as --all-errors does.
/// Each diagnostic has notes (the lines shown under it), related places
/// ({line, column, from, to, text}) and fixes ({kind: 'safe' or
/// 'suggested', text, edits}); safeEdits are what applying every safe fix
/// at once edits. An edit is {line, from, to, text}, in UTF-16 units.
export function compile(source, { transpose = 0, withEvents = false, allErrors = false } = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  if (typeof source !== 'string') checkBytes(source);
  checkTranspose(transpose);
  const r = core.compile(source, transpose, withEvents, allErrors);
  const messages = r.messages.map(decodeSjis);
  const result = {
    ok: r.ok,
    qkt: r.qkt,
    title: decodeSjis(r.title),
    messages,
    log: messages.map((text, i) => ({ kind: r.kinds[i], text })),
    diagnostics: r.diagnostics.map(diagnosticOf),
    hint: r.hint,
    hintTranspose: r.hintTranspose,
    safeEdits: r.safeEdits,
  };
  if (withEvents) {
    result.melody = r.melody;  // the melody also when it has no title, for playing
    result.events = r.events;
  }
  return result;
}

function melodyCall(name, qkt, ...rest) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(qkt);
  return core[name](qkt, ...rest);
}

/// The MML of a melody file (text), and what it could not keep; or
/// {ok: false, error} for a file that does not read.
export function decompile(qkt) {
  const r = melodyCall('decompile', qkt);
  return r.ok ? { ok: true, mml: decodeSjis(r.mml), mmlBytes: r.mml, lost: r.lost } : { ok: false, error: r.error };
}

/// The sound of a melody file: 16-bit mono samples at sampleRate; or
/// {ok: false, error}, why the page cannot play it (too long for the
/// browser, or a file that does not read). refused(reason) words the
/// browser's refusal of a sound after all (createBuffer's, say).
export function render(qkt) {
  const measured = melodyCall('render', qkt, null);
  if (!measured.ok) return { ok: false, error: measured.error };
  const refused = (reason) => measured.refused.replace('%1', reason);
  let pcm;
  try {
    pcm = new Int16Array(measured.samples);
  } catch (error) {
    return { ok: false, error: refused(error.message) };
  }
  core.render(qkt, pcm);
  return { ok: true, pcm, sampleRate: measured.sampleRate, tempo: measured.tempo, refused };
}

/// The formats a melody file is exported as, from the core's table: id,
/// name, extension, filter, mime, and command (null for the melody file and
/// the MML, which the compile and the save give).
export function exporters() {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  return core.exporters();
}

/// A melody file as the file of the exporter id ('wav', 'midi', 'rtttl'...),
/// written by the core as kestrune-cli writes it: {ok: true, bytes, note},
/// note what the file leaves out ('' for nothing, else the warning
/// kestrune-cli gives), or {ok: false, error}, why it makes no such file.
/// voice is the RTTTL track (0-based; -1, the first with notes), name the
/// file's, for a tune without a title of its own.
export function exportFile(id, qkt, { voice = -1, name = '' } = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(qkt);
  if (!Number.isInteger(voice) || voice < -1 || voice > 26) throw new RangeError('kestrune: voice is a track from 0 to 26, or -1');
  const r = core.exportFile(String(id), qkt, { voice, name: String(name) });
  return r.ok ? { ok: true, bytes: r.bytes, note: r.note } : { ok: false, error: r.error };
}

/// The tracks one of which the exporter id's file of a melody file holds,
/// for the user to pick: [{voice (0-based), name ('トラックA')}], [] where
/// every track is written.
export function exportVoices(id, qkt) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  checkBytes(qkt);
  return [...core.exportVoices(String(id), qkt)].map((t) => ({ voice: t.voice, name: t.name }));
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
/// for the import's choice), fromBar and toBar (the bars taken, as the
/// import numbers them; 0 for the piece's own ends), keepSilence (the
/// silence before the first note kept, as --keep-silence) and name, the
/// file's name.
/// ok with mml (the bytes -o OUT.mml writes), summary (its lines), and
/// seconds, its length on the phone, beside midiSeconds, the file's, with
/// lengthText saying both; or message, the reason the command prints;
/// voices, the candidates as --list shows them (the busiest few hundred of a
/// file of thousands, each with its number; unlisted says how many more,
/// unlistedText says so in words), and kept, those the import keeps,
/// whenever the file reads.
export function importMidi(bytes, options = {}) {
  const coreOptions = importOptions(bytes, options);
  const r = core.importMidi(bytes, coreOptions);
  const result = {
    ok: r.ok, mml: null, summary: [], voices: [], unlisted: 0, unlistedText: '', kept: [], message: r.error,
  };
  if (r.voices !== undefined) {
    Object.assign(result, { voices: r.voices, unlisted: r.unlisted, unlistedText: r.unlistedText, kept: r.kept });
  }
  if (r.ok) {
    Object.assign(result, {
      mml: r.mml, summary: r.summary.map(decodeSjis), tempo: r.tempo, scale: r.scale, transpose: r.transpose,
      seconds: r.seconds, midiSeconds: r.midiSeconds, lengthText: r.lengthText,
    });
  }
  return result;
}

/// The sound of importMidi(bytes, options) as the phone plays it, its MML
/// compiled, with the voices (numbers of the candidates) in muted silent
/// and, when soloed names any kept, only those heard: as render gives it,
/// or {ok: false, error}.
export function previewImport(bytes, options = {}, { muted = [], soloed = [] } = {}) {
  const coreOptions = importOptions(bytes, options);
  for (const numbers of [muted, soloed]) {
    if (!Array.isArray(numbers) || !numbers.every((n) => Number.isInteger(n) && n >= 1 && n <= 0x7FFFFFFF)) {
      throw new RangeError('kestrune: muted and soloed are numbers of the candidates, from 1');
    }
  }
  const measured = core.renderImport(bytes, coreOptions, muted, soloed, null);
  if (!measured.ok) return { ok: false, error: measured.error };
  const refused = (reason) => measured.refused.replace('%1', reason);
  let pcm;
  try {
    pcm = new Int16Array(measured.samples);
  } catch (error) {
    return { ok: false, error: refused(error.message) };
  }
  core.renderImport(bytes, coreOptions, muted, soloed, pcm);
  return { ok: true, pcm, sampleRate: measured.sampleRate, tempo: measured.tempo, refused };
}

// importMidi's options checked, as the core takes them.
function importOptions(bytes, {
  voices = [], maxVoices = null, splitChords = false, transpose = null, fit = 'voice', tempo = 0, fromBar = 0,
  toBar = 0, keepSilence = false, name = '',
} = {}) {
  if (core === null) throw new Error('kestrune: the core is not loaded yet; await kestrune.ready');
  const kMaxImportVoices = core.maxImportVoices;
  if (maxVoices === null) maxVoices = core.defaultImportVoices;
  if (!(bytes instanceof Uint8Array)) throw new TypeError('kestrune: the MIDI file is a Uint8Array');
  if (!Array.isArray(voices) || !voices.every((n) => Number.isInteger(n) && n >= 1 && n <= 0x7FFFFFFF)) {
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
  for (const bar of [fromBar, toBar]) {
    if (!Number.isSafeInteger(bar) || bar < 0) throw new RangeError('kestrune: a bar is a number from 1, or 0 for the end');
  }
  return {
    voices, maxVoices, splitChords: Boolean(splitChords), transposeSet: transpose !== null,
    transpose: transpose ?? 0, fit: kFits[fit], tempo, fromBar, toBar, keepSilence: Boolean(keepSilence),
    name: encodeSjis(String(name)).bytes,
  };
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
