// The page: an MML editor coloured by the core's scanner and checked by its
// compile as you type, the compile command as a download, the sound through
// Web Audio from the core's renderer, a piano roll, and melody files read
// back, and MIDI files imported as MML. Everything the page knows of MML comes from the core.
import { Compartment, EditorState, RangeSetBuilder } from '@codemirror/state';
import {
  EditorView, Decoration, ViewPlugin, keymap, lineNumbers, drawSelection,
  highlightActiveLine, highlightActiveLineGutter,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, insertTab } from '@codemirror/commands';
import { forceLinting, linter, lintGutter } from '@codemirror/lint';
import example from '../../examples/kirakira.mml';
import * as kestrune from './core.js';
import { decodeSjis, decodeSource, encodeSjis, text as words } from './core.js';
import { PianoRoll } from './roll.js';
import { loadKept, storeKept } from './keep.js';
import { isShareHash, kMaxShareBytes, readShareHash, shareFragment } from './share.js';
import { fillGuide } from './guide.js';

window.kestrune = {
  ready: kestrune.ready.then(() => window.kestrune),
  compile: kestrune.compile,
  decompile: kestrune.decompile,
  render: kestrune.render,
  midi: kestrune.midi,
  readQkt: kestrune.readQkt,
  inputKind: kestrune.inputKind,
  importMidi: kestrune.importMidi,
  previewImport: kestrune.previewImport,
  phoneTempos: kestrune.phoneTempos,
  exporters: kestrune.exporters,
  exportFile: kestrune.exportFile,
  exportVoices: kestrune.exportVoices,
  text: kestrune.text,
  encode: (text) => encodeSjis(text).bytes,
  decode: decodeSjis,
  decodeSource,
};

/// The largest MML file the editor takes; real pieces are a few kilobytes.
const kMaxMmlBytes = 4 * 1024 * 1024;
const kQuarterTicks = 48;

const $ = (id) => document.getElementById(id);
const statusLine = $('status');
const logView = $('log');

function say(text, kind = 'info') {
  statusLine.textContent = text;
  statusLine.dataset.kind = kind;
  showingFinding = false;
}

// The document as the MML file's bytes: the bytes it was opened from while
// it is unchanged, so a byte the editor cannot show still compiles as in
// the file, else the editor's text in CP932. Any line break cuts the same
// lines, so only saving writes CR LF.
let fileName = 'kirakira.mml';
let openedBytes = example;
let openedText = null;

function documentBytes(view, lineBreak = '\n') {
  const text = view.state.doc.toString();
  if (openedBytes !== null && text === openedText) return openedBytes;
  return encodeSjis(lineBreak === '\n' ? text : text.replace(/\n/g, lineBreak)).bytes;
}

// What the compile is given: those bytes while the document is unchanged,
// else the editor's text, which the core encodes and whose UTF-16 units
// it counts places in.
function documentSource(view) {
  const text = view.state.doc.toString();
  return openedBytes !== null && text === openedText ? openedBytes : text;
}

