#!/usr/bin/python3
"""Judges the MIDI import on the corpus that build.sh makes.

Each file is imported (kestrune-cli --import-midi), compiled, written back
as MIDI (--midi), and the source's notes are compared with the round trip's,
both read by mido, which shares no code with Kestrune's reader. Printed: a
table of every file and the totals for the development set, the held-out
set and both.

    tools/midi_corpus/judge.py [--corpus build/midi-corpus] [--cli build/kestrune-cli]
                               [--set dev|held-out|all] [--only TEXT] [-j N]
                               [--markdown FILE] [--json FILE] [--import-args "..."]
                               [--self-check] [--against OLD.json]

How the round trip is laid over the source: the import keeps MIDI ticks in
proportion (a MIDI quarter becomes a quarter, an eighth or a half of the
phone's) and puts every time on its sixteenth grid, so a round-trip time in
quarters is the source's times a scale plus an offset; the judge tries the
scales and offsets that could be and keeps the one under which most
round-trip notes find a source note. A note is matched by its pitch class
and a start within half a grid step: octave moves are measured apart, as
pitch kept.
"""

import argparse
import bisect
import concurrent.futures
import json
import math
import os
import re
import subprocess
import sys
import tempfile

import mido
import mido.midifiles.meta as mido_meta

# Real files hold key signatures mido refuses (a mode of 255); the key plays
# no part here, so such a one reads as C.
_decode_key = mido_meta.MetaSpec_key_signature.decode


def _lenient_decode_key(self, message, data):
    try:
        _decode_key(self, message, data)
    except Exception:
        message.key = "C"


mido_meta.MetaSpec_key_signature.decode = _lenient_decode_key

DRUMS = 9
# The phone plays o4c to o6b: its notes 36 to 71, MIDI keys 60 to 95
# (melody/uMidiFile.h kMidiNoteOffset = 24).
PHONE_LOW, PHONE_HIGH = 60, 95
AUDIBLE_SECONDS = 0.030
# Notes of one voice struck within this of each other are heard as one
# chord, a strum or a roll: the melody's own line takes only its highest.
STRUM_SECONDS = 0.030
DURATION_TOLERANCE = 0.12

# A melody by its track's name; the words that mark an accompaniment win.
# A walking bass ("Walk") is a bass line and an arpeggio a chord broken up,
# as a chord part is; neither is the tune.
MELODY_STRONG = re.compile(r"melod|メロ|主旋律|vocal melody|\bvocals?\b|\bsing", re.I)
MELODY_WEAK = re.compile(r"lead|solo|voice|vocal|\bvox\b|right|\brh\b|theme", re.I)
NOT_MELODY = re.compile(r"left|\blh\b|bass|\bwalk|harmon|backup|back|accomp|\bacc\b|chord|arpeggi|pad|drum|"
                        r"oohs|below|counter|rhythm|rythm|伴奏|ベース", re.I)


class Note:
    __slots__ = ("start", "end", "key", "voice", "seconds", "q", "qend")

    def __init__(self, start, end, key, voice):
        self.start, self.end, self.key, self.voice = start, end, key, voice


class Song:
    """The notes of one MIDI file, by voice: (track, channel) for a source,
    the track for a round trip."""

    def __init__(self, path, by_track_only=False):
        self.midi = mido.MidiFile(path, clip=True)
        self.format = self.midi.type
        self.division = self.midi.ticks_per_beat
        self.tempos = []        # (tick, microseconds a quarter)
        self.signatures = []    # (tick, numerator, denominator)
        self.names = {}         # track -> first track name
        self.voices = {}        # voice -> [Note]
        for index, track in enumerate(self.midi.tracks):
            tick = 0
            sounding = {}         # (channel, key) -> [Note] started, not ended
            for message in track:
                tick += message.time
                kind = message.type
                if kind == "set_tempo":
                    self.tempos.append((tick, message.tempo))
                elif kind == "time_signature":
                    self.signatures.append((tick, message.numerator, message.denominator))
                elif kind == "track_name" and index not in self.names:
                    self.names[index] = message.name
                elif kind in ("note_on", "note_off"):
                    voice = index if by_track_only else (index, message.channel)
                    slot = (message.channel, message.note)
                    if kind == "note_on" and message.velocity > 0:
                        # The second start of a pitch still sounding ends the first.
                        for held in sounding.pop(slot, []):
                            held.end = tick
                        note = Note(tick, None, message.note, voice)
                        self.voices.setdefault(voice, []).append(note)
                        sounding[slot] = [note]
                    else:
                        for held in sounding.pop(slot, []):
                            held.end = tick
            for held_notes in sounding.values():
                for held in held_notes:
                    held.end = tick
        # By tick alone, in the file's order within one: of two tempos at one
        # tick the later plays, as in any sequencer (sorting by value too
        # would pick the slower one).
        self.tempos.sort(key=lambda t: t[0])
        self.signatures.sort()
        for notes in self.voices.values():
            notes.sort(key=lambda n: (n.start, -n.key))
            for note in notes:
                note.seconds = self.seconds(note.end) - self.seconds(note.start)
                note.q = note.start / self.division
                note.qend = note.end / self.division

    def seconds(self, tick):
        total, last_tick, tempo = 0.0, 0, 500000
        for at, value in self.tempos:
            if at >= tick:
                break
            total += (at - last_tick) * tempo
            last_tick, tempo = at, value
        total += (tick - last_tick) * tempo
        return total / 1e6 / self.division

    def melodic(self):
        """The voices off the drum channel, with their notes."""
        return {v: n for v, n in self.voices.items() if isinstance(v, int) or v[1] != DRUMS}

    def name(self, voice):
        track = voice if isinstance(voice, int) else voice[0]
        return self.names.get(track, "")


