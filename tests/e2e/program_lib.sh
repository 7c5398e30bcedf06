# Shared by the end-to-end tests of the real program: a private tmux server,
# reading the pane, waiting by polling, typing. Source it after setting
# `name` (used for the socket and the temporary directory).
# shellcheck shell=bash

command -v tmux >/dev/null || { echo "tmux is not installed; skipped"; exit 77; }

export LC_ALL=C.UTF-8  # slicing the pane's UTF-8 text by characters
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-$name.XXXXXX")
export TMUX_TMPDIR=$work
unset TMUX
socket=kavorin-$name-$$
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { [[ $2 == "$3" ]] || fail "$1: expected '$2', got '$3'"; }
screen_text() { tm capture-pane -p -N -t main; }
screen_has() { screen_text | grep -qF -- "$1"; }
# cols ROW FROM TO: the characters of a pane row between two columns (1-based)
cols() {
    local line
    line=$(screen_text | sed -n "$1p")
    printf '%s' "${line:$(($2 - 1)):$(($3 - $2 + 1))}"
}
# wait_for WHAT COMMAND...: polls COMMAND until it succeeds, for up to 15 s.
wait_for() {
    local what=$1 deadline=$((SECONDS + 15))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || { fail "timed out waiting for $what"; screen_text >&2; return 1; }
        sleep 0.02
    done
}
type_line() { tm send-keys -t main -l "$1" && tm send-keys -t main Enter; }
key() { tm send-keys -t main "$@"; }
ended() { [[ -s $work/status ]]; }

mkdir "$work/desk"
tm start-server \; set -s exit-empty off \; set -g status off \; set -g escape-time 0 \
    \; set -g remain-on-exit on || exit 1

# start_program [-C DIRECTORY] PATH [NAME=VALUE...]: the program in session
# "main", in DIRECTORY (default $work/desk), with those variables in its
# environment; its process id goes to $work/pid, what it writes to standard
# error to $work/stderr, its exit status to $work/status (also when the pane
# is killed: the shell outlives the hang-up, which the program still gets as
# it would).
cat >"$work/run.sh" <<'EOF'
work=$1
shift
trap : HUP
sh -c 'echo $$ >"$1/pid"; shift; exec "$@"' sh "$work" "$@" 2>"$work/stderr"
echo $? >"$work/status"
EOF
start_program() {
    local directory=$work/desk variables=() assignment program
    if [ "$1" = -C ]; then
        directory=$2
        shift 2
    fi
    program=$1
    shift
    for assignment in "$@"; do variables+=(-e "$assignment"); done
    rm -f "$work/status" "$work/pid" "$work/stderr"
    tm new-session -d -s main -x 80 -y 25 -c "$directory" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
        "${variables[@]}" "$(printf 'sh %q %q %q' "$work/run.sh" "$work" "$program")" || exit 1
}
program_pid() { cat "$work/pid"; }

finish() {
    if ((failures)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$name end to end: all checks passed"
}
