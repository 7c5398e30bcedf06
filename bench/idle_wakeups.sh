#!/usr/bin/env bash
# How often the real program wakes up while it waits for a key and nothing
# happens: context switches over two seconds at the notice screen and at the
# selection prompt (a program that sleeps until a key comes shows 0).
#
# usage: idle_wakeups.sh PATH-TO-kavorin
set -uo pipefail
program=$(realpath "${1:?usage: idle_wakeups.sh PATH-TO-kavorin}")
name=idle
source "$(dirname "$0")/bench_lib.sh"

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

tm new-session -d -s main -x 80 -y 25 -c "$work/desk" -e LANG=C.UTF-8 "exec $(printf %q "$program")"
pid=$(tm display -p -t main '#{pane_pid}')
wait_for screen_has "Press ENTER to continue"
idle "at the notice screen"
tm send-keys -t main Enter
wait_for screen_has "Main Screen"
tm send-keys -t main Escape
wait_for screen_has "Your Selection Please"
idle "at the selection prompt"