def top_line(notes, song=None, onset=0.0):
    """The notes highest at their start among notes (one voice or all).
    With onset (seconds) and the notes' song, notes starting within onset
    of the first of them are one onset, as a strummed or rolled chord is
    heard: only its highest counts."""
    notes = sorted(notes, key=lambda n: n.start)
    top, active, i = [], [], 0
    windowed = onset > 0 and song is not None
    while i < len(notes):
        start = notes[i].start
        until = song.seconds(start) + onset if windowed else None
        group = []
        while i < len(notes) and (notes[i].start == start
                                  or (windowed and song.seconds(notes[i].start) < until)):
            group.append(notes[i])
            i += 1
        active = [n for n in active if n.end > start]
        highest = max(n.key for n in active + group)
        top.extend(n for n in group if n.key == highest)
        active.extend(group)
    return top


def most_at_once(notes):
    events = sorted([(n.start, 1) for n in notes if n.end > n.start] +
                    [(n.end, -1) for n in notes if n.end > n.start], key=lambda e: (e[0], e[1]))
    now = best = 0
    for _, step in events:
        now += step
        best = max(best, now)
    return best


class Index:
    """Round-trip notes by pitch class, for matching by start."""

    def __init__(self, notes):
        self.starts = {}
        self.notes = {}
        for note in sorted(notes, key=lambda n: n.q):
            self.starts.setdefault(note.key % 12, []).append(note.q)
            self.notes.setdefault(note.key % 12, []).append(note)

    def find(self, q, key, tolerance):
        starts = self.starts.get(key % 12)
        if not starts:
            return None
        i = bisect.bisect_left(starts, q - tolerance)
        best = None
        while i < len(starts) and starts[i] <= q + tolerance:
            note = self.notes[key % 12][i]
            # The nearest start, and of two as near the nearest key.
            if best is None or (abs(note.q - q), abs(note.key - key)) < (abs(best.q - q), abs(best.key - key)):
                best = note
            i += 1
        return best


GRID = 0.25            # the round trip's sixteenth, in its quarters
TOLERANCE = GRID / 2 + 1e-6


def align(source_notes, source_top, round_notes, voice_starts=()):
    """The scale and offset that lay the round trip over the source best:
    round quarters = source quarters * scale + offset. Every note of the
    round trip came from a note of the source, so the fit is how many of
    them find one (a pitch class at that time); the top line breaks ties,
    and a scale other than 1 has to do clearly better than 1 to be taken.
    The offsets tried: none, and the round trip's first note laid on the
    top line's first or on any voice's first (an import that leaves out
    the silence before a pickup starts at the first note of the voices it
    kept, which need not be the top line's first)."""
    index = Index(round_notes)
    if not source_top or not round_notes:
        return 1.0, 0.0, index
    first_round = min(n.q for n in round_notes)
    firsts = {min(n.q for n in source_top)} | set(voice_starts)
    candidates = []
    for scale in (1.0, 0.5, 2.0, 0.25, 4.0):
        offsets = {0.0} | {round((first_round - first * scale) / GRID) * GRID for first in firsts}
        for offset in offsets:
            source_index = Index([_shifted(n, scale, offset) for n in source_notes])
            fit = sum(1 for n in round_notes if source_index.find(n.q, n.key, TOLERANCE))
            top = sum(1 for n in source_top if index.find(n.q * scale + offset, n.key, TOLERANCE))
            candidates.append((fit * (1.0 if scale == 1.0 else 0.9), top, -abs(offset), scale, offset))
    best = max(candidates)
    return best[3], best[4], index


# The source quarters past a section that say where it ends (Placement).
LOOK_AHEAD = 16.0