function baseName() {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

function download(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---- Highlighting, from the core's scanner, on the lines in view.

const kTokenClasses = [
  'k-title-word', 'k-title', 'k-comment-line', 'k-track', 'k-comment', 'k-note', 'k-rest',
  'k-octave', 'k-length', 'k-tempo', 'k-ignored', 'k-unknown', 'k-passed-over',
];
const kMarks = kTokenClasses.map((c) => Decoration.mark({ class: c }));

function lineDecorations(view) {
  const builder = new RangeSetBuilder();
  if (!kestrune.loaded()) return builder.finish();
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      if (line.length > 0) {
        const { bytes, charOf } = encodeSjis(line.text);
        const tokens = kestrune.highlight(bytes);
        for (let i = 0; i < tokens.length; i += 3) {
          const start = line.from + charOf[tokens[i + 1]];
          const end = line.from + charOf[tokens[i + 1] + tokens[i + 2]];
          if (end > start) builder.add(start, end, kMarks[tokens[i]]);
        }
      }
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

const highlighter = ViewPlugin.fromClass(class {
  constructor(view) { this.decorations = lineDecorations(view); }
  update(update) {
    if (update.docChanged || update.viewportChanged) this.decorations = lineDecorations(update.view);
  }
}, { decorations: (v) => v.decorations });

// ---- Live checking: the compile's diagnostics, marked where they are.

// The editor position of a place the core counts in UTF-16 units of a
// line of the document.
function positionAt(doc, lineIndex, unit) {
  const line = doc.line(Math.min(Math.max(lineIndex, 0) + 1, doc.lines));
  return line.from + Math.min(Math.max(unit, 0), line.length);
}

const kSeverity = { error: 'error', warning: 'warning', note: 'info' };

let lastRollEvents = null;
let rollFrame = 0;

// A fix's edits as one change of the editor, in the places of doc, the
// document they were made for.
function fixChanges(doc, edits) {
  return edits.map((e) => ({ from: positionAt(doc, e.line, e.from), to: positionAt(doc, e.line, e.to), insert: e.text }));
}

// The lint tooltip's actions for a finding's fixes; a fix made for a text
// that has changed since does nothing until the next check.
function fixActions(doc, fixes) {
  return fixes.map((f) => ({
    name: words(f.kind === 'safe' ? 'fixSafe' : 'fixSuggested', f.text),
    apply(view) {
      if (view.state.doc !== doc) return;
      view.dispatch({ changes: fixChanges(doc, f.edits), userEvent: 'input.fix' });
    },
  }));
}

// すべての安全な修正を適用: every safe fix of the text as it stands, one undo step.
function applySafeFixes() {
  if (!kestrune.loaded()) return;
  const doc = editor.state.doc;
  const result = kestrune.compile(documentSource(editor), { transpose: transpose(), allErrors: true });
  if (result.safeEdits.length === 0) return;
  editor.dispatch({ changes: fixChanges(doc, result.safeEdits), userEvent: 'input.fix' });
  editor.focus();
}

function check(view) {
  if (!kestrune.loaded()) return [];
  const started = performance.now();
  const result = kestrune.compile(documentSource(view), { transpose: transpose(), withEvents: true, allErrors: true });
  // The roll is drawn after the marks are shown. A failed compile writes no
  // notes: the roll keeps the last ones, greyed.
  const stale = result.melody === null && lastRollEvents !== null;
  if (!stale) lastRollEvents = result.events;
  cancelAnimationFrame(rollFrame);
  rollFrame = requestAnimationFrame(() => roll.show(lastRollEvents, stale));
  const doc = view.state.doc;
  // Each error and warning with what the command line prints under it;
  // the places its value came from faintly beside it. A note's own text is
  // its finding's.
  const marks = [];
  const shown = [];
  for (const d of result.diagnostics) {
    if (d.severity === 'note') continue;
    const from = positionAt(doc, d.line, d.from);
    const to = positionAt(doc, d.line, d.to);
    const message = [d.message, ...d.notes].join('\n');
    marks.push({ from, to, severity: kSeverity[d.severity], message, actions: fixActions(doc, d.fixes) });
    shown.push({ d, from, to });
    for (const r of d.related) {
      marks.push({
        from: positionAt(doc, r.line, r.from), to: positionAt(doc, r.line, r.to), severity: 'info',
        message: `${words('noteLead')}${r.text}\n${findingText(d)}`,
      });
    }
  }
  showCheckStatus(view, shown);
  $('fix-all').disabled = result.safeEdits.length === 0;
  document.body.dataset.checkMs = (performance.now() - started).toFixed(2);
  document.body.dataset.checked = String(Number(document.body.dataset.checked ?? 0) + 1);
  return marks;
}

// ---- The status line: the check's first finding, as the window's status
// bar shows it ("LINE:COLUMN message"), or the one under the cursor.

let findings = [];  // {from, to, text, kind} of the last check, in its document's places
let showingFinding = false;

function findingText(d) {
  return d.line >= 0 ? `${d.line + 1}:${d.column} ${d.message}` : d.message;
}

function showFinding(head) {
  const under = findings.find((f) => f.from <= head && head <= f.to && f.to > f.from);
  const shown = under ?? findings[0];
  if (shown !== undefined) {
    say(shown.text, shown.kind);
    showingFinding = true;
  } else if (showingFinding) {
    say('');
  }
}

function showCheckStatus(view, shown) {
  findings = shown.map(({ d, from, to }) => ({ from, to, text: findingText(d), kind: d.severity === 'error' ? 'error' : 'warning' }));
  showFinding(view.state.selection.main.head);
}

// ---- Colours: the system's light or dark scheme, the editor's as well.

const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
const themeSlot = new Compartment();

// The colours are kestrune.css's; dark tells CodeMirror's own parts
// (selection, tooltips, lint) which of theirs to take.
function editorTheme(dark) {
  return EditorView.theme({
    '&': { color: 'var(--k-text)', backgroundColor: 'var(--k-editor)' },
    '.cm-content': { caretColor: 'var(--k-text)' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--k-text)' },
    '.cm-gutters': { color: 'var(--k-gutter-text)', backgroundColor: 'var(--k-gutter)', borderRight: '1px solid var(--k-border)' },
    '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: 'var(--k-active-line)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: 'var(--k-selection)' },
    '.cm-tooltip': { color: 'var(--k-text)', backgroundColor: 'var(--k-panel)', border: '1px solid var(--k-border)' },
  }, { dark });
}

// ---- The piece kept in the browser, its name, 新規 and 共有.

const kKeepDelay = 300;
let savedText = null;  // the text last saved to or opened from a file; null when it is in no file
let keepTimer = 0;
let keepRefused = false;

function isModified() {
  return editor.state.doc.toString() !== savedText;
}

function sameBytes(a, b) {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = 0;
  const text = editor.state.doc.toString();
  // The file's own bytes only where the text would not give them back
  // (a UTF-8 file, a byte the editor cannot show).
  const fromFile = openedBytes !== null && text === openedText;
  const fileBytes = fromFile && !sameBytes(openedBytes, encodeSjis(text).bytes) ? openedBytes : null;
  const kept = storeKept({ name: fileName, text, savedText, fileBytes });
  if (!kept && !keepRefused) say(words('notKept'), 'error');
  keepRefused = !kept;
}

function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, kKeepDelay);
}

