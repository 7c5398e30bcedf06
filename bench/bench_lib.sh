# Shared by the benchmarks that run the real program in tmux: a private tmux
# server in a temporary directory, a desk directory with a kavorin.ini (so the
# start-up has no reports to show), reading the pane, waiting. Source it after
# setting `name` (used for the socket and the directory).
# shellcheck shell=bash

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-$name.XXXXXX")
export TMUX_TMPDIR=$work
unset TMUX
tm() { tmux -L "$name-$$" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

screen_has() { tm capture-pane -p -N -t main 2>/dev/null | grep -qF -- "$1"; }
# wait_for COMMAND...: polls COMMAND until it succeeds; after 15 s the
# benchmark stops.
wait_for() {
    local deadline=$((SECONDS + 15))
    until "$@"; do ((SECONDS < deadline)) || { echo "timed out: $*"; exit 1; }; sleep 0.02; done
}

mkdir "$work/desk"
printf '0,0,28,36,""\r\n' >"$work/desk/kavorin.ini"
tm start-server \; set -s exit-empty off \; set -g status off \; set -g escape-time 0 \
    \; set -g remain-on-exit on
