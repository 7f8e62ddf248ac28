#!/bin/bash
# Runs atspi_editor.py on a real X server (Xvfb) with its own session bus,
# on which the accessibility bus starts. Skipped (exit 77) when a tool is
# missing. Each run works in a new directory under RUNS, removed when it
# passes and kept with its logs when it fails.
# Usage: atspi_editor.sh KESTRUNE PIECE.mml RUNS
set -uo pipefail
program=$1 piece=$2 runs=$3
for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit 77; }

# A run of its own, so one started meanwhile cannot remove this one's
# sockets and logs.
mkdir -p "$runs" && work=$(mktemp -d "$runs/run.XXXXXX") || exit 1
cp "$piece" "$work/piece.mml"  # what is typed never reaches the original
# Xvfb picks a free display and says which, so parallel runs never meet.
# -noreset: by default the server resets when its last client leaves, and
# drops whoever connects meanwhile; the accessibility library opens and
# closes the display just as the window connects, which then fails.
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
# The number is written once the server accepts clients; allow for a slow
# start on a busy machine, and stop at once if the server gave up.
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb gave no display"; cat "$work/xvfb.log"; exit 1
fi
display=:$(head -1 "$work/display")
DISPLAY=$display XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work \
  timeout 110 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_editor.py" \
  "$program" "$work/piece.mml" 2>"$work/bus.log"
status=$?
kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null
if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "-- bus.log (the window's and the buses' messages)"; cat "$work/bus.log"
  echo "-- xvfb.log"; cat "$work/xvfb.log"
  echo "-- kept in $work"
fi
exit $status