// A piece shown as text: bytes, the file's, or null when there is none;
// saved, the text as it is in a file, or null.
function showPiece(text, name, bytes, saved) {
  fileName = name;
  openedBytes = bytes;
  openedText = bytes === null ? null : text;
  savedText = saved;
  $('file-name').textContent = name;
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

function pieceSaved() {
  savedText = editor.state.doc.toString();
  keepNow();
}

// Whether what is in the editor may go for what: asks while it has
// changes that are in no file.
function mayReplace(what) {
  if (!isModified() || editor.state.doc.length === 0) return true;
  return window.confirm(words('discard', fileName, what));
}

function newPiece() {
  if (!mayReplace(words('newPiece'))) return;
  stop();
  showPiece('', words('pageUntitled'), null, '');
  keepNow();
  say(words('isNew'));
  editor.focus();
}

// The name is edited in place; Enter or leaving it takes it, Esc leaves
// the old one. Slashes would make a folder of the download.
function renamePiece(commit) {
  const field = $('file-name');
  const name = field.textContent.replace(/[\\/\n\r\t]/g, '').trim();
  if (!commit || name === '' || name === fileName) {
    field.textContent = fileName;
    return;
  }
  fileName = name;
  field.textContent = name;
  keepNow();
  say(words('renamed', name));
}

async function shareCommand() {
  const bytes = documentBytes(editor);
  if (bytes.length > kMaxShareBytes) {
    say(words('shareTooLarge', kMaxShareBytes / 1024, bytes.length), 'error');
    return;
  }
  const link = `${location.href.split('#')[0]}#${await shareFragment(bytes, fileName)}`;
  $('share-link').value = link;
  $('share-view').showModal();
  $('share-link').select();
  say(words('shared'));
}

async function copyShareLink() {
  const link = $('share-link').value;
  try {
    await navigator.clipboard.writeText(link);
  } catch {
    $('share-link').select();
    document.execCommand('copy');
  }
  say(words('copied'));
}

// A link's piece replaces the one in the editor only when that one is in
// a file, or when the person says so; the link then leaves the address,
// so a reload shows what is kept.
async function openSharedPiece() {
  if (!isShareHash(location.hash)) return;
  const hash = location.hash;
  window.history.replaceState(null, '', location.href.split('#')[0]);
  const shared = await readShareHash(hash);
  if (shared === null) {
    say(words('shareBroken'), 'error');
    return;
  }
  const text = decodeSource(shared.bytes).text.replace(/\r\n?/g, '\n');
  if (text !== editor.state.doc.toString() && !mayReplace(words('openShared', shared.name))) {
    say(words('sharedKept', shared.name));
    return;
  }
  stop();
  showPiece(text, shared.name, shared.bytes, null);
  keepNow();
  say(words('sharedOpened', shared.name));
}

// The kept piece, else the example; then a link's piece.
async function startPiece() {
  const kept = loadKept();
  if (kept === null) {
    setDocument(example, 'kirakira.mml');
    // The example as it comes is its own file: nothing of it to keep until
    // it is changed (else a slow start keeps it as if it were typed).
    clearTimeout(keepTimer);
    keepTimer = 0;
  } else {
    showPiece(kept.text, kept.name, kept.fileBytes, kept.savedText);
  }
  await openSharedPiece();
  takeLaunchedFiles();
}

// Files the system opens with the installed page, one at a time, as 開く.
function takeLaunchedFiles() {
  if (!('launchQueue' in window)) return;
  window.launchQueue.setConsumer(async (params) => {
    const handle = params.files[0];
    if (handle === undefined) return;
    const file = await handle.getFile();
    if (mayReplace(words('openFile', file.name))) openMmlFile(file);
  });
}

// The service worker keeps the page for use with no network; it lives
// beside index.html, so its scope is the page's folder. A page opened
// from the disk has none.
function installOffline() {
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

function typeTab() {
  editor.dispatch(editor.state.replaceSelection('\t'));
  editor.focus();
}

function pageExtensions() {
  return [
    themeSlot.of(editorTheme(darkScheme.matches)),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) {
        findings = findings.map((f) => ({ ...f, from: update.changes.mapPos(f.from), to: update.changes.mapPos(f.to) }));
        keepSoon();
      } else if (update.selectionSet && (findings.length > 0 || showingFinding)) {
        showFinding(update.state.selection.main.head);
      }
    }),
  ];
}

