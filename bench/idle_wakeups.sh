#!/usr/bin/env bash
# How often the real program wakes up while it waits for a key and nothing
# happens: context switches over two seconds at the notice screen and at the
# selection prompt (a program that sleeps until a key comes shows 0).
#
# usage: idle_wakeups.sh PATH-TO-kavorin
set -uo pipefail
program=$(realpath "${1:?usage: idle_wakeups.sh PATH-TO-kavorin}")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-idle.XXXXXX")
export TMUX_TMPDIR=$work
unset TMUX
tm() { tmux -L idle-$$ -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

screen_has() { tm capture-pane -p -N -t main 2>/dev/null | grep -qF -- "$1"; }
wait_for() {
    local deadline=$((SECONDS + 15))
    until "$@"; do ((SECONDS < deadline)) || { echo "timed out: $*"; exit 1; }; sleep 0.02; done
}
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"; }
# idle WHERE: the wake-ups over two seconds of waiting.
idle() {
    sleep 0.3
    local a b
    a=$(switches)
    sleep 2
    b=$(switches)
    echo "idle wake-ups: $1 $((b - a)) in 2 s"
}

mkdir "$work/desk"
printf '0,0,28,36,""\r\n' >"$work/desk/kavorin.ini"
tm start-server \; set -s exit-empty off \; set -g status off \; set -g escape-time 0
tm new-session -d -s main -x 80 -y 25 -c "$work/desk" -e LANG=C.UTF-8 "exec $(printf %q "$program")"
pid=$(tm display -p -t main '#{pane_pid}')
wait_for screen_has "Press ENTER to continue"
idle "at the notice screen"
tm send-keys -t main Enter
wait_for screen_has "Main Screen"
tm send-keys -t main Escape
wait_for screen_has "Your Selection Please"
idle "at the selection prompt"
