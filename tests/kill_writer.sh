#!/usr/bin/env bash
# kestrune-cli killed while it writes a WAV file, by each signal whose
# default ends a program, at several moments: the old file is left or the
# whole new one is there, and nothing else is left in the folder. So too
# where the folder takes no unnamed file; there a SIGKILL may leave a
# temporary file, as it may between linking the new file and renaming it
# over the old one, and the next save removes it. Then endless sources,
# which are refused before memory runs out.
#   kill_writer.sh CLI WORK
# A folder without unnamed files, and the moment between link and rename,
# are had from outside with strace's fault injection, so that the program
# holds no seam for them; without strace those parts are skipped.
set -euo pipefail
cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
ulimit -c 0  # the signals that dump core

# About 5 minutes of sound: a WAV file of 13 MB, written in a fraction of a second.
{ printf '#TITLE "kill"\r\nA\tt94 l1 o4 '; for _ in $(seq 17); do printf 'cdefgab'; done; printf '\r\n'; } \
  > "$work/piece.mml"
"$cli" --wav "$work/whole.wav" "$work/piece.mml" > /dev/null
mkdir "$work/out"
failed=0
signals="KILL TERM INT HUP QUIT ABRT ALRM USR1 USR2 PIPE XCPU XFSZ VTALRM PROF"
have_strace=0
if command -v strace > /dev/null && strace -o /dev/null true 2> /dev/null; then
  have_strace=1
else
  echo "skipped the named temporary files and the SIGKILL between link and rename: no strace"
fi

# Starts a writer of out/piece.wav in the background, its pid in $pid:
# unnamed as it runs, or named, its open of an unnamed file failing as
# where the file system has none (the open of the folder numbered $which).
which=0
start() {
  if [ "$1" = unnamed ]; then
    "$cli" --wav "$work/out/piece.wav" "$work/piece.mml" > /dev/null 2>&1 &
  else
    strace -D -o "$work/trace" -P "$work/out" -e trace=openat \
      -e inject=openat:error=EOPNOTSUPP:when=$which \
      "$cli" --wav "$work/out/piece.wav" "$work/piece.mml" > /dev/null 2>&1 &
  fi
  pid=$!
}

# The target is the old file or the whole new one.
whole_or_old() {
  if [ "$(head -c 3 "$work/out/piece.wav")" != old ] && ! cmp -s "$work/whole.wav" "$work/out/piece.wav"; then
    echo "$1: piece.wav is neither the old file nor the whole new one" >&2
    failed=1
  fi
}

# A save that follows removes what a SIGKILL left, and only that.
next_save_cleans() {
  if ! "$cli" --wav "$work/out/piece.wav" "$work/piece.mml" > /dev/null 2>&1 ||
     ! cmp -s "$work/whole.wav" "$work/out/piece.wav" || [ "$(ls -A "$work/out")" != piece.wav ]; then
    echo "$1: the next save left: $(ls -A "$work/out")" >&2
    failed=1
  fi
}

modes=unnamed
if [ $have_strace = 1 ]; then
  # Which of the writer's opens of the folder asks for the unnamed file,
  # and that the named way then writes the whole file.
  for n in 1 2 3 4 5 6; do
    printf old > "$work/out/piece.wav"
    which=$n
    start named
    wait "$pid" || true
    if grep -q 'O_TMPFILE.*INJECTED' "$work/trace"; then break; fi
    which=0
  done
  if [ $which = 0 ] || ! cmp -s "$work/whole.wav" "$work/out/piece.wav" ||
     [ "$(ls -A "$work/out")" != piece.wav ]; then
    echo "a writer without unnamed files: $(ls -A "$work/out"); $(cat "$work/trace")" >&2
    failed=1
  else
    modes="unnamed named"
  fi
fi
for mode in $modes; do
  for signal in $signals; do
    for delay in 0.01 0.05 0.15 0.3; do
      label="$mode, SIG$signal after ${delay}s"
      rm -f "$work/out"/.kestrune-*  # what a failure before left
      printf old > "$work/out/piece.wav"
      start $mode
      sleep "$delay"
      kill -s "$signal" "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      whole_or_old "$label"
      left=$(ls -A "$work/out")
      if [ $mode = named ] && [ $signal = KILL ]; then
        # What SIGKILL leaves carries the writer's pid.
        left=$(ls -A "$work/out" | grep -v "^\.kestrune-$pid-[A-Za-z0-9]\{6\}\.tmp\$" || true)
      fi
      if [ "$left" != piece.wav ]; then
        echo "$label: left in the folder: $left" >&2
        failed=1
      fi
      if [ $signal = KILL ]; then next_save_cleans "$label"; fi
    done
  done
done

# SIGKILL as the whole new file, linked under a temporary name, is about to
# be renamed over the old one: the old file stays, the new one is left
# whole beside it under a name with the writer's pid, and the next save
# removes it.
if [ $have_strace = 1 ]; then
  printf old > "$work/out/piece.wav"
  strace -D -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:signal=SIGKILL \
    "$cli" --wav "$work/out/piece.wav" "$work/piece.mml" > /dev/null 2>&1 &
  pid=$!
  wait "$pid" 2>/dev/null || true
  left=$(ls -A "$work/out" | grep -v '^piece\.wav$' || true)
  if [ "$(cat "$work/out/piece.wav")" != old ] || ! [[ $left =~ ^\.kestrune-$pid-[0-9a-f]+\.tmp$ ]] ||
     ! cmp -s "$work/whole.wav" "$work/out/$left"; then
    echo "SIGKILL before the rename: piece.wav $(head -c 3 "$work/out/piece.wav"), left: $left" >&2
    failed=1
  fi
  next_save_cleans "SIGKILL before the rename"
fi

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
