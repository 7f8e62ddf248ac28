#!/bin/bash
# Runs atspi_editor.py on a real X server (Xvfb) with its own session bus,
# on which the accessibility bus starts. Skipped (exit 77) when a tool is
# missing. Usage: atspi_editor.sh KESTRUNE PIECE.mml WORK
set -uo pipefail
program=$1 piece=$2 work=$3
for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit 77; }

rm -rf "$work" && mkdir -p "$work" && chmod 700 "$work"
cp "$piece" "$work/piece.mml"  # what is typed never reaches the original
# Xvfb picks a free display and says which, so parallel runs never meet.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
DISPLAY=$display XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work \
  timeout 110 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_editor.py" \
  "$program" "$work/piece.mml" 2>"$work/bus.log"
status=$?
[ $status -eq 0 ] || cat "$work/bus.log"
exit $status