function wirePage() {
  $('new').addEventListener('click', newPiece);
  $('share').addEventListener('click', shareCommand);
  $('share-copy').addEventListener('click', copyShareLink);
  $('share-close').addEventListener('click', () => $('share-view').close());
  // The TAB key of a phone's keyboard, which has none; mousedown would
  // take the focus from the editor.
  $('type-tab').addEventListener('mousedown', (e) => e.preventDefault());
  $('type-tab').addEventListener('click', typeTab);
  $('fix-all').textContent = words('fixAllSafe');
  $('fix-all').addEventListener('mousedown', (e) => e.preventDefault());
  $('fix-all').addEventListener('click', applySafeFixes);
  const name = $('file-name');
  name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      renamePiece(e.key === 'Enter');
      editor.focus();
    }
  });
  name.addEventListener('blur', () => renamePiece(true));
  darkScheme.addEventListener('change', () => {
    editor.dispatch({ effects: themeSlot.reconfigure(editorTheme(darkScheme.matches)) });
    roll.draw();
  });
  window.addEventListener('hashchange', openSharedPiece);
  // Closing or reloading: what is typed is kept at once, and a piece in
  // no file asks first.
  window.addEventListener('pagehide', keepNow);
  window.addEventListener('beforeunload', (e) => {
    keepNow();
    if (isModified()) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  installOffline();
}

// ---- The editor.

const roll = new PianoRoll($('roll'), $('roll-box'), (line, unit) => {
  const pos = positionAt(editor.state.doc, line, unit);
  editor.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  editor.focus();
});

const editor = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(), highlightActiveLine(),
      EditorView.lineWrapping, highlighter,
      linter(check, { delay: 0 }), lintGutter(),
      // A TAB ends every track line's head, so Tab types one; Esc then Tab
      // leaves the editor.
      keymap.of([{ key: 'Tab', run: insertTab }, ...defaultKeymap, ...historyKeymap]),
      EditorView.contentAttributes.of({ 'aria-label': 'MML' }),
      pageExtensions(),
    ],
  }),
});

function setDocument(bytes, name) {
  const { text } = decodeSource(bytes);
  fileName = name;
  openedBytes = bytes;
  openedText = text.replace(/\r\n?/g, '\n');
  savedText = openedText;
  $('file-name').textContent = name;
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: openedText } });
}

function transpose() {
  const n = Number($('transpose').value);
  return Number.isInteger(n) && n >= -128 && n <= 127 ? n : 0;
}

// ---- Commands.

// The line that says why a compile failed: the first of the log's errors,
// or its first line (a warning that no file was written).
function failureLine(result) {
  return (result.log.find((line) => line.kind === 'error') ?? result.log[0]).text;
}

