// The page: an MML editor coloured by the core's scanner and checked by its
// compile as you type, the compile command as a download, the sound through
// Web Audio from the core's renderer, a piano roll, and melody files read
// back, and MIDI files imported as MML. Everything the page knows of MML comes from the core.
import { EditorState, RangeSetBuilder } from '@codemirror/state';
import {
  EditorView, Decoration, ViewPlugin, keymap, lineNumbers, drawSelection,
  highlightActiveLine, highlightActiveLineGutter,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, insertTab } from '@codemirror/commands';
import { forceLinting, linter, lintGutter } from '@codemirror/lint';
import example from '../../examples/kirakira.mml';
import * as kestrune from './core.js';
import { decodeSjis, decodeSource, encodeSjis } from './core.js';
import { PianoRoll, startTicks } from './roll.js';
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
  phoneTempos: kestrune.phoneTempos,
  exporters: kestrune.exporters,
  exportFile: kestrune.exportFile,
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

// The editor position of byte offset in a line of the document.
function positionAt(doc, lineIndex, offset) {
  const line = doc.line(Math.min(Math.max(lineIndex, 0) + 1, doc.lines));
  const { charOf } = encodeSjis(line.text);
  return line.from + charOf[Math.min(offset, charOf.length - 1)];
}

const kSeverity = { error: 'error', warning: 'warning', note: 'info' };

let lastRollEvents = null;
let rollFrame = 0;

function check(view) {
  if (!kestrune.loaded()) return [];
  const started = performance.now();
  const result = kestrune.compile(documentBytes(view), { transpose: transpose(), withEvents: true });
  // The roll is drawn after the marks are shown. A failed compile writes no
  // notes: the roll keeps the last ones, greyed.
  const stale = result.melody === null && lastRollEvents !== null;
  if (!stale) lastRollEvents = result.events;
  cancelAnimationFrame(rollFrame);
  rollFrame = requestAnimationFrame(() => roll.show(lastRollEvents, stale));
  const doc = view.state.doc;
  const marks = result.diagnostics.map((d) => {
    const from = positionAt(doc, d.line, d.offset);
    const to = d.length > 0 ? positionAt(doc, d.line, d.offset + d.length) : from;
    return { from, to, severity: kSeverity[d.severity], message: d.message };
  });
  document.body.dataset.checkMs = (performance.now() - started).toFixed(2);
  document.body.dataset.checked = String(Number(document.body.dataset.checked ?? 0) + 1);
  return marks;
}

// ---- The editor.

const roll = new PianoRoll($('roll'), $('roll-box'), (line, offset) => {
  const pos = positionAt(editor.state.doc, line, offset);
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
    ],
  }),
});

function setDocument(bytes, name) {
  const { text } = decodeSource(bytes);
  fileName = name;
  openedBytes = bytes;
  openedText = text.replace(/\r\n?/g, '\n');
  $('file-name').textContent = name;
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: openedText } });
}

function transpose() {
  const n = Number($('transpose').value);
  return Number.isInteger(n) && n >= -128 && n <= 127 ? n : 0;
}

// ---- Commands.

// The line that says why a compile failed: the first that is no warning.
function failureLine(messages) {
  return messages.find((line) => !line.startsWith('警告：')) ?? messages[0];
}

function compileCommand() {
  const result = kestrune.compile(documentBytes(editor), { transpose: transpose() });
  logView.textContent = result.messages.join('\n');
  logView.dataset.ok = String(result.ok);
  if (result.ok) {
    download(result.qkt, `${baseName()}.qkt`);
    say(`${baseName()}.qkt をダウンロードしました。`);
  } else {
    say(failureLine(result.messages), 'error');
  }
}

