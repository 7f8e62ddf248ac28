#!/usr/bin/env bash
# Whole-process figures for kestrune-cli beside the floor, a program that
# only reads the same file and cuts it into lines as kestrune-cli does: wall
# time (the median of several runs), the ratio to the floor, speed and peak
# memory.
#   bench/cli_figures.sh BUILD      (make bench runs it)
set -euo pipefail
build=$1
work=$build/cli-figures
mkdir -p "$work"
cli=$build/kestrune-cli
floor=$build/bench/kestrune-floor

# Wall times of the floor and kestrune-cli, run in turn so that a busy
# moment of the machine falls on both alike; the median of each, in ms, on
# one line.
medians_ms() {  # medians_ms RUNS PIECE
  local runs=$1 piece=$2
  local floors=() clis=()
  for ((i = 0; i < runs; i++)); do
    # The shell's own clock, in microseconds: no process of its own to time.
    local start=${EPOCHREALTIME/./}
    "$floor" "$piece" > /dev/null
    local mid=${EPOCHREALTIME/./}
    "$cli" -o "$work/out.qkt" "$piece" > /dev/null
    local end=${EPOCHREALTIME/./}
    floors+=($(( mid - start )))
    clis+=($(( end - mid )))
  done
  local median=$(( (runs + 1) / 2 ))
  for list in "${floors[*]}" "${clis[*]}"; do
    printf '%s\n' $list | sort -n | sed -n "${median}p"
  done | awk '{ printf "%.2f ", $1 / 1000 }'
}
peak_mb() {  # peak_mb COMMAND... : the largest resident size, in MB
  /usr/bin/time -f '%M' "$@" 2>&1 > /dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}

# ms/MB: what each MB adds to a run, beyond what the smallest run costs
# (starting the process, opening, syncing and renaming the melody file).
printf '%-10s %9s %9s %7s %9s %9s %12s %14s\n' size floor_ms cli_ms ratio cli_MB/s ms/MB cli_peak_MB \
  "2x+16MB limit"
fixed=""
for size in 10000 1000000 10000000 50000000; do
  piece=$work/piece-$size.mml
  [ -s "$piece" ] || "$build/bench/kestrune-piecegen" "$size" > "$piece"
  bytes=$(stat -c %s "$piece")
  runs=$(( size < 10000000 ? 51 : 9 ))
  read -r f c <<< "$(medians_ms "$runs" "$piece")"
  m=$(peak_mb "$cli" -o "$work/out.qkt" "$piece")
  fixed=${fixed:-$c}
  awk -v s="$size" -v b="$bytes" -v f="$f" -v c="$c" -v m="$m" -v x="$fixed" 'BEGIN {
    perMb = b >= 1000000 ? sprintf("%9.2f", (c - x) / (b / 1000000)) : sprintf("%9s", "-")
    printf "%-10s %9.2f %9.2f %7.2f %9.1f %s %12.1f %14.1f\n",
      s, f, c, c / f, b / c / 1000, perMb, m, 2 * b / 1048576 + 16 }'
done
rm -f "$work/out.qkt"
