#!/usr/bin/env bash
# Whole runs of the shipped program against /bin/true, a static program that
# only writes the same line, and the same program linked dynamically:
# instructions through callgrind, then wall time through hyperfine.
#
#   bench/whole_run.sh [BUILD_DIR]          print both tables
#   bench/whole_run.sh --check [BUILD_DIR]  instructions only; fail when the
#                                           shipped program adds more to the
#                                           floor than the start-up goal,
#                                           $limit below
#
# The C library's start-up costs some 450 instructions for each variable in
# the environment, in every program alike, so each is counted in an empty
# environment: the counts are the programs', not their caller's. Either
# way, a floor that costs more than an empty environment lets it ends the
# script: no figure of such a run compares with those on record.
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
valgrind=$(command -v valgrind) || { echo "whole_run.sh: valgrind not found" >&2; exit 2; }
counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
instructions() {
    if ! env -i "$valgrind" --tool=callgrind --callgrind-out-file="$counts" "$1" >/dev/null 2>&1; then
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

# The floor in an empty environment, with Debian 12's C library: 17,221 to
# 17,238 instructions on the cores measured. A variable in its environment
# takes it past this, as does a C library whose start-up changed, under
# which the figures on record must be made again.
floor_most=17600
floor_count=$(instructions "$floor")
if [ "$floor_count" -gt "$floor_most" ]; then
    echo "whole_run.sh: the floor took $floor_count instructions, more than the $floor_most it takes in an" \
        "empty environment: the programs ran in a non-empty one, or under another C library" >&2
    exit 1
fi
shipped_count=$(instructions "$shipped")
# What the program's own start-up, work and exit may cost beyond the
# floor's: the goal for the shipped program, which takes some 76,000 (1.8
# million linked dynamically), so that a real regression crosses it.
limit=80000
added=$((shipped_count - floor_count))
if $check; then
    echo "palindrome: $shipped_count instructions, floor: $floor_count of at most $floor_most," \
        "added: $added of at most $limit" \
        "($(awk -v c="$shipped_count" -v f="$floor_count" 'BEGIN { printf "%.2f", c / f }') times the floor)"
    if [ "$added" -gt "$limit" ]; then
        echo "whole_run.sh: a run adds more than $limit instructions to the floor" >&2
        exit 1
    fi
    exit 0
fi

echo "Instructions in one run, counted by callgrind in an empty environment:"
echo
echo "| program | instructions | added to the floor | times the floor |"
echo "|---|---:|---:|---:|"
for program in "$floor" /bin/true "$shipped" "$dynamic"; do
    count=$(instructions "$program")
    echo "| \`${program#"$build"/}\` | $count | $((count - floor_count)) |" \
        "$(awk -v c="$count" -v f="$floor_count" 'BEGIN { printf "%.2f", c / f }') |"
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
