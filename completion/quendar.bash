# Bash completion of quendar-db and quendar-web (installed once under each
# name). The commands, the options and the arguments are read from the
# program's own --help, so that the completion follows the program as it
# is built: a value or argument is completed by its placeholder, DIR, SRC,
# DEST and OUT as folders, FILE as files, NAME of --user as a user; other
# values (numbers, terms, addresses) are left to the user.

# The options of a help text, one a line, with the placeholder of those
# that take a value ("--text WORDS"). Only the "Options:" part is read.
_quendar_options() {
    awk '/^Options:/ { on = 1; next }
         on && /^$/ { on = 0 }
         on && match($0, /^ +(-h,)?--[a-z][a-z0-9-]*( [A-Z][A-Z:]*)?/) {
             option = substr($0, RSTART, RLENGTH); sub(/^ +(-h,)?/, "", option); print option
         }'
}

# The commands of quendar-db's help: the "Commands:" part's first words.
_quendar_commands() {
    awk '/^Commands:/ { on = 1; next }
         on && /^$/ { on = 0 }
         on && match($0, /^  [a-z]+ /) { print substr($0, 3, RLENGTH - 3) }'
}

# The placeholders of the arguments in a help's usage line, in order:
# "Usage: quendar-db search [OPTIONS] DIR [TERMS...]" gives DIR, TERMS...;
# an option named there ("--database DIR") is no argument.
_quendar_arguments() {
    awk '/^Usage: / {
             for (i = 2; i <= NF; i++) {
                 word = $i; gsub(/[][]/, "", word)
                 if (word ~ /^-/) { i++; continue }
                 if (word ~ /^[A-Z]/ && word != "OPTIONS" && word != "COMMAND" && word != "ARGUMENTS") print word
             }
             exit
         }'
}

# COMPREPLY for a word to be completed as PLACEHOLDER (of OPTION, if any).
_quendar_value() {
    local placeholder=$1 cur=$2 option=${3:-}
    case $placeholder in
        DIR | SRC | DEST | OUT)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        FILE)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        NAME)
            [ "$option" = --user ] && mapfile -t COMPREPLY < <(compgen -u -- "$cur") ;;
    esac
}

# The placeholder of an option's value, or nothing for an option without one.
_quendar_placeholder() {
    awk -v option="$1" '$1 == option && NF == 2 { print $2 }' <<<"$2"
}

_quendar_complete() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    local help commands options
    help=$("$program" --help 2>/dev/null) || return 0
    commands=$(_quendar_commands <<<"$help")
    options=$(_quendar_options <<<"$help")

    # The words before this one: options and their values (also written
    # "--option=value", which bash splits at the "="), "--", the command of
    # quendar-db and the arguments so far.
    local command="" ended="" value_next="" word i
    local -a arguments=()
    mapfile -t arguments < <(_quendar_arguments <<<"$help")
    local -i count=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [ -n "$value_next" ]; then
            [ "$word" = "=" ] || value_next=""
            continue
        fi
        if [ -z "$ended" ] && [ "$word" = "--" ]; then
            ended=1
        elif [ -z "$ended" ] && [[ $word == -* ]]; then
            [ -n "$(_quendar_placeholder "$word" "$options")" ] && value_next=1
        elif [ -n "$commands" ] && [ -z "$command" ]; then
            command=$word
            help=$("$program" "$command" --help 2>/dev/null) || return 0
            options=$(_quendar_options <<<"$help")
            mapfile -t arguments < <(_quendar_arguments <<<"$help")
        else
            count+=1
        fi
    done

    # The value of an option.
    if [ -n "$value_next" ]; then
        local option=${COMP_WORDS[COMP_CWORD - 1]}
        [ "$option" = "=" ] && option=${COMP_WORDS[COMP_CWORD - 2]}
        [ "$cur" = "=" ] && cur=""
        _quendar_value "$(_quendar_placeholder "$option" "$options")" "$cur" "$option"
        return 0
    fi
    if [ -z "$ended" ] && [ "$cur" = "=" ]; then
        local option=${COMP_WORDS[COMP_CWORD - 1]}
        _quendar_value "$(_quendar_placeholder "$option" "$options")" "" "$option"
        return 0
    fi

    if [ -z "$ended" ] && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(awk '{ print $1 }' <<<"$options")" -- "$cur")
    elif [ -n "$commands" ] && [ -z "$command" ]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    elif ((count < ${#arguments[@]})); then
        _quendar_value "${arguments[count]}" "$cur"
    fi
    return 0
}

complete -F _quendar_complete quendar-db quendar-web
