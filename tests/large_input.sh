#!/usr/bin/env bash
# kestrune-cli on a 200 MB piece, inside an address-space limit of a small
# multiple of the input: it must compile it, and to the right size.
#   large_input.sh CLI WORK [MULTIPLE]
set -euo pipefail
cli=$1
work=$2
multiple=${3:-4}
rm -rf "$work"
mkdir -p "$work"

line=$'A\tt150 l8 o4 cdefgab>c< r4 c4.&c8 d16e16 f2 g1\r'
piece() {  # piece LINES > file
  printf '#TITLE "large"\r\n'
  { yes "$line" || true; } | head -n "$1"
}
size_of() {  # the byte count kestrune-cli reports for a piece
  "$cli" -o "$work/out.qkt" "$1" | sed -n 's/^QKT.*：\([0-9]*\)Bytes$/\1/p'
}

piece 1 > "$work/one.mml"
piece 2 > "$work/two.mml"
one=$(size_of "$work/one.mml")
per_line=$(( $(size_of "$work/two.mml") - one ))

lines=$(( 200000000 / (${#line} + 1) ))
piece "$lines" > "$work/large.mml"
input=$(stat -c %s "$work/large.mml")
# Qt and ICU map about 100 MB of libraries and data before any work starts.
limit_kib=$(( (input * multiple + 256 * 1024 * 1024) / 1024 ))
got=$(ulimit -v "$limit_kib"; size_of "$work/large.mml") || true
want=$(( one + (lines - 1) * per_line ))
rm -rf "$work"
if [ "$got" != "$want" ]; then
  echo "a $input-byte piece in $limit_kib KiB of address space: got '${got}' bytes, want $want" >&2
  exit 1
fi
echo "a $input-byte piece compiled to $got bytes in $limit_kib KiB of address space"
