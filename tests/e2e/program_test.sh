#!/usr/bin/env bash
# End to end test of the real program: build/kavorin in a private tmux server
# at 80x25, in an empty directory (no kavorin.ini). Through the notice and the
# start-up choice to the main worksheet screen, a term and a rate typed in,
# the figures read back, then Q: the program ends with status 0 and the
# terminal is back to normal.
#
# usage: program_test.sh PATH-TO-kavorin
set -uo pipefail

program=${1:?usage: program_test.sh PATH-TO-kavorin}
command -v tmux >/dev/null || { echo "tmux is not installed; skipped"; exit 77; }

export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-program.XXXXXX")
export TMUX_TMPDIR=$work
unset TMUX
socket=kavorin-program-$$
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
wait_for() {
    local what=$1 deadline=$((SECONDS + 15))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || { fail "timed out waiting for $what"; screen_text >&2; return 1; }
        sleep 0.02
    done
}
ended() { [[ -s $work/status ]]; }

mkdir "$work/desk"
tm start-server \; set -s exit-empty off \; set -g status off \; set -g escape-time 0 \
    \; set -g remain-on-exit on || exit 1
tm new-session -d -s main -x 80 -y 25 -c "$work/desk" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
    "$(printf '%q; echo $? >%q' "$program" "$work/status")" || exit 1

# No kavorin.ini: two reports and two pauses of a second, then the notice.
wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
tm send-keys -t main Enter
wait_for "the start-up choice" screen_has "Main Screen" || exit 1
tm send-keys -t main Escape
wait_for "the selection prompt" screen_has "Your Selection Please" || exit 1
expect "title bar" "I  KAVORIN" "$(cols 1 36 45)"
expect "limits without kavorin.ini" " 0/ 0 %" "$(cols 19 72 78)"

tm send-keys -t main -l 6 && tm send-keys -t main Enter
wait_for "the term prompt" screen_has "Enter term in whole numbers" || exit 1
tm send-keys -t main -l 30 && tm send-keys -t main Enter
wait_for "the prompt again" screen_has "Your Selection Please" || exit 1
tm send-keys -t main -l 7 && tm send-keys -t main Enter
wait_for "the rate prompt" screen_has "Enter rate in whole numbers" || exit 1
tm send-keys -t main -l 9 && tm send-keys -t main Enter
wait_for "the prompt after the rate" screen_has "Your Selection Please" || exit 1
rate_shown() { [[ $(cols 17 22 26) == " 9.00" ]]; }
wait_for "the rate shown" rate_shown
expect "term on row 16" "30" "$(cols 16 25 26)"
expect "rate on row 17" " 9.00" "$(cols 17 22 26)"
# Both limits are 0, so with no income the ratios stay 0 and are not over.
expect "mortgage ratio" " 0.00 %" "$(cols 16 72 78)"

tm send-keys -t main -l q && tm send-keys -t main Enter
wait_for "the program to end" ended || exit 1
expect "exit status" 0 "$(cat "$work/status")"
expect "alternate screen off" 0 "$(tm display -p -t main '#{alternate_on}')"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "program end to end: all checks passed"