function compileCommand() {
  const result = kestrune.compile(documentSource(editor), { transpose: transpose() });
  logView.textContent = result.messages.join('\n');
  logView.dataset.ok = String(result.ok);
  if (result.ok) {
    download(result.qkt, `${baseName()}.qkt`);
    say(words('downloaded', `${baseName()}.qkt`));
  } else {
    say(failureLine(result), 'error');
  }
}

// The melody of the document, also without a title; null after saying why.
function currentMelody() {
  const result = kestrune.compile(documentSource(editor), { transpose: transpose(), withEvents: true });
  if (!result.melody) {
    logView.textContent = result.messages.join('\n');
    say(failureLine(result), 'error');
    return null;
  }
  return result;
}

let audio = null;
let playing = null;  // {source, startedAt, fromTick, ticksPerSecond}

function stop() {
  if (playing !== null) {
    playing.source.onended = null;
    playing.source.stop();
    playing = null;
  }
  roll.setPlayhead(null);
  document.body.dataset.playing = 'false';
}

// Stopped by a person (停止, Esc) or at the end of the sound: the status
// says so, as the window's log does, rather than still saying it plays.
function stopCommand() {
  if (playing === null) return;
  stop();
  say(words('stopped'));
}

function playbackEnded() {
  stop();
  say(words('playEnded'));
}

// The tick a cursor at pos stands at: the start of the first note or rest
// whose command ends after it, in the order of the file.
function tickAtCursor(events, pos) {
  const line = editor.state.doc.lineAt(pos);
  const unit = pos - line.from;
  const index = line.number - 1;
  let best = null;  // {line, from, tick}
  for (let i = 0; i < events.length; i += 9) {
    const [eLine, eFrom, eTo] = [events[i + 3], events[i + 6], events[i + 7]];
    if (eLine < index || (eLine === index && eTo <= unit)) continue;
    if (best === null || eLine < best.line || (eLine === best.line && eFrom < best.from)) {
      best = { line: eLine, from: eFrom, tick: events[i + 8] };
    }
  }
  return best === null ? 0 : best.tick;
}

// A Web Audio buffer of sound (render's, of some samples); or null, with
// fail told why. The browser may still refuse a buffer of this length (its
// memory, its own limit): the page says so rather than playing nothing.
function bufferOf(sound, fail) {
  audio ??= new AudioContext();
  let buffer;
  try {
    buffer = audio.createBuffer(1, sound.pcm.length, sound.sampleRate);
  } catch (error) {
    fail(sound.refused(error.message));
    return null;
  }
  const channel = buffer.getChannelData(0);
  for (let i = 0; i < sound.pcm.length; i++) channel[i] = sound.pcm[i] / 32768;
  return buffer;
}

function play(fromCursor) {
  stop();
  const result = currentMelody();
  if (result === null) return;
  const sound = kestrune.render(result.melody);
  if (!sound.ok) {
    say(sound.error, 'error');
    return;
  }
  if (sound.pcm.length === 0) {
    say(words('nothingToPlay'), 'error');
    return;
  }
  const buffer = bufferOf(sound, (message) => say(message, 'error'));
  if (buffer === null) return;
  const fromTick = fromCursor ? tickAtCursor(result.events, editor.state.selection.main.head) : 0;
  const samplesPerTick = kestrune.ticksToSamples(kQuarterTicks * 1000, sound.tempo) / (kQuarterTicks * 1000);
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.onended = playbackEnded;
  const offset = (fromTick * samplesPerTick) / sound.sampleRate;
  source.start(0, offset);
  playing = { source, startedAt: audio.currentTime, fromTick, ticksPerSecond: sound.sampleRate / samplesPerTick };
  document.body.dataset.playing = 'true';
  document.body.dataset.samples = String(sound.pcm.length);
  document.body.dataset.fromTick = String(fromTick);
  say(words(fromCursor ? 'playingFromCursor' : 'playing'));
  const frame = () => {
    if (playing === null || playing.source !== source) return;
    const tick = playing.fromTick + (audio.currentTime - playing.startedAt) * playing.ticksPerSecond;
    roll.setPlayhead(tick);
    document.body.dataset.playhead = String(Math.floor(tick));
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// Which track a file of one track holds, asked in a dialog of the tracks
// offered, the first chosen: the track, or null when cancelled.
function askVoice(row, voices) {
  const dialog = document.createElement('dialog');
  dialog.id = 'export-voice';
  const title = document.createElement('h2');
  title.id = 'export-voice-title';
  title.textContent = row.command;
  dialog.setAttribute('aria-labelledby', title.id);
  const label = document.createElement('label');
  label.textContent = `${words('exportVoice')} `;
  const select = document.createElement('select');
  select.id = 'export-voice-select';
  for (const track of voices) {
    const option = document.createElement('option');
    option.value = String(track.voice);
    option.textContent = track.name;
    select.append(option);
  }
  label.append(select);
  const ok = document.createElement('button');
  ok.id = 'export-voice-ok';
  ok.className = 'main';
  ok.textContent = words('ok');
  ok.addEventListener('click', () => dialog.close('ok'));
  const cancel = document.createElement('button');
  cancel.id = 'export-voice-cancel';
  cancel.textContent = words('cancel');
  cancel.addEventListener('click', () => dialog.close('cancel'));
  const choice = document.createElement('p');
  choice.append(label);
  dialog.append(title, choice, ok, cancel);
  document.body.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(dialog.returnValue === 'ok' ? Number(select.value) : null);
    });
    dialog.showModal();
  });
}