class Placement:
    """Where a source time (in its quarters) lies in the round trip: at
    source quarters * scale + offset, as align found, while the source
    keeps one tempo. An import may keep a section at another tempo at its
    speed, stretching its ticks, and all after it moves on: so past each
    tempo change the source is laid on afresh, continuing where the last
    section ended, at the scale or at the scale stretched by the section's
    tempo over the file's (main_micros, the tempo the import's summary
    names), whichever finds more of the source's notes there and in the
    LOOK_AHEAD quarters after it at the scale; where the tempo
    moves by more than 6% the join may also be half a grid step or a step
    off (a section's length is rounded); a ritardando of many steps may
    also begin its stretch at any of them. A file of one tempo is laid as
    align laid it."""

    def __init__(self, scale, offset, source=None, source_notes=(), index=None, main_micros=None):
        self.scale = scale
        self.cuts = [(float("-inf"), 0.0, offset, scale)]  # (from q, source q, round q, slope)
        self.found = 0  # the source's notes past its first tempo change found where they were laid
        if source is None or not main_micros or len({m for _, m in source.tempos}) < 2:
            return
        notes = sorted(source_notes, key=lambda n: n.q)
        # A tempo before the first note plays from it: the silence before
        # is left out, and the round trip was laid on that note.
        first = notes[0].q if notes else 0.0
        changes = {}
        for tick, micros in source.tempos:
            changes[max(tick / source.division, first)] = micros  # the later of one tick plays
        times = sorted(changes)
        # Tempos less than a quarter apart (a ritardando of many steps) are
        # one section at their mean with the tempo after them, as a stretch
        # holds for all of them.
        last = max((n.qend for n in notes), default=0.0)
        sections = []
        for i, at in enumerate(times):
            until = times[i + 1] if i + 1 < len(times) else max(last, at + 1)
            if sections and at - times[i - 1] < 1 and sections[-1][1] - sections[-1][0] < 64:
                begin, _, time, steps = sections[-1]
                sections[-1] = (begin, until, time + (until - at) * changes[at], steps + [(at, until, changes[at])])
            else:
                sections.append((at, until, (until - at) * changes[at], [(at, until, changes[at])]))
        starts = [n.q for n in notes]
        previous = None
        for i, (at, until, time, steps) in enumerate(sections):
            micros = time / (until - at)
            # A ritardando's first steps may be near enough the main tempo
            # to be played at it, the rest stretched at their mean: each of
            # its steps is tried as where the stretch begins.
            splits = []
            for k in range(1, len(steps)):
                sub = steps[k][0]
                rest = sum((u - a) * m for a, u, m in steps[k:]) / (until - sub)
                if abs(rest / main_micros - 1) > 0.01:
                    splits.append((sub, scale * rest / main_micros))
            if i + 1 == len(sections):
                until = float("inf")
            here = self(at)
            within = notes[bisect.bisect_left(starts, at):bisect.bisect_left(starts, until)]
            # And the notes of the next bars, at the scale: a short section
            # of a repeating figure fits as well at any stretch, but where
            # it ends decides where the rest of the piece lies.
            after = notes[bisect.bisect_left(starts, until):bisect.bisect_left(starts, until + LOOK_AHEAD)]
            # When none starts in it, the notes struck before it and held
            # into it say its stretch by where they end (a last chord struck
            # just before a ritardando); else its own notes do. They say
            # nothing of a join's half step: a note held may come back from
            # any track that has its pitch class.
            held = [] if within else [(n, index.find(self(n.q), n.key, TOLERANCE))
                                      for n in notes[:bisect.bisect_left(starts, at)] if n.qend > at + TOLERANCE]
            held = [(n, m) for n, m in held if m]
            slopes = [scale]
            if abs(micros / main_micros - 1) > 0.01:
                slopes.append(scale * micros / main_micros)
            jump = previous is not None and not (1 / 1.06 <= micros / previous <= 1.06)
            corrections = (0.0, -GRID / 2, GRID / 2, -GRID, GRID) if jump else (0.0,)
            # Each way of laying it: its cuts, (from q, round q, slope).
            candidates = [[(at, here + correction, slope)] for slope in slopes for correction in corrections]
            candidates += [[(at, here, scale), (sub, here + (sub - at) * scale, later)] for sub, later in splits]
            best = None
            for cuts in candidates:
                def lay(q, cuts=cuts):
                    begin, round_q, slope = [c for c in cuts if c[0] <= q][-1] if q >= cuts[0][0] else cuts[0]
                    return round_q + (q - begin) * slope
                found = ends = 0
                for n in within:
                    match = index.find(lay(n.q), n.key, TOLERANCE)
                    if match:
                        found += 1
                        # Of as many starts, the stretch whose ends fit
                        # (a last chord held at a slower tempo).
                        ends += abs(match.qend - lay(n.qend)) <= 2 * TOLERANCE
                for n, match in held if cuts[0][1] == here else ():
                    stop = lay(min(n.qend, until)) + max(n.qend - until, 0) * scale
                    ends += abs(match.qend - stop) <= 2 * TOLERANCE
                end = lay(until) if after else 0.0
                ahead = sum(1 for n in after if index.find(end + (n.q - until) * scale, n.key, TOLERANCE))
                if best is None or (found + ahead, found, ends) > best[0]:
                    best = ((found + ahead, found, ends), cuts)
            for begin, round_q, slope in best[1]:
                self.cuts.append((begin, begin, round_q, slope))
            self.found += best[0][1]
            previous = micros

    def __call__(self, q):
        _, at, round_q, slope = self.cuts[bisect.bisect_right(self.cuts, (q, float("inf"))) - 1]
        return round_q + (q - at) * slope

    def shifted(self, note):
        copy = Note(note.start, note.end, note.key, note.voice)
        copy.q = self(note.q)
        copy.qend = self(note.qend)
        return copy


