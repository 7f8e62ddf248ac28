#!/usr/bin/env bash
# kestrune-cli on a 200 MB piece, inside an address-space limit of a small
# multiple of the input: it must compile it, and to the right size. Then
# 20 MB files of other shapes (empty lines, tiny tracks, a warning on every
# line) in twice their size and 16 MB, in each mode that reads them; and a
# run that cannot get memory says so.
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
rm -f "$work/large.mml"
if [ "$got" != "$want" ]; then
  echo "a $input-byte piece in $limit_kib KiB of address space: got '${got}' bytes, want $want" >&2
  exit 1
fi
echo "a $input-byte piece compiled to $got bytes in $limit_kib KiB of address space"

out_of_memory='メモリが不足しています。'
failed=0
shaped() {  # shaped NAME STATUS: each mode on $work/NAME.mml in 2 x its size + 16 MB
  local file=$work/$1.mml size limit mode status
  size=$(stat -c %s "$file")
  # The address space, not the resident set: the program and its libraries
  # take under 8 MB of it, and the source is read into memory once.
  limit=$(( (2 * size + 16 * 1024 * 1024) / 1024 ))
  for mode in "-o $work/out.qkt" --check --diagnostics-format=json; do
    status=0
    # shellcheck disable=SC2086
    (ulimit -v "$limit"; exec "$cli" $mode "$file") > "$work/said.txt" 2>&1 || status=$?
    if [ "$status" != "$2" ] || grep -q "$out_of_memory" "$work/said.txt"; then
      echo "$1 ($size bytes, $mode) in $limit KiB: exit $status, want $2; it said:" >&2
      tail -c 300 "$work/said.txt" >&2
      failed=1
    fi
  done
  rm -f "$file"
  echo "$1: $size bytes read in $limit KiB of address space"
}
bytes=20000000
{ head -c "$bytes" /dev/zero | tr '\0' '\n'; } > "$work/empty-lines.mml"
shaped empty-lines 1  # no title and no note: nothing to write
{ printf '#TITLE "tiny"\r\nA\tt150\r\n'; { yes $'A\tc' || true; } | head -n $(( bytes / 4 )); } > "$work/tiny-tracks.mml"
shaped tiny-tracks 0
{ printf '#TITLE "warned"\r\nA\tt150 c\r\n'; { yes $'a\tc' || true; } | head -n $(( bytes / 4 )); } > "$work/warnings.mml"
shaped warnings 0
piece $(( bytes / (${#line} + 1) )) > "$work/ordinary.mml"
shaped ordinary 0

# Too little memory for the piece: said, with exit 2, in every format.
piece $(( bytes / (${#line} + 1) )) > "$work/starved.mml"
for format in text gnu json; do
  status=0
  (ulimit -v $(( 12 * 1024 )); exec "$cli" --diagnostics-format=$format -o "$work/out.qkt" "$work/starved.mml") \
    > "$work/said.txt" 2>&1 || status=$?
  if [ "$status" != 2 ] || ! grep -q "$out_of_memory" "$work/said.txt"; then
    echo "a $bytes-byte piece in 12 MB, $format: exit $status, want 2 and '$out_of_memory'; it said:" >&2
    tail -c 300 "$work/said.txt" >&2
    failed=1
  fi
done
rm -rf "$work"
exit "$failed"
