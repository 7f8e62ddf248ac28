#!/bin/bash
# Takes the README's picture of the window on a real X server (Xvfb): a
# piece loaded, an error typed and marked, the piano roll showing.
#   tools/screenshot.sh [BUILD] [OUT.png]
# Needs xvfb, xdotool, x11-apps (xwd) and netpbm (Debian packages).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/docs/window.png}
piece=$here/examples/kirakira.mml

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and says which; it never resets, so a client
# that comes as another leaves is not dropped.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")

# The piece is copied, so that nothing typed can reach the example; the
# window's settings go to the work folder, so a saved size plays no part.
cp "$piece" "$work/kirakira.mml"
XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=xcb "$build/kestrune" "$work/kirakira.mml" >"$work/app.log" 2>&1 &
app=$!

# The disclaimer first: はい.
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '警告' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" alt+y
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name 'Kestrune' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
sleep 1
# With no window manager the window is placed and focused by hand.
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window"
sleep 0.5

# A mistake on line 5: "q" is no command. A click puts the cursor in the
# editor, then to the end of that line.
xdotool mousemove 600 200 click 1
xdotool key ctrl+Home Down Down Down Down End
xdotool type --delay 40 ' q'
sleep 1  # past the check's pause

xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$work/window.png"
mkdir -p "$(dirname "$out")"
cp "$work/window.png" "$out"
echo "$out"
