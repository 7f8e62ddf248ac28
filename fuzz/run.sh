#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds, side by side, each from a fresh
# corpus under BUILD; exits non-zero when any of them finds something.
#   fuzz/run.sh BUILD SECONDS        (make fuzz runs it after the build)
# Logs, corpora and the inputs of findings stay in BUILD/fuzz-run/<target>/.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
src=$(cd "$(dirname "$0")/.." && pwd)
run=$build/fuzz-run
targets="fuzz_compile fuzz_parseline fuzz_title fuzz_melody fuzz_midi"

declare -A maxLen=([fuzz_compile]=4096 [fuzz_parseline]=1024 [fuzz_title]=512 [fuzz_melody]=2048
                   [fuzz_midi]=4096)
# MIDI files have words of their own.
declare -A dict=([fuzz_midi]=midi.dict)

# The seeds are whole files; the line and title fuzzers get each line of them
# as well, and the title fuzzer the text between the first two quotes.
seeds=("$src"/tests/data/*.mml "$src"/examples/*.mml "$src"/fuzz/seeds/*)
# The melody reader starts from the expected melody files.
melodySeeds=("$src"/tests/data/*.qkt)
rm -rf "$run"
mmlTargets="fuzz_compile fuzz_parseline fuzz_title fuzz_melody"
for target in $targets; do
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
done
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

declare -A pid
for target in $targets; do
  "$build/fuzz/$target" \
    -max_total_time="$seconds" -max_len="${maxLen[$target]}" \
    -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -dict="$src/fuzz/${dict[$target]:-mml.dict}" -artifact_prefix="$run/$target/findings/" \
    "$run/$target/corpus" >"$run/$target/log" 2>&1 &
  pid[$target]=$!
done

status=0
for target in $targets; do
  wait "${pid[$target]}"
  rc=$?
  log=$run/$target/log
  # The final stats are missing after a crash; the last progress line has it.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  findings=$(ls "$run/$target/findings")
  if [ "$rc" -eq 0 ] && [ -z "$findings" ] &&
     ! grep -q -e '^==[0-9]*==ERROR' -e 'runtime error:' "$log"; then
    echo "$target: ${runs:-?} executions in ${seconds} s, no findings"
  else
    status=1
    echo "$target: FAILED (exit $rc) after ${runs:-?} executions; log $log"
    tail -n 40 "$log" | sed 's/^/  /'
    for f in $findings; do echo "  input: $run/$target/findings/$f"; done
  fi
done
exit $status
