# The steps of a run such as .ci/run, sourced by it before anything else:
#
#   step HEADING COMMAND...   adds a step to the run, in the order given
#   run_steps                 the script's last statement: runs them all
#
# Each step's command runs in a bash process of its own under
# `set -euo pipefail`: it sources the script, with PALINDROME_CI_CALL set so
# that run_steps there does nothing, then runs the command as a plain
# statement, the variable unset again for what the command starts. So the
# command's first failure stops it, wherever the step was called from:
# inside an `if` or beside `||`, bash ignores set -e in a function or
# subshell, but never in a process started anew. Its output goes to a log
# of its own; the console shows each step's heading and the closing lines
# of its log, the test summaries among them, and for a step that fails the
# end of its log and where the whole log is. The logs are removed when the
# run passes. A failing step ends the run with its status.
#
# The script may define undo_changes, which run_steps calls on every way out,
# with undo_part HEADING COMMAND... for each part; a part that fails is
# reported, and fails the run, but the other parts are still done.

ci_script=$(realpath -- "$0")
step_headings=() step_commands=()
step() { # step HEADING COMMAND...
    step_headings+=("$1")
    step_commands+=("$(printf '%q ' "${@:2}")")
}

logs="" status=0 running="" running_log=""
# logged LOG-NAME HEADING COMMAND...: sets status to the command's.
logged() {
    local log=$logs/$1.log heading=$2 start=$SECONDS
    shift 2
    echo "==> $heading"
    running=$heading running_log=$log
    status=0
    PALINDROME_CI_CALL=1 bash -euo pipefail -c 'source "$0"; unset PALINDROME_CI_CALL; "$@"' "$ci_script" "$@" \
        </dev/null >"$log" 2>&1 ||
        status=$?
    running=""
    if [ "$status" = 0 ]; then
        closing_lines "$log"
        echo "==> $heading: passed in $((SECONDS - start)) s"
    else
        log_end "$heading" "failed (status $status)" "$log"
    fi
}
log_end() { # log_end HEADING WHAT LOG
    {
        echo "==> $1: $2; the last 150 lines of its log:"
        tail -n 150 "$3"
        echo "==> $1: $2; its whole log is $3"
    } >&2
}
# The last two lines of a log, every ctest summary in it, and every line
# a step wrote as "==> skipped: TEST: REASON": CI reads those to know the
# tests ran, and why any was skipped.
closing_lines() {
    awk 'NF { line[++n] = $0 }
         END { for (i = 1; i <= n; i++)
                   if (i > n - 2 || line[i] ~ /[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ ||
                       line[i] ~ /^==> skipped: /) print line[i] }' "$1"
}
slug() { printf '%s' "$1" | tr -cs 'A-Za-z0-9' '-'; }

undone=true
undo_part() { # undo_part HEADING COMMAND...
    logged "undo-$(slug "$1")" "undo: $1" "${@:2}"
    if [ "$status" != 0 ]; then undone=false; fi
}

steps_exit() {
    local rc=$?
    set +e
    # A step a signal stopped before it could report.
    if [ -n "$running" ]; then
        log_end "$running" "stopped (status $rc)" "$running_log"
    fi
    # A signal now stops the part being undone, which is then reported, and
    # the others are still done.
    trap 'echo "${ci_script#"$PWD"/}: interrupted while undoing" >&2' INT TERM HUP
    if declare -F undo_changes >/dev/null; then
        undo_changes
    fi
    local took="$((SECONDS / 60)) min $((SECONDS % 60)) s"
    if [ "$rc" = 0 ] && $undone; then
        rm -rf "$logs"
        echo "==> all ${#step_headings[@]} steps passed in $took"
    else
        [ "$rc" != 0 ] || rc=1
        echo "==> ${ci_script#"$PWD"/} failed (status $rc) after $took; the logs are in $logs" >&2
    fi
    exit "$rc"
}

run_steps() {
    [ -z "${PALINDROME_CI_CALL:-}" ] || return 0
    logs=$(mktemp -d -t palindrome-ci-logs.XXXXXX)
    trap steps_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    local total=${#step_headings[@]} i heading
    [ "$total" -gt 0 ] || { echo "${ci_script#"$PWD"/}: no step to run" >&2; exit 1; }
    for i in "${!step_headings[@]}"; do
        heading=${step_headings[$i]}
        eval "logged $(printf '%02d' $((i + 1)))-$(slug "$heading") $(printf '%q' "[$((i + 1))/$total] $heading") ${step_commands[$i]}"
        if [ "$status" != 0 ]; then exit "$status"; fi
    done
}