def melody_voice(source):
    """The melody: a voice named for it, else the one most often on top."""
    voices = source.melodic()
    named = []
    for voice, notes in voices.items():
        name = source.name(voice)
        if not name or NOT_MELODY.search(name):
            continue
        if MELODY_STRONG.search(name):
            named.append((0, voice))
        elif MELODY_WEAK.search(name):
            named.append((1, voice))
    order = list(voices)
    if named:
        # Of parts named alike ("Solo-1", "Solo-2"), the first in the file
        # but one with under a quarter of the notes of the largest: nine
        # notes beside a part of 158 are no tune.
        level = min(c[0] for c in named)
        alike = [voice for rank, voice in named if rank == level]
        largest = max(len(voices[v]) for v in alike)
        return min((v for v in alike if 4 * len(voices[v]) >= largest), key=order.index), "name"
    on_top = {}
    for note in top_line([n for notes in voices.values() for n in notes]):
        on_top[note.voice] = on_top.get(note.voice, 0) + 1
    if not on_top:
        return None, ""
    # A track named for the accompaniment is the melody only where every
    # voice is, or where the others are on top for a tenth of the top line
    # or less: a scale of eight notes over a piece of chords is no tune.
    everywhere = sum(on_top.values())
    plain = {v: c for v, c in on_top.items()
             if not NOT_MELODY.search(source.name(v)) and c > everywhere / 10}
    chosen = plain or on_top
    return max(chosen, key=lambda v: (chosen[v], -order.index(v))), "top"


