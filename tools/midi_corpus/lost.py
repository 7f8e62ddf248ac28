#!/usr/bin/python3
"""Why the import loses the notes of the top line it loses, on the corpus.

Each file is imported and written back as judge.py does, laid over its
source the same way, and every note of the source's top line that does not
come back is put in one class:

    short                       under 30 ms
    not kept, a track rests     its voice left out; a track silent on its step
    not kept, every track plays its voice left out; every track sounding there
    crowded by the top line     its voice kept; a note starting on its step is
                                itself a top-line note kept (a strum's top, a
                                run faster than the grid)
    crowded by another note     its voice kept; a note of no top line there
    free                        its voice kept; nothing starts on its step

Each class but short is split by what the tracks do on the note's step, a
letter a track in order: S a note starts there, H one is held over it,
- it rests.

    tools/midi_corpus/lost.py [--corpus build/midi-corpus] [--cli build/kestrune-cli]
                              [--set dev|held-out|all] [--only TEXT] [-j N]
                              [--onset-ms N] [--by-file] [--examples N]
"""

import collections
import concurrent.futures
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import judge as J  # noqa: E402


def classify(item):
    cli, path, name, onset = item
    counts = collections.Counter()
    examples = []
    with tempfile.TemporaryDirectory(prefix="kestrune-lost-") as work:
        mml = os.path.join(work, "piece.mml")
        back = os.path.join(work, "round.mid")
        code, lines = J.run(cli, ["--import-midi", path, "-o", mml], work)
        if code != 0:
            return counts, examples
        lines_of_import = lines
        written = J.written_voices(lines)
        code, _ = J.run(cli, ["--midi", back, mml], work)
        if code != 0:
            return counts, examples
        try:
            source = J.Song(path)
        except Exception:  # mido could not read it, as judge.py
            return counts, examples
        round_trip = J.Song(back, by_track_only=True)
    voices = source.melodic()
    tracks = [t for t in sorted(round_trip.voices) if round_trip.voices[t]]
    round_notes = [n for t in tracks for n in round_trip.voices[t]]
    source_notes = [n for notes in voices.values() for n in notes]
    source_top = J.top_line(source_notes, source, onset)
    _, place, index = J.lay_over(source, source_notes, source_top, round_notes, lines_of_import)
    kept_voices = {written.get(chr(ord("A") + position)) for position in range(len(tracks))}
    # The round-trip notes that a top note kept found.
    matched = set()
    for note in source_top:
        found = index.find(place(note.q), note.key, J.TOLERANCE)
        if found is not None:
            matched.add(id(found))

    def state(track, at):
        notes = round_trip.voices[track]
        if any(abs(n.q - at) < 1e-9 for n in notes):
            return "S"
        return "H" if any(n.q < at < n.qend for n in notes) else "-"

    for note in source_top:
        q = place(note.q)
        if index.find(q, note.key, J.TOLERANCE):
            continue
        at = round(q / J.GRID) * J.GRID
        if note.seconds < J.AUDIBLE_SECONDS:
            counts["short"] += 1
            continue
        tracks_there = "".join(state(t, at) for t in tracks)
        if note.voice not in kept_voices:
            kind = "not kept, " + ("a track rests" if "-" in tracks_there else "every track plays")
        else:
            there = [n for n in round_notes if abs(n.q - q) <= J.TOLERANCE]
            if not there:
                kind = "free"
            elif any(id(n) in matched for n in there):
                kind = "crowded by the top line"
            else:
                kind = "crowded by another note"
        counts["%s [%s]" % (kind, tracks_there)] += 1
        if len(examples) < int(os.environ.get("LOST_EXAMPLES", "3")):
            near = [(n.start - note.start, n.key) for n in source_top
                    if n is not note and abs(place(n.q) - q) < J.GRID]
            examples.append("%s: tick %d key %d %.0f ms, %s [%s]; top notes within a step (ticks, key): %s"
                            % (name, note.start, note.key, 1000 * note.seconds, kind, tracks_there, near))
    return counts, examples


def main():
    parser = J.corpus_parser("Why the import loses notes of the top line.", "dev")
    parser.add_argument("--onset-ms", type=float, default=0.0, help="as judge.py's")
    parser.add_argument("--by-file", action="store_true", help="the 25 files that lose most, by class")
    parser.add_argument("--examples", type=int, default=0, help="the first losses of this many files, the worst first")
    args = parser.parse_args()
    corpus = os.path.abspath(args.corpus)
    rows = J.manifest_rows(corpus, args.set, args.only)
    items = [(os.path.abspath(args.cli), os.path.join(corpus, r["file"]), r["file"].split("/", 1)[-1],
              args.onset_ms / 1000.0) for r in rows]
    total = collections.Counter()
    classes = collections.Counter()
    per_file = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for item, (counts, examples) in zip(items, pool.map(classify, items)):
            total.update(counts)
            for kind, n in counts.items():
                classes[kind.split(" [")[0]] += n
            per_file.append((sum(counts.values()), item[2], counts, examples))
    for kind, n in classes.most_common():
        print("%6d  %s" % (n, kind))
    print("%6d  in all" % sum(classes.values()))
    print()
    for kind, n in total.most_common(30):
        print("%6d  %s" % (n, kind))
    if args.by_file:
        print()
        for lost, name, counts, _ in sorted(per_file, key=lambda f: -f[0])[:25]:
            print("%5d  %s  %s" % (lost, name, ", ".join("%s %d" % kv for kv in counts.most_common(3))))
    if args.examples:
        print()
        for _, _, _, examples in sorted(per_file, key=lambda f: -f[0])[:args.examples]:
            for line in examples:
                print(line)


if __name__ == "__main__":
    main()
