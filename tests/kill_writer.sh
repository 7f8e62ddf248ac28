#!/usr/bin/env bash
# kestrune-cli killed while it writes a WAV file, by each signal at several
# moments: the old file is left or the whole new one is there, and nothing
# else is left in the folder. Then endless sources, which are refused
# before memory runs out.
#   kill_writer.sh CLI WORK
set -euo pipefail
cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# About 5 minutes of sound: a WAV file of 13 MB, written in a fraction of a second.
{ printf '#TITLE "kill"\r\nA\tt94 l1 o4 '; for _ in $(seq 17); do printf 'cdefgab'; done; printf '\r\n'; } \
  > "$work/piece.mml"
"$cli" --wav "$work/whole.wav" "$work/piece.mml" > /dev/null
mkdir "$work/out"
failed=0
for signal in KILL TERM INT HUP; do
  for delay in 0.01 0.05 0.15 0.3; do
    printf old > "$work/out/piece.wav"
    "$cli" --wav "$work/out/piece.wav" "$work/piece.mml" > /dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$(cat "$work/out/piece.wav" | head -c 3)" != old ] && ! cmp -s "$work/whole.wav" "$work/out/piece.wav"; then
      echo "SIG$signal after ${delay}s: piece.wav is neither the old file nor the whole new one" >&2
      failed=1
    fi
    left=$(ls -A "$work/out")
    if [ "$left" != piece.wav ]; then
      echo "SIG$signal after ${delay}s: left in the folder: $left" >&2
      failed=1
    fi
  done
done

# Endless sources: refused with exit 2 well inside 2 GB of address space.
for source in file stdin; do
  set +e
  if [ $source = file ]; then
    (ulimit -v 2000000; timeout 60 "$cli" -o "$work/zero.qkt" /dev/zero) 2> "$work/err"
  else
    (ulimit -v 2000000; timeout 60 "$cli" -o "$work/zero.qkt" - < /dev/zero) 2> "$work/err"
  fi
  status=$?
  set -e
  if [ $status != 2 ] || ! grep -q 'File too large' "$work/err"; then
    echo "an endless source ($source): exit $status, $(cat "$work/err")" >&2
    failed=1
  fi
done
exit $failed
