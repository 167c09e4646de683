#!/usr/bin/env bash
# Whole runs of the shipped program against /bin/true, a static program that
# only writes the same line, and the same program linked dynamically:
# instructions through callgrind, then wall time through hyperfine.
#
#   bench/whole_run.sh [BUILD_DIR]          print both tables
#   bench/whole_run.sh --check [BUILD_DIR]  instructions only; fail when the
#                                           shipped program costs more than
#                                           4 times the floor
set -euo pipefail

check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
build=${1:-build/release}
shipped=$build/palindrome
floor=$build/bench/write_floor
dynamic=$build/bench/palindrome_dynamic
for program in "$shipped" "$floor" "$dynamic"; do
    [ -x "$program" ] || { echo "whole_run.sh: $program not built" >&2; exit 2; }
done

# Instructions in one run of a program, from callgrind's own output file, so
# that no option given through VALGRIND_OPTS (-q, say) can hide the count. A
# run that fails or counts nothing ends the script.
counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
instructions() {
    if ! valgrind --tool=callgrind --callgrind-out-file="$counts" "$1" >/dev/null 2>&1; then
        echo "whole_run.sh: $1 failed under callgrind" >&2
        exit 2
    fi
    local count
    count=$(sed -n 's/^summary: \([0-9][0-9]*\)$/\1/p' "$counts")
    if [ -z "$count" ]; then
        echo "whole_run.sh: callgrind counted no instructions for $1" >&2
        exit 2
    fi
    echo "$count"
}

floor_count=$(instructions "$floor")
shipped_count=$(instructions "$shipped")
if $check; then
    echo "palindrome: $shipped_count instructions, floor: $floor_count"
    if [ "$shipped_count" -gt $((4 * floor_count)) ]; then
        echo "whole_run.sh: a run costs more than 4 times the floor" >&2
        exit 1
    fi
    exit 0
fi

echo "| program | instructions | times the floor |"
echo "|---|---:|---:|"
for program in "$floor" /bin/true "$shipped" "$dynamic"; do
    count=$(instructions "$program")
    echo "| \`${program#"$build"/}\` | $count | $(awk -v c="$count" -v f="$floor_count" 'BEGIN { printf "%.2f", c / f }') |"
done
echo

if command -v hyperfine >/dev/null; then
    table=$(mktemp)
    trap 'rm -f "$counts" "$table"' EXIT
    hyperfine --shell=none --warmup 100 --runs 3000 --style none --export-markdown "$table" \
        /bin/true "$floor" "$shipped" "$dynamic" >/dev/null
    cat "$table"
else
    echo "(hyperfine is not installed: no wall times)"
fi