def features(source, melody, pickup=False):
    """What kind of file this is, for the corpus's coverage. A pickup is
    known only from a tune's source (the manifest says so): a MIDI file
    starts it on the first tick like any bar."""
    found = ["f%d" % source.format]
    if pickup:
        found.append("pickup")
    voices = source.melodic()
    if melody is not None:
        found.append("named" if MELODY_STRONG.search(source.name(melody)) or
                     MELODY_WEAK.search(source.name(melody)) else "unnamed")
    if any(isinstance(v, tuple) and v[1] == DRUMS for v in source.voices):
        found.append("drums")
    if any(most_at_once(n) >= 3 for n in voices.values()):
        found.append("chords")
    # Doubling: two voices that start the same pitch classes together.
    starts = {v: {(n.start, n.key % 12) for n in notes} for v, notes in voices.items()
              if len(notes) >= 40}
    keys = list(starts)
    if any(len(starts[a] & starts[b]) >= 0.6 * min(len(starts[a]), len(starts[b]))
           for i, a in enumerate(keys) for b in keys[i + 1:]):
        found.append("doubling")
    if any(num == 3 or (num in (6, 9, 12) and den == 8) for _, num, den in source.signatures):
        found.append("3/4" if any(num == 3 for _, num, _ in source.signatures) else "compound")
    if any(num not in (2, 3, 4, 6, 9, 12) for _, num, _ in source.signatures):
        found.append("odd-metre")
    division = source.division
    all_notes = sorted((n for notes in voices.values() for n in notes), key=lambda n: n.start)
    if all_notes:
        num, den = 4, 4
        if source.signatures and source.signatures[0][0] <= all_notes[0].start:
            _, num, den = source.signatures[0]
        # The first note off a bar line of the file's metre (by more than a
        # thirty-second: abc2midi starts on tick 1): the bars the import counts
        # from the start are not the music's.
        into = all_notes[0].start % max(division * 4 * num // den, 1)
        if division / 8 < into < division * 4 * num // den - division / 8:
            found.append("late-start")
    distinct = {t for _, t in source.tempos}
    if len(distinct) > 1:
        found.append("tempo-changes")
    if len(source.tempos) >= 10 and len(distinct) >= 5:
        found.append("rubato")
    if all_notes and division >= 24:
        sixteenth, triplet = division / 4, division / 6
        slack = division / 48
        def near(tick, step):
            r = tick % step
            return min(r, step - r) <= slack
        off = sum(1 for n in all_notes if not near(n.start, sixteenth) and not near(n.start, triplet))
        if off > 0.3 * len(all_notes):
            found.append("loose-timing")
        beat_fraction = [(n.start % division) / division for n in all_notes]
        halves = sum(1 for f in beat_fraction if abs(f - 0.5) < 0.04)
        swung = sum(1 for f in beat_fraction if abs(f - 2 / 3) < 0.04)
        if swung > halves and swung >= 0.1 * len(all_notes):
            found.append("swing")
    if melody is not None:
        notes = voices[melody]
        ratios = sorted((a.end - a.start) / (b.start - a.start)
                        for a, b in zip(notes, notes[1:]) if b.start > a.start)
        if ratios and ratios[len(ratios) // 2] < 0.6:
            found.append("staccato")
    return found


def run(cli, args, cwd):
    done = subprocess.run([cli] + args, cwd=cwd, capture_output=True, timeout=300)
    text = (done.stderr or b"").decode("utf-8", "replace") + (done.stdout or b"").decode("utf-8", "replace")
    lines = [l for l in text.splitlines() if l.strip()]
    return done.returncode, lines


def first_line(lines, path, code):
    """The first line of a message, without the file's path."""
    if not lines:
        return "exit %d" % code
    return lines[0].replace(path + ": ", "").replace(path, os.path.basename(path))


def lay_over(source, source_notes, source_top, round_notes, lines_of_import):
    """The scale, the placement of source quarters on the round trip's, and
    the round trip's index, as every figure of a file is judged."""
    voices = source.melodic()
    starts = [min(n.q for n in notes) for notes in voices.values() if notes]
    scale, offset, index = align(source_notes, source_top, round_notes, starts)
    main_bpm = file_bpm(lines_of_import)
    main_micros = 60e6 / main_bpm if main_bpm else None
    place = Placement(scale, offset, source, source_notes, index, main_micros)
    if len(place.cuts) > 1:
        # A section kept at its speed before the bulk of the piece moves
        # that bulk, which align may have laid the round trip on: the
        # offsets align tried are laid on afresh, the notes before the
        # first tempo change and past it found counted.
        first_round = min(n.q for n in round_notes)
        firsts = {min(n.q for n in source_top)} | set(starts) if source_top else set()
        best = None
        for candidate in [offset] + sorted({0.0} | {round((first_round - f * scale) / GRID) * GRID for f in firsts}):
            tried = Placement(scale, candidate, source, source_notes, index, main_micros)
            start = tried.cuts[1][0]
            before = sum(1 for n in source_notes if n.q < start and index.find(tried(n.q), n.key, TOLERANCE))
            if best is None or before + tried.found > best[0]:
                best = (before + tried.found, tried)
        place = best[1]
    return scale, place, index


def judge(item):
    cli, path, row, extra, onset = item
    result = {"file": row["file"], "set": row["set"], "package": row["package"]}
    with tempfile.TemporaryDirectory(prefix="kestrune-judge-") as work:
        mml = os.path.join(work, "piece.mml")
        back = os.path.join(work, "round.mid")
        code, lines = run(cli, ["--import-midi", path, "-o", mml] + extra, work)
        lines_of_import = lines
        written = written_voices(lines)
        result["import"] = code == 0
        if code != 0:
            result["why"] = "import: " + first_line(lines, path, code)
        else:
            code, lines = run(cli, ["--check", mml], work)
            result["compile"] = code == 0
            if code != 0:
                result["why"] = "compile: " + first_line([l for l in lines if "rror" in l] or lines, mml, code)
            code, lines = run(cli, ["--midi", back, mml], work)
            result["export"] = code == 0
            if code != 0 and "why" not in result:
                result["why"] = "--midi: " + first_line(lines, back, code)
        try:
            source = Song(path)
        except Exception as error:  # mido could not read it: no comparison
            result["unread"] = str(error)[:80]
            return result
        melody, how = melody_voice(source)
        result["features"] = features(source, melody, row.get("pickup") == "yes")
        voices = source.melodic()
        if melody is not None:
            result["melody"] = "%s%s" % (source.name(melody).strip() or "track %d" % (melody[0] + 1),
                                         "" if how == "name" else " (top)")
        if not result.get("export"):
            return result
        round_trip = Song(back, by_track_only=True)
        tracks = [t for t in sorted(round_trip.voices) if round_trip.voices[t]]
        round_notes = [n for t in tracks for n in round_trip.voices[t]]
        source_notes = [n for notes in voices.values() for n in notes]
        source_top = top_line(source_notes, source, onset)
        scale, place, index = lay_over(source, source_notes, source_top, round_notes, lines_of_import)
        result["scale"] = scale

        # The top line kept, and the audible notes of it lost.
        kept = dropped = 0
        for note in source_top:
            if index.find(place(note.q), note.key, TOLERANCE):
                kept += 1
            elif note.seconds >= AUDIBLE_SECONDS:
                dropped += 1
        result["top_notes"] = len(source_top)
        result["top_kept"] = kept
        result["audible_dropped"] = dropped

        # The melody: which round-trip track holds it, its pitch and intervals.
        if melody is not None:
            line = top_line(voices[melody], source, STRUM_SECONDS)
            best = None
            for position, track in enumerate(tracks):
                track_index = Index(round_trip.voices[track])
                pairs = [(n, track_index.find(place(n.q), n.key, TOLERANCE)) for n in line]
                hits = sum(1 for _, m in pairs if m)
                if best is None or hits > best[0]:
                    best = (hits, position, pairs)
            hits, position, pairs = best or (0, 0, [])
            result["melody_kept"] = bool(line) and hits >= 0.5 * len(line)
            result["melody_share"] = hits / len(line) if line else 0
            result["melody_track"] = chr(ord("A") + position) if result["melody_kept"] else ""
            low, high = min(n.key for n in line), max(n.key for n in line)
            result["fits"] = PHONE_LOW <= low and high <= PHONE_HIGH
            matched = [(n, m) for n, m in pairs if m]
            # A round-trip note another melody note finds at its own key is
            # that note's: one crowded off its step beside it, an octave
            # apart, was lost, not moved.
            own = {id(m) for n, m in matched if n.key == m.key}
            matched = [(n, m) for n, m in matched if n.key == m.key or id(m) not in own]
            # Of a melody not kept, the few notes found are chance notes of
            # another part: their octave says nothing of the melody's.
            if matched and result["melody_kept"]:
                result["pitch_kept"] = sum(1 for n, m in matched if n.key == m.key) / len(matched)
            steps = changed = 0
            for (a, ma), (b, mb) in zip(pairs, pairs[1:]):
                if ma and mb:
                    steps += 1
                    changed += (b.key - a.key) != (mb.key - ma.key)
            result["intervals_changed"] = changed / steps if steps else 0

        # Length in seconds from the first note (an import may leave out
        # the silence before it), and whether the kept voices end as they did.
        source_notes_all = [n for notes in voices.values() for n in notes]
        source_end = max((source.seconds(n.end) for n in source_notes_all), default=0)
        source_end -= min((source.seconds(n.start) for n in source_notes_all), default=0)
        round_end = max((round_trip.seconds(n.end) for n in round_notes), default=0)
        round_end -= min((round_trip.seconds(n.start) for n in round_notes), default=0)
        result["duration_ratio"] = round_end / source_end if source_end else 0
        drifts = []
        order = sorted(voices)
        # A note shorter than a grid step lasts the step it starts on: a
        # voice that ends on one ends there at the earliest.
        def last_end(notes):
            return max(max(place(n.qend), math.floor(place(n.q) / GRID + 0.5) * GRID + GRID) for n in notes)
        laid = list(homes(round_trip, tracks, voices, order, place, written))
        left_out = [n for n in source_top if n.voice not in {home for _, home in laid}]
        for track, home in laid:
            round_last = max(n.qend for n in round_trip.voices[track])
            # A track ends where its voice does, or with the last note it
            # carries of the top line of a voice left out: the top of the
            # piece goes on in it past its own voice.
            own_end = last_end(voices[home])
            track_index = Index(round_trip.voices[track])
            carried = [n for n in left_out
                       if place(n.q) >= own_end - TOLERANCE and track_index.find(place(n.q), n.key, TOLERANCE)]
            source_last = max([own_end] + ([last_end(carried)] if carried else []))
            drifts.append(round_last - source_last)
        step = GRID
        result["ends_together"] = not drifts or max(drifts) - min(drifts) <= step + 1e-6
    return result


VOICE_LINE = re.compile(r"声部 \d+（([A-Z\[])）：トラック (\d+) チャンネル (\d+)(?! 層)")


FILE_TEMPO = re.compile(r"ファイルでは1分間に ([0-9.]+)")


def file_bpm(lines):
    """The file's tempo as the import's summary names it, or None."""
    for line in lines:
        match = FILE_TEMPO.search(line)
        if match:
            return float(match.group(1))
    return None


def written_voices(lines):
    """The source voice (track, channel; 0-based) of each track letter, as
    the import's summary names them; empty when it names none."""
    found = {}
    for line in lines:
        match = VOICE_LINE.search(line)
        if match:
            found[match.group(1)] = (int(match.group(2)) - 1, int(match.group(3)) - 1)
    return found


def homes(round_trip, tracks, voices, order, place, written=None):
    """The source voice each round-trip track came from: the one the
    import's summary names for its letter, else by laying the tracks on the
    voices in the file's order (a voice doubled an octave apart would fit
    either of two tracks otherwise); a track's fit is how many of its notes
    start with a note of the voice, its pitch class and the octave step
    most of them share."""
    if written:
        named = [(track, written.get(chr(ord("A") + position))) for position, track in enumerate(tracks)]
        if all(home in voices for _, home in named):
            return named
    indexes = [Index([place.shifted(n) for n in voices[v]]) for v in order]
    fit = []
    for track in tracks:
        row = []
        for index in indexes:
            steps = {}
            for note in round_trip.voices[track]:
                match = index.find(note.q, note.key, TOLERANCE)
                if match:
                    steps[note.key - match.key] = steps.get(note.key - match.key, 0) + 1
            row.append(max(steps.values(), default=0))
        fit.append(row)
    # The most fit over an assignment in order, each track to one voice or none.
    rows, cols = len(tracks), len(order)
    best = [[0] * (cols + 1) for _ in range(rows + 1)]
    for i in range(1, rows + 1):
        for j in range(1, cols + 1):
            best[i][j] = max(best[i - 1][j], best[i][j - 1], best[i - 1][j - 1] + fit[i - 1][j - 1])
    pairs, i, j = [], rows, cols
    while i and j:
        if fit[i - 1][j - 1] and best[i][j] == best[i - 1][j - 1] + fit[i - 1][j - 1]:
            pairs.append((tracks[i - 1], order[j - 1]))
            i, j = i - 1, j - 1
        elif best[i][j] == best[i - 1][j]:
            i -= 1
        else:
            j -= 1
    return reversed(pairs)


def _shifted(note, scale, offset):
    copy = Note(note.start, note.end, note.key, note.voice)
    copy.q = note.q * scale + offset
    copy.qend = note.qend * scale + offset
    return copy


def yes(value):
    return "yes" if value else "**no**"


def percent(value):
    return "" if value is None else "%d%%" % round(100 * value)


def table(results):
    head = ("| file | set | import | compile | melody | kept | A | fits | at pitch | intervals changed "
            "| top kept | audible dropped | duration | ends | kind | what goes wrong |")
    lines = [head, "|" + "---|" * 16]
    for r in results:
        if not r.get("export"):
            lines.append("| %s | %s | %s | %s | %s | | | | | | | | | | %s | %s |" % (
                r["file"], r["set"], yes(r["import"]), yes(r.get("compile")) if r["import"] else "",
                r.get("melody", ""), " ".join(r.get("features", [])), r.get("why", r.get("unread", ""))))
            continue
        if "unread" in r:
            lines.append("| %s | %s | %s | %s | | | | | | | | | | | | mido: %s |" % (
                r["file"], r["set"], yes(r["import"]), yes(r.get("compile")), r["unread"]))
            continue
        top = r["top_kept"] / r["top_notes"] if r["top_notes"] else None
        ratio = r["duration_ratio"]
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %.2f%s | %s | %s | %s |" % (
            r["file"], r["set"], yes(r["import"]), yes(r["compile"]), r.get("melody", ""),
            yes(r.get("melody_kept")), r.get("melody_track") or "-",
            "yes" if r.get("fits") else "no",
            percent(r.get("pitch_kept")) if r.get("fits") else "",
            percent(r.get("intervals_changed")), percent(top), r["audible_dropped"],
            ratio, "" if abs(ratio - 1) <= DURATION_TOLERANCE else " **off**",
            yes(r["ends_together"]), " ".join(r.get("features", [])), wrong(r)))
    return "\n".join(lines)


