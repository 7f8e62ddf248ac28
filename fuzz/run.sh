#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds, side by side, each from a fresh
# corpus under BUILD; exits non-zero when any of them finds something.
# With JOBS, the targets run one after another instead, each on JOBS
# processes (libFuzzer's fork mode), for the long runs that use every core.
# The first half of a target's time keeps to inputs of its usual size, the
# second takes inputs up to a megabyte, where long melodies, long lines and
# large files are.
#   fuzz/run.sh BUILD SECONDS [JOBS]   (make fuzz runs it after the build)
# Logs (log, log-large), corpora and the inputs of findings stay in
# BUILD/fuzz-run/<target>/.
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD SECONDS [JOBS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
jobs=${3:-1}
src=$(cd "$(dirname "$0")/.." && pwd)
run=${FUZZ_RUN:-$build/fuzz-run}
allTargets="fuzz_compile fuzz_parseline fuzz_title fuzz_melody fuzz_midi fuzz_render fuzz_layer fuzz_lsp"
# FUZZ_TARGETS picks some of them, FUZZ_RUN another folder for their results,
# FUZZ_TIMEOUT the seconds an input may take before it counts as a hang (10;
# more on a machine busy with other work, where a slow input is not a hang).
timeout=${FUZZ_TIMEOUT:-10}
# FUZZ_PHASES: "small", "large" or both (the default), to run or run again
# one half of the time only.
phases=${FUZZ_PHASES:-small large}
targets=${FUZZ_TARGETS:-$allTargets}

declare -A maxLen=([fuzz_compile]=4096 [fuzz_parseline]=1024 [fuzz_title]=512 [fuzz_melody]=2048
                   [fuzz_midi]=4096 [fuzz_render]=2048 [fuzz_layer]=4096 [fuzz_lsp]=4096)
largeLen=1048576
smallSeconds=$((seconds / 2))
largeSeconds=$((seconds - smallSeconds))
# MIDI files and the protocol have words of their own.
declare -A dict=([fuzz_midi]=midi.dict [fuzz_lsp]=lsp.dict)

# The seeds are whole files; the line and title fuzzers get each line of them
# as well, and the title fuzzer the text between the first two quotes.
seeds=("$src"/tests/data/*.mml "$src"/examples/*.mml "$src"/fuzz/seeds/*)
# The melody reader starts from the expected melody files.
melodySeeds=("$src"/tests/data/*.qkt)
rm -rf "$run"
mmlTargets="fuzz_compile fuzz_parseline fuzz_title fuzz_melody fuzz_layer fuzz_lsp"
for target in $allTargets; do
  mkdir -p "$run/$target/corpus" "$run/$target/findings"
done
for seed in "${seeds[@]}"; do
  # Named by folder too: tests/data and examples both hold a sample.mml.
  name=$(basename "$(dirname "$seed")")-$(basename "$seed")
  for target in $mmlTargets; do cp "$seed" "$run/$target/corpus/$name"; done
  awk -v out="$run/fuzz_parseline/corpus/$name-line" \
    '{ f = out NR; printf "%s", $0 > f; close(f) }' "$seed"
  awk -F'"' -v out="$run/fuzz_title/corpus/$name-title" \
    'NF >= 3 { f = out NR; printf "%s", $2 > f; close(f) }' "$seed"
done

for seed in "${melodySeeds[@]}"; do
  cp "$seed" "$run/fuzz_melody/corpus/$(basename "$seed")"
  # The renderer's last byte is the sample rate: the usual one, and 1 Hz.
  { cat "$seed"; printf '\000'; } >"$run/fuzz_render/corpus/$(basename "$seed")-22050"
  { cat "$seed"; printf '\006'; } >"$run/fuzz_render/corpus/$(basename "$seed")-1"
done
# The language server starts from the protocol's messages too.
cp "$src"/fuzz/seeds-lsp/* "$run/fuzz_lsp/corpus/"
# The MIDI import starts from small MIDI files, ours and other programs'.
cp "$src"/fuzz/seeds-midi/* "$run/fuzz_midi/corpus/"
if command -v abc2midi >/dev/null; then
  for tune in /usr/share/doc/abcmidi/examples/*.abc; do
    abc2midi "$tune" -o "$run/fuzz_midi/corpus/$(basename "$tune" .abc).mid" >/dev/null 2>&1 || true
  done
fi

# And each from the inputs that once broke it, so a fault brought back is
# found at once.
for target in $targets; do
  for input in "$src/fuzz/regressions/$target"/*; do
    [ -f "$input" ] && cp "$input" "$run/$target/corpus/regression-$(basename "$input")"
  done
done

# Leaks count as findings; a sanitizer report ends the run with its stack.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Large inputs grow from large seeds sooner than from small ones: a melody
# file of one long block, its MIDI file, the largest MML piece many times
# over, a long track line and a long title.
large=$run/large-seeds
mkdir -p "$large"
# A block of notes, ties, rests and octave commands, its body times $1.
longBlock() {
  printf '\033$D'
  for _ in $(seq "$1"); do printf '45"6&!"c!#%%4"4"4$'; done
  printf '\017'
}
longBlock 20000 >"$large/long-block.qkt"
cp "$large/long-block.qkt" "$run/fuzz_melody/corpus/"
{ cat "$large/long-block.qkt"; printf '\000'; } >"$run/fuzz_render/corpus/long-block.qkt-22050"
{ cat "$large/long-block.qkt"; printf '\004'; } >"$run/fuzz_render/corpus/long-block.qkt-1000"
if [ -x "$build/kestrune-cli" ]; then
  longBlock 8000 >"$large/midi-block.qkt"
  "$build/kestrune-cli" --midi "$run/fuzz_midi/corpus/long-block.mid" "$large/midi-block.qkt" >/dev/null 2>&1 || true
fi
# A piece of one title and its tracks' lines many times over.
piece=$(ls -S "$src"/examples/*.mml | head -n 1)
cp "$piece" "$large/long.mml"
grep -a -v '^#' "$piece" >"$large/tracks"
while [ "$(stat -c %s "$large/long.mml")" -lt 600000 ]; do cat "$large/tracks" >>"$large/long.mml"; done
cp "$large/long.mml" "$run/fuzz_compile/corpus/"
cp "$large/long.mml" "$run/fuzz_layer/corpus/"
{ printf 'A\tt150 l8 '; for _ in $(seq 30000); do printf 'c d+e-f&g4.r16<a>b'; done; } \
  >"$run/fuzz_parseline/corpus/long-line"
for _ in $(seq 20000); do printf 'Kestrune \203J\203X\203g\203\212\201[\203\223 \261\262 '; done \
  >"$run/fuzz_title/corpus/long-title"

# Fork mode passes over timeouts and running out of memory unless told not
# to; here they are findings, as in a single process.
forkFlags=()
if [ "$jobs" -gt 1 ]; then
  forkFlags=(-fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
fi

# One libFuzzer run of target: phase (log or log-large), max_len, seconds.
fuzz() {
  local target=$1 log=$2 len=$3 time=$4
  "$build/fuzz/$target" "${forkFlags[@]}" \
    -max_total_time="$time" -max_len="$len" \
    -timeout="$timeout" -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -dict="$src/fuzz/${dict[$target]:-mml.dict}" -artifact_prefix="$run/$target/findings/" \
    "$run/$target/corpus" >"$run/$target/$log" 2>&1
}

# Each target's two runs one after the other, the targets side by side
# (or in turn, with JOBS); the large run starts from what the small one found.
declare -A pid
for target in $targets; do
  {
    if [[ " $phases " == *" small "* ]]; then
      fuzz "$target" log "${maxLen[$target]}" "$smallSeconds"
      echo $? >"$run/$target/rc"
    fi
    if [[ " $phases " == *" large "* ]]; then
      fuzz "$target" log-large "$largeLen" "$largeSeconds"
      echo $? >"$run/$target/rc-large"
    fi
  } &
  pid[$target]=$!
  [ "$jobs" -gt 1 ] && wait "${pid[$target]}"
done

status=0
for target in $targets; do
  wait "${pid[$target]}"
  # A slow unit is only a note of libFuzzer's: an input that took seconds.
  findings=$(ls "$run/$target/findings" | grep -v '^slow-unit-')
  for phase in log log-large; do
    log=$run/$target/$phase
    [ -f "$log" ] || continue
    rc=$(cat "$run/$target/rc${phase#log}" 2>/dev/null || echo '?')
    len=${maxLen[$target]}
    time=$smallSeconds
    if [ "$phase" = log-large ]; then len=$largeLen; time=$largeSeconds; fi
    # The final stats are missing after a crash; the last progress line has it.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    if [ "$rc" = 0 ] && ! grep -q -e '^==[0-9]*==ERROR' -e 'runtime error:' "$log"; then
      echo "$target: ${runs:-?} executions of up to $len bytes in ${time} s, no findings"
    else
      status=1
      echo "$target: FAILED (exit $rc) after ${runs:-?} executions of up to $len bytes; log $log"
      tail -n 40 "$log" | sed 's/^/  /'
    fi
  done
  if [ -n "$findings" ]; then
    status=1
    for f in $findings; do echo "  $target input: $run/$target/findings/$f"; done
  fi
done
exit $status
