# The ground of every end-to-end test in tmux: a private tmux server in a
# temporary directory, checks that count and report, waiting by polling.
# Source it after setting `name` (used for the socket, the directory and the
# last report).
# A test may define show_screen (what to print when a wait times out) and
# cleanup_more (run at exit, before the server's directory is removed).
# shellcheck shell=bash

command -v tmux >/dev/null || { echo "tmux is not installed; skipped"; exit 77; }

export LC_ALL=C.UTF-8  # slicing UTF-8 text by characters
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-$name.XXXXXX")
export TMUX_TMPDIR=$work  # a server of our own, whatever else runs
unset TMUX
test_name=$name
socket=kavorin-$name-$$
tm() { tmux -L "$socket" -f /dev/null "$@"; }
e2e_cleanup() {
    tm kill-server 2>/dev/null
    if declare -F cleanup_more >/dev/null; then cleanup_more; fi
    rm -rf "$work"
}
trap e2e_cleanup EXIT

failures=0 checks=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL
expect() {
    checks=$((checks + 1))
    [[ $2 == "$3" ]] && return 0
    fail "$1: expected '$2', got '$3'"
    return 1
}
# affirm WHAT COMMAND... and refute WHAT COMMAND...: COMMAND succeeds, fails.
affirm() {
    local what=$1
    shift
    checks=$((checks + 1))
    "$@" || fail "$what"
}
refute() {
    local what=$1
    shift
    checks=$((checks + 1))
    ! "$@" || fail "$what"
}
# wait_for WHAT COMMAND...: polls COMMAND until it succeeds, for up to 15 s.
wait_for() {
    local what=$1 deadline=$((SECONDS + 15))
    shift
    until "$@"; do
        if ((SECONDS >= deadline)); then
            fail "timed out waiting for $what"
            if declare -F show_screen >/dev/null; then show_screen >&2; fi
            return 1
        fi
        sleep 0.02
    done
}

# start_server [TMUX COMMAND...]: the server, with each tmux command after
# the usual settings (no status line, Esc at once); the panes get the
# environment as it is at this call.
start_server() {
    local commands=() command
    for command in "$@"; do commands+=(\; $command); done
    tm start-server \; set -s exit-empty off \; set -g status off \; set -g escape-time 0 \
        "${commands[@]}" || exit 1
}

finish() {
    if ((failures)); then
        echo "$test_name end to end: $failures of $checks checks failed" >&2
        exit 1
    fi
    echo "$test_name end to end: all $checks checks passed"
}