// A download of the piece as one row of the core's exporters' table; a
// file of one track asks which when more than one has notes, and what it
// leaves out is a warning on the status line.
async function exportAs(row) {
  const result = currentMelody();
  if (result === null) return;
  let voice = -1;
  const voices = kestrune.exportVoices(row.id, result.melody);
  if (voices.length > 1) {
    voice = await askVoice(row, voices);
    if (voice === null) return;
  }
  const file = kestrune.exportFile(row.id, result.melody, { voice, name: fileName });
  if (!file.ok) {
    say(file.error, 'error');
    return;
  }
  const name = `${baseName()}.${row.extension}`;
  download(file.bytes, name, row.mime);
  if (file.note) say(`${words('downloaded', name)}${words('warningLead')}${file.note}`, 'warning');
  else say(words('downloaded', name));
}

// A download button for each export command of the table (WAV, MIDI,
// RTTTL), before the melody file's viewer.
function addExportButtons() {
  for (const row of kestrune.exporters()) {
    if (row.command === null) continue;
    const button = document.createElement('button');
    button.id = row.id;
    button.textContent = row.name;
    button.title = words('downloadTitle', row.name);
    button.addEventListener('click', () => exportAs(row));
    $('toolbar').insertBefore(button, $('open-qkt'));
  }
}

function saveMml() {
  download(documentBytes(editor, '\r\n'), fileName.includes('.') ? fileName : `${fileName}.mml`);
  pieceSaved();
  say(words('saved', fileName));
}

// ---- Files.

