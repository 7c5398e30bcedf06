#!/usr/bin/env bash
# How many bytes the real program sends to the terminal: (a) for its first
# frame (the notice screen, from the start), (b) for the first full main
# worksheet screen, (c) for one key typed at the selection prompt, (d) for the
# update after one changed rate, set beside the number of cells that changed. Runs build/kavorin in a private
# tmux server and records its output with pipe-pane.
#
# usage: terminal_bytes.sh PATH-TO-kavorin
set -uo pipefail
program=$(realpath "${1:?usage: terminal_bytes.sh PATH-TO-kavorin}")
name=bytes
source "$(dirname "$0")/bench_lib.sh"

size() { stat -c %s "$work/out"; }
settled() {  # no new bytes for 0.3 s
    local a b
    a=$(size); sleep 0.3; b=$(size)
    [[ $a == "$b" ]]
}
snapshot() { tm capture-pane -p -e -N -t main >"$work/$1"; }

mkfifo "$work/go"
tm new-session -d -s main -x 80 -y 25 -c "$work/desk" -e LANG=C.UTF-8 \
    "$(printf 'read g <%q; exec %q' "$work/go" "$program")"
tm pipe-pane -O -t main "cat >$work/out"
echo go >"$work/go"
wait_for screen_has "Press ENTER to continue"
wait_for settled
first=$(size)
tm send-keys -t main Enter
wait_for screen_has "Main Screen"
wait_for settled
before=$(size)
tm send-keys -t main Escape
wait_for screen_has "Your Selection Please"
wait_for settled
full=$(($(size) - before))

# One key at the selection prompt: its echo and the cursor after it.
start=$(size)
tm send-keys -t main -l x
wait_for settled
key=$(($(size) - start))
tm send-keys -t main BSpace
wait_for settled

# The rate typed in place: item 7, then 8 (the result block changes too).
tm send-keys -t main -l 7 && tm send-keys -t main Enter
wait_for screen_has "Enter rate"
wait_for settled
snapshot before.txt
start=$(size)
tm send-keys -t main -l 8 && tm send-keys -t main Enter
wait_for screen_has "Your Selection Please"
wait_for settled
update=$(($(size) - start))
snapshot after.txt

# Changed cells: compare the two screens character by character (colours
# aside), row by row.
changed=$(python3 - "$work/before.txt" "$work/after.txt" <<'PY' 2>/dev/null || echo "?"
import re, sys
strip = lambda s: re.sub(r'\x1b\[[0-9;]*m', '', s)
a = [strip(l).ljust(80) for l in open(sys.argv[1], encoding='utf-8').read().split('\n')[:25]]
b = [strip(l).ljust(80) for l in open(sys.argv[2], encoding='utf-8').read().split('\n')[:25]]
print(sum(1 for x, y in zip(a, b) for i in range(80) if x[i] != y[i]))
PY
)
echo "terminal bytes: first frame $first bytes; one key at the prompt $key bytes"
echo "terminal bytes: first full main screen $full bytes; update after one changed rate $update bytes; cells changed in that update $changed"