def wrong(r):
    """A few words on what the round trip loses."""
    said = []
    if r.get("melody_kept") is False:
        said.append("melody %s lost (%s matched)" % (r.get("melody", ""), percent(r.get("melody_share"))))
    elif r.get("melody_track") not in ("A", "", None):
        said.append("melody is %s" % r["melody_track"])
    if r.get("fits") and r.get("pitch_kept", 1) < 0.99:
        said.append("melody moved off its pitch")
    if (r.get("intervals_changed") or 0) > 0.05:
        said.append("intervals broken")
    if r["top_notes"] and r["top_kept"] / r["top_notes"] < 0.8:
        said.append("top line thinned")
    if abs(r["duration_ratio"] - 1) > DURATION_TOLERANCE:
        said.append("tempo %.2f×" % r["duration_ratio"])
    if not r["ends_together"]:
        said.append("voices end apart")
    return "; ".join(said)


def totals(results, label):
    n = len(results)
    if not n:
        return "%s: no files" % label
    imported = sum(1 for r in results if r["import"])
    drums_only = sum(1 for r in results if not r["import"] and "features" in r and "melody" not in r)
    compiled = sum(1 for r in results if r.get("compile"))
    compared = [r for r in results if r.get("export") and "unread" not in r and "top_notes" in r]
    with_melody = [r for r in compared if "melody_kept" in r]
    kept = sum(1 for r in with_melody if r["melody_kept"])
    as_a = sum(1 for r in with_melody if r["melody_track"] == "A")
    fits = [r for r in with_melody if r["fits"] and "pitch_kept" in r]
    at_pitch = sum(1 for r in fits if r["pitch_kept"] >= 0.99)
    intervals = [r["intervals_changed"] for r in with_melody if r["melody_kept"]]
    top_notes = sum(r["top_notes"] for r in compared)
    top_kept = sum(r["top_kept"] for r in compared)
    per_file_top = [r["top_kept"] / r["top_notes"] for r in compared if r["top_notes"]]
    dropped = sum(r["audible_dropped"] for r in compared)
    in_time = sum(1 for r in compared if abs(r["duration_ratio"] - 1) <= DURATION_TOLERANCE)
    together = sum(1 for r in compared if r["ends_together"])
    return "\n".join([
        "%s: %d files" % (label, n),
        "  imported %d/%d (refused: %d with nothing but drums), compiled %d/%d, compared %d" %
        (imported, n, drums_only, compiled, imported, len(compared)),
        "  melody kept %d/%d, as track A %d/%d" % (kept, len(with_melody), as_a, len(with_melody)),
        "  melody in the phone's range %d, at its written pitch %d/%d" % (len(fits), at_pitch, len(fits)),
        "  melodic intervals changed: %s on average over the melodies kept" %
        percent(sum(intervals) / len(intervals) if intervals else 0),
        "  top line kept %s of its notes (%d/%d), %s a file on average; audible notes of it dropped %d" %
        (percent(top_kept / top_notes if top_notes else 0), top_kept, top_notes,
         percent(sum(per_file_top) / len(per_file_top) if per_file_top else 0), dropped),
        "  duration within 12%%: %d/%d; voices end together: %d/%d" %
        (in_time, len(compared), together, len(compared)),
        ])