async function openMmlFile(file) {
  if (file.size > kMaxMmlBytes) {
    say(words('tooLarge', file.name, kMaxMmlBytes / 1024 / 1024), 'error');
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  // A MIDI file goes to the import, a melody file to its MML's view.
  const kind = kestrune.inputKind(bytes);
  if (kind === 'midi') {
    openMidiBytes(bytes, file.name);
    return;
  }
  if (kind === 'melody') {
    showQkt(bytes, file.name);
    return;
  }
  // A NUL byte ends the converter's text: such a file is no MML, but some
  // other binary file.
  if (bytes.includes(0)) {
    say(words('notMml', file.name), 'error');
    return;
  }
  stop();
  setDocument(bytes, file.name);
  say(words('loaded', file.name));
}

let shownQkt = null;

async function openQktFile(file) {
  showQkt(new Uint8Array(await file.arrayBuffer()), file.name);
}

function showQkt(bytes, name) {
  const result = kestrune.decompile(bytes);
  if (!result.ok) {
    say(words('qktUnreadable', name, result.error), 'error');
    return;
  }
  shownQkt = { name, mml: result.mmlBytes };
  $('qkt-name').textContent = name;
  $('qkt-mml').textContent = result.mml.replace(/\r\n/g, '\n');
  $('qkt-lost').textContent = result.lost.join('\n');
  $('qkt-view').showModal();
}

// A MIDI file: the voices it offers, checked as the import picks them, its
// tempo, transposition and bars, the summary and the length, each import
// redone as the choices change, and a preview of it as the phone plays it,
// voices soloed or muted; OK opens the MML as a new piece named after the file.
let midi = null;  // {name, bytes, transposeEdited, tempoEdited, result}
let preview = null;  // the preview's source while it plays

// The numbers of the voices whose box of kind ('use', 'solo', 'mute') is checked.
function voicesChecked(kind) {
  return [...document.querySelectorAll(`#midi-voices input.${kind}:checked`)].map((box) => Number(box.value));
}

// A bar chosen, or 0 for the piece's own end.
function barOf(id) {
  const bar = Number($(id).value);
  return Number.isSafeInteger(bar) && bar > 0 ? bar : 0;
}

// The import's options as the dialog's choices stand.
function importChoices() {
  const options = { name: midi.name, voices: voicesChecked('use'), fromBar: barOf('midi-from-bar'), toBar: barOf('midi-to-bar') };
  if ($('midi-keep-silence').checked) options.keepSilence = true;
  if (midi.transposeEdited) options.transpose = Number($('midi-transpose').value) || 0;
  // A tempo chosen is the import's to fit the notes to, as in the window.
  if (midi.tempoEdited) options.tempo = Number($('midi-tempo').value);
  return options;
}

function stopPreview() {
  if (preview !== null) {
    preview.onended = null;
    preview.stop();
    preview = null;
  }
  $('midi-view').dataset.previewing = 'false';
}

// A second press starts over, with the voices heard as they now stand.
function playPreview() {
  stopPreview();
  stop();
  if (midi.result === null || !midi.result.ok) return;
  const summary = $('midi-summary');
  const fail = (message) => {
    summary.textContent = `${midi.result.summary.join('\n')}\n${message}`;
  };
  const sound = kestrune.previewImport(midi.bytes, importChoices(), { muted: voicesChecked('mute'), soloed: voicesChecked('solo') });
  if (!sound.ok || sound.pcm.length === 0) {
    fail(sound.ok ? words('nothingToPlay') : sound.error);
    return;
  }
  const buffer = bufferOf(sound, fail);
  if (buffer === null) return;
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.onended = () => {
    preview = null;
    $('midi-view').dataset.previewing = 'false';
  };
  source.start();
  preview = source;
  $('midi-view').dataset.previewing = 'true';
}

function showMidiImport() {
  const options = importChoices();
  const checked = options.voices;
  const summary = $('midi-summary');
  if (checked.length === 0) {
    midi.result = null;
    summary.textContent = words('chooseVoices');
    summary.dataset.kind = 'error';
  } else {
    midi.result = kestrune.importMidi(midi.bytes, options);
    summary.textContent = midi.result.ok ? midi.result.summary.join('\n') : midi.result.message;
    summary.dataset.kind = midi.result.ok ? 'info' : 'error';
  }
  const ok = midi.result !== null && midi.result.ok;
  if (ok && !midi.tempoEdited) $('midi-tempo').value = String(midi.result.tempo);
  if (ok && !midi.transposeEdited) $('midi-transpose').value = String(midi.result.transpose);
  $('midi-lengths').textContent = ok ? midi.result.lengthText : '';
  $('midi-lengths').hidden = !ok;
  $('midi-ok').disabled = !ok;
  $('midi-preview').disabled = !ok;
}

function openMidiBytes(bytes, name) {
  const first = kestrune.importMidi(bytes, { name });
  if (first.voices.length === 0) {
    say(words('midiUnreadable', name, first.message), 'error');
    return;
  }
  midi = { name, bytes, transposeEdited: false, tempoEdited: false, result: null };
  for (const id of ['midi-from-bar', 'midi-to-bar']) $(id).value = '';
  $('midi-keep-silence').checked = false;
  $('midi-tempo').replaceChildren(...kestrune.phoneTempos().map((tempo) => new Option(String(tempo), String(tempo))));
  $('midi-name').textContent = name;
  const rows = first.voices.map((v) => {
    const row = document.createElement('tr');
    const boxCell = (kind, label, onChange) => {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.className = kind;
      box.value = String(v.number);
      box.setAttribute('aria-label', label);
      box.addEventListener('change', onChange);
      const cell = document.createElement('td');
      cell.append(box);
      return cell;
    };
    const use = boxCell('use', words('voice', v.number), showMidiImport);
    use.firstChild.checked = first.kept.includes(v.number);
    // Soloing and muting is the preview's, heard at once while it plays.
    const heard = () => {
      if (preview !== null) playPreview();
    };
    const cells = [v.number, v.track + 1, v.channel + 1, v.name, v.notes, v.range];
    row.append(use, ...cells.map((text) => {
      const cell = document.createElement('td');
      cell.textContent = String(text);
      return cell;
    }), boxCell('solo', `${words('voice', v.number)} ${words('solo')}`, heard),
    boxCell('mute', `${words('voice', v.number)} ${words('mute')}`, heard));
    return row;
  });
  $('midi-voices').tBodies[0].replaceChildren(...rows);
  $('midi-unlisted').textContent = first.unlistedText;
  $('midi-unlisted').hidden = first.unlisted === 0;
  showMidiImport();
  $('midi-view').showModal();
}

async function openMidiFile(file) {
  openMidiBytes(new Uint8Array(await file.arrayBuffer()), file.name);
}

$('file-input').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) openMmlFile(file);
  e.target.value = '';
});
$('qkt-input').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) openQktFile(file);
  e.target.value = '';
});
$('qkt-edit').addEventListener('click', () => {
  if (shownQkt !== null) setDocument(shownQkt.mml, shownQkt.name.replace(/\.qkt$/i, '.mml'));
  $('qkt-view').close();
});
$('qkt-close').addEventListener('click', () => $('qkt-view').close());
$('midi-input').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) openMidiFile(file);
  e.target.value = '';
});
$('midi-transpose').addEventListener('change', () => {
  midi.transposeEdited = true;
  showMidiImport();
});
$('midi-tempo').addEventListener('change', () => {
  midi.tempoEdited = true;
  showMidiImport();
});
$('midi-from-bar').addEventListener('change', showMidiImport);
$('midi-to-bar').addEventListener('change', showMidiImport);
$('midi-keep-silence').addEventListener('change', showMidiImport);
$('midi-preview').addEventListener('click', playPreview);
$('midi-view').addEventListener('close', stopPreview);
$('midi-ok').addEventListener('click', () => {
  const { result, name } = midi;
  $('midi-view').close();
  if (result === null || !result.ok) return;
  stop();
  setDocument(result.mml, `${name.replace(/\.[^.]*$/, '')}.mml`);
  savedText = null;  // the MML is in no file yet
  logView.textContent = result.summary.join('\n');
  say(words('converted', name));
});
$('midi-cancel').addEventListener('click', () => $('midi-view').close());

