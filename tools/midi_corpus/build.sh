#!/bin/bash
# Builds the corpus of real MIDI files the import is judged on, from Debian
# packages only: each package's .deb is fetched with `apt-get download` (no
# dependency is installed), unpacked into the corpus folder and its MIDI
# files copied out; abcmidi's example tunes are turned into MIDI by
# abc2midi, and Freedoom's WADs give up their music lumps. Nothing of it is
# kept in git: the files are rebuilt here, each with its package's
# copyright file beside it.
#
#   tools/midi_corpus/build.sh [CORPUS]     (default build/midi-corpus)
#
# CORPUS/files/SOURCE/NAME.mid   the corpus
# CORPUS/manifest.tsv            file, package, version, path in the package,
#                                licence, kind, sha256, set (dev or held-out),
#                                pickup (yes or no where an ABC tune tells)
# CORPUS/licences/PACKAGE        the package's copyright file
# CORPUS/debs/                   the downloaded packages, kept for the next run
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-build/midi-corpus}
mkdir -p "$corpus"
corpus=$(cd "$corpus" && pwd)

# Debian's python3, not one a version manager put first on PATH: mido is
# Debian's package.
python=/usr/bin/python3

# What the corpus needs on the machine: abc2midi for the tunes, mido for the
# judge.
need=""
for p in abcmidi python3-mido; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || need="$need $p"
done
if [ -n "$need" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "The corpus needs:$need (sudo apt-get install$need)" >&2
    exit 1
  fi
  apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $need
fi

# The packages and which of their files are taken: PACKAGE, a path pattern
# (grep -E, matched against the path inside the package), the licence as
# its copyright file gives it, and the kind of music.
sources=$(cat <<'EOF'
openttd-openmsx	/openmsx/.*\.mid$	GPL-2	game music, multi-track
simutrans-data	/music/.*\.mid$	Artistic-1.0	game music, multi-track
planetblupi-music-midi	/music/.*\.mid$	GPL-3+	game music, long
freedink-data	/Sound/.*\.mid$	GPL-3+	game music
kobodeluxe-data	/sfx/.*\.mid$	GPL-2+ or LGPL-2.1+	game music
liquidwar-data	/music/.*\.mid$	GPL-2+	game music
pinball-table-hurd-data	/hurd/.*\.mid$	GPL-2+	game music
crimson	/music/.*\.mid$	GPL-2+	game music, one track per event
pangzero	/Games-PangZero/.*\.mid$	GPL-2+	game music
pianobooster	/courses/.*\.mid$	GPL-3+	teaching, left and right hand
solfege	/lesson-files/.*\.midi$	GPL-3+	teaching
mma	/usr/share/doc/mma/examples/.*\.(mid|kar)$	GPL-2+	generated accompaniment, swing
faust-common	/usr/share/doc/faust-common/.*\.mid$	GPL-2+	classical and jazz arrangements
chuck-data	/examples/midi/.*\.mid$	GPL-2+	classical, two voices
sfront	/examples/bach/bach\.mid$	BSD-3-Clause	classical, two voices
python3-pyo	/snds/.*\.mid$	LGPL-3	ragtime, format 0
yoshimi-data	/usr/share/yoshimi/examples/.*\.mid$	GPL-2+	synth demo, format 0
nyquist	/usr/share/nyquist/.*\.mid$	GPL-2	demo
octave-audio	/data/.*\.mid$	GPL-3+	demo melody
pd-mrpeach	/mrpeach/.*\.mid$	GPL-2+	rock song
songwrite	/data/.*\.mid$	GPL-3+	instrument samples, broken data bytes
freedoom	/freedoom[12]\.wad$	BSD-3-Clause	game music (WAD lumps)
EOF
)

mkdir -p "$corpus/debs" "$corpus/unpacked" "$corpus/licences"
rm -rf "$corpus/files"
mkdir -p "$corpus/files"
list="$corpus/list.tsv"
: > "$list"

fetch() {  # the .deb of package $1 in debs/, fetched once
  local deb
  deb=$(ls "$corpus/debs/$1"_*.deb 2>/dev/null | head -1 || true)
  if [ -z "$deb" ]; then
    # apt-get download drops its sandbox user for a folder it cannot write;
    # the warning says so and is no fault.
    (cd "$corpus/debs" && apt-get download -q "$1" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
    deb=$(ls "$corpus/debs/$1"_*.deb 2>/dev/null | head -1 || true)
    if [ -z "$deb" ] && [ "$(id -u)" = 0 ]; then
      apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
      (cd "$corpus/debs" && apt-get download -q "$1" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
      deb=$(ls "$corpus/debs/$1"_*.deb 2>/dev/null | head -1 || true)
    fi
  fi
  [ -n "$deb" ] || { echo "build.sh: could not download $1" >&2; return 1; }
  echo "$deb"
}

while IFS=$'\t' read -r package pattern licence kind; do
  deb=$(fetch "$package")
  version=$(dpkg-deb -f "$deb" Version)
  dir="$corpus/unpacked/$package"
  if [ ! -f "$dir/.version" ] || [ "$(cat "$dir/.version")" != "$version" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    dpkg-deb -x "$deb" "$dir"
    echo "$version" > "$dir/.version"
  fi
  copyright=$(find "$dir/usr/share/doc" -type f -name copyright | sort | head -1)
  [ -n "$copyright" ] && cp "$copyright" "$corpus/licences/$package"
  (cd "$dir" && find . -type f | sed 's|^\.||' | grep -E "$pattern" | sort) |
    while read -r path; do
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$package" "$version" "$dir$path" "$path" "$licence" "$kind" >> "$list"
    done
done <<< "$sources"

# abcmidi's example tunes, each tune of a file its own MIDI file.
abcdir=$(ls -d /usr/share/doc/abcmidi/examples 2>/dev/null || true)
if [ -n "$abcdir" ]; then
  version=$(dpkg-query -W -f='${Version}' abcmidi)
  tmp="$corpus/unpacked/abcmidi"
  rm -rf "$tmp"
  mkdir -p "$tmp"
  cp /usr/share/doc/abcmidi/copyright "$corpus/licences/abcmidi"
  for abc in "$abcdir"/*.abc; do
    base=$(basename "$abc" .abc)
    mkdir -p "$tmp/$base"
    cp "$abc" "$tmp/$base/"
    (cd "$tmp/$base" && abc2midi "$base.abc" > abc2midi.log 2>&1 || true)
    for mid in "$tmp/$base"/*.mid; do
      [ -f "$mid" ] || continue
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' abcmidi "$version" "$mid" \
        "$abc → $(basename "$mid")" GPL-2+ "folk tunes from ABC (abc2midi)" >> "$list"
    done
  done
fi

# Copies the files in, names them SOURCE/NAME.mid, drops copies (by their
# bytes) and what is no MIDI file (MapInfo files share the extension), pulls
# the music lumps out of the WADs and writes the manifest with the held-out
# set: a file is held out when the first byte of its SHA-256 is a multiple
# of 5 (about a fifth, fixed by the bytes alone).
"$python" - "$corpus" "$list" <<'EOF'
import hashlib, os, re, struct, sys

from fractions import Fraction

def abc_pickup(text, number):
    """Whether tune X:number of an ABC text starts with a pickup: notes before
    its first bar line that fill less than a bar. None when it cannot tell."""
    tunes = re.split(r"(?m)^X:", text)
    for tune in tunes[1:]:
        head = tune.split("\n", 1)[0].strip()
        if head != str(number):
            continue
        meter, unit, body, in_body = None, None, [], False
        for line in tune.split("\n")[1:]:
            field = re.match(r"^([A-Za-z]):\s*(.*)$", line)
            if field and not in_body:
                key, value = field.group(1), field.group(2).strip()
                if key == "M":
                    meter = {"C": Fraction(1), "C|": Fraction(1)}.get(value)
                    if meter is None and re.fullmatch(r"\d+/\d+", value):
                        a, b = value.split("/")
                        meter = Fraction(int(a), int(b))
                elif key == "L" and re.fullmatch(r"\d+/\d+", value):
                    a, b = value.split("/")
                    unit = Fraction(int(a), int(b))
                elif key == "K":
                    in_body = True
                continue
            if in_body:
                if line.startswith("%") or (field and len(line) > 1 and line[1] == ":"):
                    continue
                if not line.strip():
                    if body:
                        break
                    continue
                body.append(line.rstrip())
                if not line.rstrip().endswith("\\"):
                    break
        if not meter or not body:
            return None
        if unit is None:
            unit = Fraction(1, 16) if meter < Fraction(3, 4) else Fraction(1, 8)
        music = " ".join(l.rstrip("\\") for l in body)
        music = re.sub(r'"[^"]*"|![^!]*!|\{[^}]*\}', "", music)
        music = re.sub(r"^\s*(\[?\|+:?|:)", "", music)
        first = re.split(r"\||::", music, 1)
        if len(first) < 2:
            return None
        total = Fraction(0)
        for m in re.finditer(r"(\[[^\]]*\]|[_=^]*[A-Ga-gz][,']*)(\d*)(/*)(\d*)", first[0]):
            n = Fraction(int(m.group(2)) if m.group(2) else 1)
            if m.group(3):
                n /= int(m.group(4)) if m.group(4) else 2 ** len(m.group(3))
            total += n * unit
        return 0 < total < meter
    return None


corpus, listing = sys.argv[1], sys.argv[2]
files = os.path.join(corpus, "files")
seen = {}
rows = []

def add(data, package, version, where, licence, kind, name, pickup=""):
    if not (data[:4] == b"MThd" or (data[:4] == b"RIFF" and data[8:12] == b"RMID")):
        return
    digest = hashlib.sha256(data).hexdigest()
    if digest in seen:
        return
    seen[digest] = name
    name = re.sub(r"[^A-Za-z0-9._-]+", "_", name)
    folder = os.path.join(files, package)
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, name)
    stem, ext = os.path.splitext(name)
    n = 2
    while os.path.exists(target):
        target = os.path.join(folder, f"{stem}-{n}{ext}")
        n += 1
    with open(target, "wb") as out:
        out.write(data)
    held = "held-out" if int(digest[:2], 16) % 5 == 0 else "dev"
    rows.append((os.path.relpath(target, corpus), package, version, where, licence, kind, digest, held,
                              pickup))

for line in open(listing, encoding="utf-8"):
    package, version, source, where, licence, kind = line.rstrip("\n").split("\t")
    data = open(source, "rb").read()
    if source.endswith(".wad"):
        # A WAD: its directory names lumps; D_ lumps are the music.
        count, offset = struct.unpack("<ii", data[4:12])
        wad = os.path.basename(source)[:-4]
        for i in range(count):
            pos, size, raw = struct.unpack("<ii8s", data[offset + 16 * i: offset + 16 * i + 16])
            lump = raw.rstrip(b"\0").decode("ascii", "replace")
            if lump.startswith("D_"):
                add(data[pos:pos + size], package, version, f"{where}:{lump}", licence, kind,
                        f"{wad}-{lump.lower()}.mid")
        continue
    name = os.path.basename(source)
    pickup = ""
    if package == "abcmidi":
        # The tune's own text says whether it starts with a pickup; its MIDI
        # file cannot.
        abc, tune = where.split(" → ")
        number = re.search(r"(\d+)\.mid$", tune)
        if number:
            with open(abc, encoding="latin-1") as text:
                said = abc_pickup(text.read(), int(number.group(1)))
            pickup = {True: "yes", False: "no", None: ""}[said]
    if not re.search(r"\.(mid|midi|kar)$", name, re.I):
        name += ".mid"
    add(data, package, version, where, licence, kind, name, pickup)

rows.sort()
with open(os.path.join(corpus, "manifest.tsv"), "w", encoding="utf-8") as out:
    out.write("file\tpackage\tversion\tpath\tlicence\tkind\tsha256\tset\tpickup\n")
    for row in rows:
        out.write("\t".join(row) + "\n")
held = sum(1 for r in rows if r[7] == "held-out")
print(f"{len(rows)} MIDI files in {files} ({held} held out), manifest.tsv beside them")
EOF
rm -f "$list"
