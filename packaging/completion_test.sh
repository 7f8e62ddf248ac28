#!/usr/bin/env bash
# kestrune-cli's bash completion, run the way bash runs it on a command line:
# what each place on the line offers, and every option of --help among those
# offered, so an option added to the program is not forgotten here.
# Usage: completion_test.sh KESTRUNE_CLI COMPLETION_FILE BASH_COMPLETION
cli=$1 completion=$2 bashCompletion=$3

# shellcheck disable=SC1090
source "$bashCompletion" || exit 1
source "$completion" || exit 1

help=$("$cli" --help) || exit 1

failed=0
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.mml b.qkt c.wav d.mid e.txt f.rmi g.rtttl -- -x.mml
mkdir sub

# Completes LINE with the cursor at its end and prints what is offered, sorted,
# on one line. Bash cuts "=" into a word of its own, so this does too.
Offered() {
  local line=$1
  local IFS=$' \t\n'
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  # compopt complains outside a real completion; what is offered is the same.
  _kestrune_cli kestrune-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

# line | what it offers
cases='kestrune-cli |-x.mml a.mml b.qkt d.mid f.rmi sub
kestrune-cli a.mml --dump b.qkt |-x.mml a.mml b.qkt d.mid f.rmi sub
kestrune-cli --dump |b.qkt sub
kestrune-cli --dump=|b.qkt sub
kestrune-cli --wav |c.wav sub
kestrune-cli --midi |d.mid sub
kestrune-cli --rtttl |g.rtttl sub
kestrune-cli --rtttl x.rtttl --rtttl-voice=|A B C D E F G H I J K L M N O P Q R S T U V W X Y Z
kestrune-cli --rt|--rtttl --rtttl-voice=
kestrune-cli -o |-x.mml a.mml b.qkt c.wav d.mid e.txt f.rmi g.rtttl sub
kestrune-cli --import-midi |d.mid f.rmi sub
kestrune-cli --import-midi d.mid --fit=|fold none octave voice
kestrune-cli --import-midi d.mid --tempo |107 125 150 94
kestrune-cli --import-midi d.mid --scale=|eighth half quarter
kestrune-cli --import-midi d.mid --voices |
kestrune-cli --i|--import-midi
kestrune-cli --s|--scale= --split-chords
kestrune-cli --output=b|b.qkt
kestrune-cli -t |
kestrune-cli -t -|
kestrune-cli --diagnostics-format=|gnu json text
kestrune-cli --diagnostics-format=j|json
kestrune-cli --diagnostics-format |gnu json text
kestrune-cli --d|--diagnostics-format= --diff --dump
kestrune-cli --c|--check
kestrune-cli --al|--all-errors
kestrune-cli --he|--help
kestrune-cli --help |
kestrune-cli -- -|-x.mml
kestrune-cli --unknown=|'
while IFS='|' read -r line want; do
  got=$(Offered "$line")
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line' offers '$got', not '$want'"
    failed=1
  fi
done <<<"$cases"

# Every -x and --name that --help lists at the start of a line.
options=$(echo "$help" | grep -E '^ {1,8}-' | grep -oE '^ +(-[[:alnum:]], )?--?[[:alnum:]][[:alnum:]-]*' |
  grep -oE -- '--?[[:alnum:]][[:alnum:]-]*')
if [ -z "$options" ]; then
  echo "FAIL: no options found in kestrune-cli --help"
  failed=1
fi
offered=" $(Offered 'kestrune-cli -' | sed 's/=//g') "
for option in $options; do
  if [[ $offered != *" $option "* ]]; then
    echo "FAIL: --help lists $option, the completion does not offer it"
    failed=1
  fi
done

[ $failed -eq 0 ] && echo "The completion offers all of: $(echo $options)"
exit $failed