document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  if (!file) return;
  // What it is, the core tells by its bytes, whatever its name, as the
  // window opens a dropped file.
  openMmlFile(file);
});

const kButtons = {
  open: () => $('file-input').click(),
  save: saveMml,
  compile: compileCommand,
  play: () => play(false),
  'play-cursor': () => play(true),
  stop: stopCommand,
  'open-qkt': () => $('qkt-input').click(),
  'open-midi': () => $('midi-input').click(),
};
for (const [id, run] of Object.entries(kButtons)) $(id).addEventListener('click', run);
$('transpose').addEventListener('change', () => forceLinting(editor));

// The window's shortcuts, where the browser leaves them to the page.
document.addEventListener('keydown', (e) => {
  const ctrl = e.ctrlKey || e.metaKey;
  let run = null;
  if (e.key === 'F9') run = compileCommand;
  else if (e.key === 'F5') run = () => play(e.shiftKey);
  else if (e.key === 'Escape' && playing !== null) run = stopCommand;
  else if (ctrl && e.key === 'o') run = kButtons.open;
  else if (ctrl && e.key === 's') run = saveMml;
  if (run === null) return;
  e.preventDefault();
  run();
});

// ---- The guide to writing MML, in a panel beside the editor.

function showGuide(shown) {
  $('help-panel').hidden = !shown;
  $('help').setAttribute('aria-expanded', String(shown));
  if (shown) $('help-panel').focus();
}

function openGuidePiece(bytes, name) {
  stop();
  setDocument(bytes, name);
  say(words('guidePieceOpened', name));
  editor.focus();
}

fillGuide($('help-body'), openGuidePiece);
$('help').addEventListener('click', () => showGuide($('help-panel').hidden));
$('help-close').addEventListener('click', () => showGuide(false));

kestrune.ready.then(async () => {
  addExportButtons();
  wirePage();
  say(words('ready'));
  // After the greeting, so what a link's piece says stays.
  await startPiece();
  editor.focus();
  document.body.dataset.readyMs = performance.now().toFixed(1);
  document.body.dataset.ready = 'true';
  // The core's own words cannot say that the core did not load.
}).catch((error) => say(`Kestruneを読み込めません：${error}`, 'error'));
