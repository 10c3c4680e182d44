#!/usr/bin/env bash
# The bash completion of quendar-db and quendar-web, sourced as bash-completion
# sources it and run on typed command lines against the built programs: each
# case is the words typed (the last one being completed) and the replies
# wanted, in any order.
# Usage: completion_test.sh COMPLETION QUENDAR_DB [QUENDAR_WEB]
set -u
completion=$1 db=$2 web=${3:-}
# shellcheck source=/dev/null
source "$completion"

place=$(mktemp -d) || exit 1
trap 'rm -rf "$place"' EXIT
mkdir "$place/src" "$place/stage"
touch "$place/sample.txt"

failures=0
# expect "WANTED REPLIES" WORD...: completes the last word.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quendar_complete
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    wanted=$(printf '%s\n' $wanted | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: ${*:2} -> [$got], wanted [$wanted]"
        failures=$((failures + 1))
    fi
}

# The commands, and every option of each command's own --help.
expect "build check count dump generate search show" "$db" ""
expect "search show" "$db" s
expect "--help --version" "$db" --
expect "--csv --exit-status --facets --help --json --text" "$db" search --
expect "--json" "$db" show DIR --j
expect "--findings --help --seed" "$db" generate --
# Arguments by their placeholders: folders for SRC, DEST, DIR and OUT, any
# file for FILE, nothing for terms and identifiers.
expect "$place/src $place/stage" "$db" build "$place/s"
expect "$place/src $place/stage" "$db" build "$place/src" "$place/s"
expect "" "$db" build "$place/src" "$place/stage" "$place/s"
expect "$place/sample.txt $place/src $place/stage" "$db" count "$place/src" "$place/s"
expect "$place/src $place/stage" "$db" generate "$place/s"
expect "" "$db" search "$place/src" "$place/s"
# An option's value is no argument; after "--" nothing is an option.
expect "$place/src $place/stage" "$db" search --text reading "$place/s"
expect "" "$db" generate --seed ""
expect "" "$db" search -- -
expect "$place/src $place/stage" "$db" search -- "$place/s"

if [ -n "$web" ]; then
    # Every option of quendar-web --help is offered.
    all=$("$web" --help | sed -n 's/^ \{1,\}\(-h,\)\{0,1\}\(--[a-z][a-z0-9-]*\).*/\2/p' | tr '\n' ' ')
    expect "$all" "$web" --
    expect "--max-connections --max-connections-per-client --max-copy-bytes --max-proxy-connections --max-sessions --max-sessions-per-client --max-starts-per-minute --max-work-bytes" \
        "$web" --max
    # An option's name may hold a digit.
    expect "--ipv6-client-prefix" "$web" --ipv
    expect "$place/src $place/stage" "$web" --database "$place/s"
    expect "$place/src $place/stage" "$web" --database = "$place/s"
    expect "$place/sample.txt $place/src $place/stage" "$web" --config "$place/s"
    expect "root" "$web" --user roo
    expect "" "$web" --listen 127
    expect "$place/src $place/stage" "$web" --listen 127.0.0.1:8080 --work "$place/s"
fi

# A program that cannot be run gives no completion, and no error.
expect "" "$place/no-such-program" ""

[ "$failures" = 0 ] || exit 1
echo "all completions as wanted"