def self_check(cli, root, jobs):
    """Our own --midi files of the examples must come back whole: any figure
    short of perfect there is the judge's fault (or the exporter's)."""
    examples = sorted(f for f in os.listdir(os.path.join(root, "examples")) if f.endswith(".mml"))
    with tempfile.TemporaryDirectory(prefix="kestrune-judge-self-") as work:
        items = []
        for name in examples:
            mid = os.path.join(work, name[:-4] + ".mid")
            code, lines = run(cli, ["--midi", mid, os.path.join(root, "examples", name)], work)
            if code != 0:
                sys.exit("judge.py: --midi of examples/%s failed: %s" % (name, " ".join(lines)))
            items.append((cli, mid, {"file": "examples/" + name, "set": "self", "package": "examples"}, [], 0.0))
        with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(judge, items))
    passed = failed = 0
    for r in results:
        faults = []
        if not (r.get("import") and r.get("compile") and r.get("export")):
            faults.append(r.get("why", "did not round trip"))
        else:
            if not r.get("melody_kept") or r.get("melody_track") != "A":
                faults.append("melody not kept as A")
            if r.get("fits") and r.get("pitch_kept") != 1:
                faults.append("melody off its pitch")
            if r.get("intervals_changed"):
                faults.append("intervals changed")
            if r["top_kept"] != r["top_notes"] or r["audible_dropped"]:
                faults.append("top line %d/%d" % (r["top_kept"], r["top_notes"]))
            if abs(r["duration_ratio"] - 1) > 0.01:
                faults.append("duration %.3f" % r["duration_ratio"])
            if not r["ends_together"]:
                faults.append("voices end apart")
        if faults:
            failed += 1
            print("self-check %s: %s" % (r["file"], "; ".join(faults)))
        else:
            passed += 1
    print("self-check: %d passed, %d failed" % (passed, failed))
    return failed == 0