// The melody of the document, also without a title; null after saying why.
function currentMelody() {
  const result = kestrune.compile(documentBytes(editor), { transpose: transpose(), withEvents: true });
  if (!result.melody) {
    logView.textContent = result.messages.join('\n');
    say(failureLine(result.messages), 'error');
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
  say('停止しました。');
}

function playbackEnded() {
  stop();
  say('再生が終わりました。');
}

// The tick a cursor at pos stands at: the start of the first note or rest
// whose command ends after it, in the order of the file.
function tickAtCursor(events, pos) {
  const doc = editor.state.doc;
  const line = doc.lineAt(pos);
  const { charOf } = encodeSjis(line.text);
  let byte = 0;
  while (byte < charOf.length - 1 && line.from + charOf[byte] < pos) byte++;
  const index = line.number - 1;
  const starts = startTicks(events);
  let best = null;  // {line, offset, tick}
  for (let i = 0; i < events.length; i += 6) {
    const [eLine, eOffset, eLength] = [events[i + 3], events[i + 4], events[i + 5]];
    if (eLine < index || (eLine === index && eOffset + eLength <= byte)) continue;
    if (best === null || eLine < best.line || (eLine === best.line && eOffset < best.offset)) {
      best = { line: eLine, offset: eOffset, tick: starts[i / 6] };
    }
  }
  return best === null ? 0 : best.tick;
}

function play(fromCursor) {
  stop();
  const result = currentMelody();
  if (result === null) return;
  const sound = kestrune.render(result.melody);
  if (!sound.ok || sound.pcm.length === 0) {
    say('再生する音符がありません。', 'error');
    return;
  }
  audio ??= new AudioContext();
  const buffer = audio.createBuffer(1, sound.pcm.length, sound.sampleRate);
  const channel = buffer.getChannelData(0);
  for (let i = 0; i < sound.pcm.length; i++) channel[i] = sound.pcm[i] / 32768;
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
  say(fromCursor ? 'カーソルから再生しています。' : '再生しています。');
  const frame = () => {
    if (playing === null || playing.source !== source) return;
    const tick = playing.fromTick + (audio.currentTime - playing.startedAt) * playing.ticksPerSecond;
    roll.setPlayhead(tick);
    document.body.dataset.playhead = String(Math.floor(tick));
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// A download of the piece as one row of the core's exporters' table.
function exportAs(row) {
  const result = currentMelody();
  if (result === null) return;
  const file = kestrune.exportFile(row.id, result.melody, { name: fileName });
  if (!file.ok) {
    say(file.error, 'error');
    return;
  }
  const name = `${baseName()}.${row.extension}`;
  download(file.bytes, name, row.mime);
  say(`${name} をダウンロードしました。`);
}

// A download button for each export command of the table (WAV, MIDI,
// RTTTL), before the melody file's viewer.
function addExportButtons() {
  for (const row of kestrune.exporters()) {
    if (row.command === null) continue;
    const button = document.createElement('button');
    button.id = row.id;
    button.textContent = row.name;
    button.title = `${row.name}ファイルのダウンロード`;
    button.addEventListener('click', () => exportAs(row));
    $('toolbar').insertBefore(button, $('open-qkt'));
  }
}

function saveMml() {
  download(documentBytes(editor, '\r\n'), fileName.includes('.') ? fileName : `${fileName}.mml`);
  say(`${fileName} を保存しました（Shift_JIS）。`);
}

// ---- Files.

async function openMmlFile(file) {
  if (file.size > kMaxMmlBytes) {
    say(`ファイル ${file.name} は大きすぎます（${kMaxMmlBytes / 1024 / 1024}MBまで）。`, 'error');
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
    say(`ファイル ${file.name} はMMLファイルではありません。`, 'error');
    return;
  }
  stop();
  setDocument(bytes, file.name);
  say(`${file.name} を読み込みました。`);
}

let shownQkt = null;

async function openQktFile(file) {
  showQkt(new Uint8Array(await file.arrayBuffer()), file.name);
}

function showQkt(bytes, name) {
  const result = kestrune.decompile(bytes);
  if (!result.ok) {
    say(`ファイル ${name} はQKTファイルとして読めません（${result.error}）。`, 'error');
    return;
  }
  shownQkt = { name, mml: result.mmlBytes };
  $('qkt-name').textContent = name;
  $('qkt-mml').textContent = result.mml.replace(/\r\n/g, '\n');
  $('qkt-lost').textContent = result.lost.map((l) => `警告：${l}`).join('\n');
  $('qkt-view').showModal();
}

function isMelodyFileName(name) {
  return /\.qkt$/i.test(name);
}

// A MIDI file: the voices it offers, checked as the import picks them, its
// tempo and transposition, and the summary, each import redone as the
// choices change; OK opens the MML as a new piece named after the file.
let midi = null;  // {name, bytes, transposeEdited, tempoEdited, result}

function showMidiImport() {
  const checked = [...document.querySelectorAll('#midi-voices input:checked')].map((box) => Number(box.value));
  const options = { name: midi.name, voices: checked };
  if (midi.transposeEdited) options.transpose = Number($('midi-transpose').value) || 0;
  // A tempo chosen is the import's to fit the notes to, as in the window.
  if (midi.tempoEdited) options.tempo = Number($('midi-tempo').value);
  const summary = $('midi-summary');
  if (checked.length === 0) {
    midi.result = null;
    summary.textContent = '声部を選んでください。';
    summary.dataset.kind = 'error';
  } else {
    midi.result = kestrune.importMidi(midi.bytes, options);
    summary.textContent = midi.result.ok ? midi.result.summary.join('\n') : midi.result.message;
    summary.dataset.kind = midi.result.ok ? 'info' : 'error';
  }
  const ok = midi.result !== null && midi.result.ok;
  if (ok && !midi.tempoEdited) $('midi-tempo').value = String(midi.result.tempo);
  if (ok && !midi.transposeEdited) $('midi-transpose').value = String(midi.result.transpose);
  $('midi-ok').disabled = !ok;
}

function openMidiBytes(bytes, name) {
  const first = kestrune.importMidi(bytes, { name });
  if (first.voices.length === 0) {
    say(`ファイル ${name} はMIDIファイルとして読み込めません（${first.message}）。`, 'error');
    return;
  }
  midi = { name, bytes, transposeEdited: false, tempoEdited: false, result: null };
  $('midi-tempo').replaceChildren(...kestrune.phoneTempos().map((tempo) => new Option(String(tempo), String(tempo))));
  $('midi-name').textContent = name;
  const rows = first.voices.map((v, i) => {
    const row = document.createElement('tr');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.value = String(i + 1);
    box.checked = first.kept.includes(i + 1);
    box.setAttribute('aria-label', `声部 ${i + 1}`);
    box.addEventListener('change', showMidiImport);
    const cells = [i + 1, v.track + 1, v.channel + 1, v.name, v.notes, v.range];
    const use = document.createElement('td');
    use.append(box);
    row.append(use, ...cells.map((text) => {
      const cell = document.createElement('td');
      cell.textContent = String(text);
      return cell;
    }));
    return row;
  });
  $('midi-voices').tBodies[0].replaceChildren(...rows);
  showMidiImport();
  $('midi-view').showModal();
}

async function openMidiFile(file) {
  openMidiBytes(new Uint8Array(await file.arrayBuffer()), file.name);
}

function isMidiFileName(name) {
  return /\.(midi?|rmi)$/i.test(name);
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
$('midi-ok').addEventListener('click', () => {
  const { result, name } = midi;
  $('midi-view').close();
  if (result === null || !result.ok) return;
  stop();
  setDocument(result.mml, `${name.replace(/\.[^.]*$/, '')}.mml`);
  logView.textContent = result.summary.join('\n');
  say(`${name} をMMLに変換しました。`);
});
$('midi-cancel').addEventListener('click', () => $('midi-view').close());

document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  if (!file) return;
  if (isMelodyFileName(file.name)) openQktFile(file);
  else if (isMidiFileName(file.name)) openMidiFile(file);
  else openMmlFile(file);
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
  say(`${name} を開きました。F9でコンパイル、F5で再生します。`);
  editor.focus();
}

fillGuide($('help-body'), openGuidePiece);
$('help').addEventListener('click', () => showGuide($('help-panel').hidden));
$('help-close').addEventListener('click', () => showGuide(false));

kestrune.ready.then(() => {
  addExportButtons();
  setDocument(example, 'kirakira.mml');
  editor.focus();
  document.body.dataset.readyMs = performance.now().toFixed(1);
  document.body.dataset.ready = 'true';
  say('MMLを入力してください。F9でコンパイル、F5で再生します。');
}).catch((error) => say(`Kestruneを読み込めません：${error}`, 'error'));
