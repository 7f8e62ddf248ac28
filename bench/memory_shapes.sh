#!/usr/bin/env bash
# Peak memory of whole kestrune-cli compiles on sources of one size in
# several shapes, as a multiple of the source's size:
#   bench/memory_shapes.sh BUILD [MB]       (10 MB when not given)
# Each shape is generated once under BUILD/memory-shapes/.
set -eu
build=$(cd "$1" && pwd)
mb=${2:-10}
cli=$build/kestrune-cli
dir=$build/memory-shapes
mkdir -p "$dir"
python3 - "$dir" "$mb" <<'PY'
import sys
folder, mb = sys.argv[1], int(sys.argv[2])
size = mb * 1000 * 1000
title = b'#TITLE "x"\n'
bar = b'c d+e-f&g4.r16>a<b'
shapes = {
    # One line of a track that goes on for the whole file.
    'one-long-line': title + b'A\tt150 l8 ' + bar * (size // len(bar)) + b'\n',
    # The same notes, a bar of them a line.
    'many-lines': title + (b'A\tt150 l8 ' + bar * 6 + b'\n') * (size // 119),
    # Millions of empty lines around one short track.
    'empty-lines': title + b'A\tt150 c\n' + b'\n' * size,
    # A note a line, spread over all 27 tracks.
    'tiny-tracks': title + b''.join(b'%c\tt150 c\n' % (65 + i % 27) for i in range(size // 9)),
}
for name, data in shapes.items():
    with open(f'{folder}/{name}.mml', 'wb') as f:
        f.write(data)
PY
printf '%-14s %10s %10s %8s\n' shape 'source MB' 'peak MB' 'x source'
for f in "$dir"/*.mml; do
  bytes=$(stat -c %s "$f")
  /usr/bin/time -o "$dir/time" -f '%M' "$cli" -o "$dir/out.qkt" "$f" >/dev/null 2>&1 || true
  kb=$(tail -n 1 "$dir/time")
  awk -v n="$(basename "$f" .mml)" -v b="$bytes" -v k="$kb" \
    'BEGIN { printf "%-14s %10.1f %10.1f %8.2f\n", n, b / 1e6, k / 1024, k * 1024 / b }'
done