def verdicts(r):
    """What one file's figures say, each as a short word, for comparing runs."""
    said = {"imports": bool(r.get("import")), "compiles": bool(r.get("compile"))}
    if "top_notes" in r:
        said["melody kept"] = bool(r.get("melody_kept"))
        said["melody is A"] = r.get("melody_track") == "A"
        if r.get("fits") and "pitch_kept" in r:
            said["melody at pitch"] = r["pitch_kept"] >= 0.99
        said["top kept"] = round(100 * r["top_kept"] / r["top_notes"]) if r["top_notes"] else 100
        said["duration"] = abs(r["duration_ratio"] - 1) <= DURATION_TOLERANCE
        said["ends together"] = bool(r["ends_together"])
    return said


def against(results, old_path):
    """The files whose verdicts differ from those of an earlier --json."""
    with open(old_path, encoding="utf-8") as old_file:
        old = {r["file"]: r for r in json.load(old_file)}
    lines = ["Against %s:" % old_path]
    better = worse = 0
    for r in results:
        if r["file"] not in old:
            lines.append("  %s: new" % r["file"])
            continue
        before, after = verdicts(old[r["file"]]), verdicts(r)
        changes = []
        for key in after:
            was, now = before.get(key), after[key]
            if was is None or was == now:
                continue
            if key == "top kept":
                if abs(now - was) < 2:
                    continue
                gained = now > was
                changes.append("top kept %d%% → %d%%" % (was, now))
            else:
                gained = bool(now)
                changes.append("%s%s" % ("" if now else "no longer ", key))
            better += gained
            worse += not gained
        if changes:
            lines.append("  %s: %s" % (r["file"], "; ".join(changes)))
    lines.append("  %d better, %d worse" % (better, worse))
    return "\n".join(lines)


def manifest_rows(corpus, chosen_set, only):
    """The manifest's rows of one set ("all" for both) whose file names hold only."""
    rows = []
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as lines:
        names = lines.readline().rstrip("\n").split("\t")
        for line in lines:
            row = dict(zip(names, line.rstrip("\n").split("\t")))
            if (chosen_set == "all" or row["set"] == chosen_set) and (not only or only in row["file"]):
                rows.append(row)
    return rows


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def corpus_parser(description, default_set):
    """The options of every script on the corpus: where it and the command
    line are, which files, how many at once."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--corpus", default=os.path.join(ROOT, "build", "midi-corpus"))
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "kestrune-cli"))
    parser.add_argument("--set", choices=("dev", "held-out", "all"), default=default_set)
    parser.add_argument("--only", help="files whose name holds this text")
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    return parser


def main():
    parser = corpus_parser("Judge the MIDI import on the corpus.", "all")
    parser.add_argument("--markdown", help="write the table and totals here too")
    parser.add_argument("--json", help="write every figure of every file here")
    parser.add_argument("--against", metavar="OLD.json",
                        help="list the files whose verdicts differ from an earlier --json's")
    parser.add_argument("--import-args", default="",
                        help="more options for --import-midi, one string: \"--max-voices 2\"")
    parser.add_argument("--onset-ms", type=float, default=0.0,
                        help="count the top line's notes starting within this many ms of one another as one "
                             "onset, its highest note the one heard (a strum); 0, the default: each tick apart")
    parser.add_argument("--self-check", action="store_true",
                        help="judge our own MIDI files of examples/*.mml first; they must come back whole")
    args = parser.parse_args()

    if args.self_check:
        if not os.access(args.cli, os.X_OK):
            sys.exit("judge.py: no %s; build it first" % args.cli)
        if not self_check(os.path.abspath(args.cli), ROOT, args.jobs):
            sys.exit(1)

    args.corpus = os.path.abspath(args.corpus)
    manifest = os.path.join(args.corpus, "manifest.tsv")
    if not os.path.exists(manifest):
        sys.exit("judge.py: no %s; make it with tools/midi_corpus/build.sh" % manifest)
    if not os.access(args.cli, os.X_OK):
        sys.exit("judge.py: no %s; build it first" % args.cli)
    cli = os.path.abspath(args.cli)
    rows = manifest_rows(args.corpus, args.set, args.only)
    extra = args.import_args.split()
    items = [(cli, os.path.join(args.corpus, row["file"]), row, extra, args.onset_ms / 1000.0) for row in rows]
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(judge, items))
    for r in results:
        r["file"] = r["file"].split("/", 1)[-1]

    parts = [table(results), "", "```"]
    for label, chosen in (("development", [r for r in results if r["set"] == "dev"]),
                          ("held out", [r for r in results if r["set"] == "held-out"]),
                          ("all", results)):
        if chosen and (args.set == "all" or label != "all"):
            parts.append(totals(chosen, label))
    covered = {}
    for r in results:
        for f in r.get("features", []):
            covered[f] = covered.get(f, 0) + 1
    parts.append("kinds: " + ", ".join("%s %d" % kv for kv in sorted(covered.items())))
    parts.append("```")
    text = "\n".join(parts)
    print(text)
    if args.against:
        print(against(results, args.against))
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(text + "\n")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            # A file a line, so that two runs compare with diff as well.
            out.write("[\n" + ",\n".join(json.dumps(r, ensure_ascii=False, sort_keys=True)
                                         for r in results) + "\n]\n")


if __name__ == "__main__":
    main()
