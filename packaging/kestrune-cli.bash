# bash completion for kestrune-cli                         -*- shell-script -*-

_kestrune_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # After "--" every word is a FILE, even one that starts with "-".
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir '@(mml|qkt|mid|rmi)'
            return
        fi
    done

    case $prev in
        -h | --help | --version)
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        -t | --transpose)
            # A number of semitones: nothing to offer.
            return
            ;;
        --dump)
            _filedir qkt
            return
            ;;
        --wav)
            _filedir wav
            return
            ;;
        --midi)
            _filedir mid
            return
            ;;
        --rtttl)
            _filedir rtttl
            return
            ;;
        --rtttl-voice)
            COMPREPLY=($(compgen -W 'A B C D E F G H I J K L M N O P Q R S T U V W X Y Z' -- "$cur"))
            return
            ;;
        --import-midi)
            _filedir '@(mid|rmi)'
            return
            ;;
        --voices | --max-voices)
            # Numbers: --list shows them.
            return
            ;;
        --fit)
            COMPREPLY=($(compgen -W 'voice octave fold none' -- "$cur"))
            return
            ;;
        --tempo)
            COMPREPLY=($(compgen -W '94 107 125 150' -- "$cur"))
            return
            ;;
        --scale)
            COMPREPLY=($(compgen -W 'quarter eighth half' -- "$cur"))
            return
            ;;
        --diagnostics-format)
            COMPREPLY=($(compgen -W 'text gnu json' -- "$cur"))
            return
            ;;
    esac

    # An option given a value with "=" that is not one of the above.
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o --output -t --transpose --dump --wav
            --midi --rtttl --rtttl-voice= --diagnostics-format= --check --all-errors --fix --diff --import-midi --list
            --voices= --max-voices= --split-chords --fit= --tempo= --scale= --bars= --keep-silence -h --help --version' \
            -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir '@(mml|qkt|mid|rmi)'
} &&
    complete -F _kestrune_cli kestrune-cli

# ex: filetype=sh
