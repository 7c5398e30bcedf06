# Shared by the end-to-end tests of the real program: reading the pane of
# session "main", typing, starting the program. Source it after setting
# `name` (used for the socket and the temporary directory).
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

screen_text() { tm capture-pane -p -N -t main; }
screen_has() { screen_text | grep -qF -- "$1"; }
# cols ROW FROM TO: the characters of a pane row between two columns (1-based)
cols() {
    local line
    line=$(screen_text | sed -n "$1p")
    printf '%s' "${line:$(($2 - 1)):$(($3 - $2 + 1))}"
}
show_screen() { screen_text; }
type_line() { tm send-keys -t main -l "$1" && tm send-keys -t main Enter; }
key() { tm send-keys -t main "$@"; }
ended() { [[ -s $work/status ]]; }

mkdir "$work/desk"
start_server "set -g remain-on-exit on"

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

# start_at_selection [-C DIRECTORY] PATH [NAME=VALUE...]: start_program, then
# through the notice and the start-up choice to the selection prompt.
start_at_selection() {
    start_program "$@"
    wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
    key Enter
    wait_for "the start-up choice" screen_has "Main Screen" || exit 1
    key Escape
    wait_for "the selection prompt" screen_has "Your Selection Please" || exit 1
}
