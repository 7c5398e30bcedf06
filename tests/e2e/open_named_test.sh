#!/usr/bin/env bash
# End to end test of `kavorin NAME` in a private tmux server at 80x25: the
# worksheet named on the command line is open on the main worksheet screen
# right after the notice, with no start-up choice; NO_COLOR starts the same
# screen in the monochrome scheme and leaves kavorin.ini as it was.
#
# usage: open_named_test.sh PATH-TO-kavorin
set -uo pipefail
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures

program=$(realpath "${1:?usage: open_named_test.sh PATH-TO-kavorin}")
name=open-named
source "$(dirname "$0")/program_lib.sh"

cd "$work/desk" || exit 1
printf '0,0,60,36,""\r\n' >kavorin.ini
cp "$fixtures/Smith.kvr" .

# start_with ENVIRONMENT...: kavorin smith in the pane, through a small script
# (start_program runs one path).
start_with() {
    printf '#!/bin/sh\nexec env %s %q smith\n' "$*" "$program" >"$work/start.sh"
    chmod +x "$work/start.sh"
    tm kill-session -t main 2>/dev/null
    start_program "$work/start.sh"
}
# The SGR codes of the pane, one a line.
colour_codes() { tm capture-pane -p -e -t main | grep -o $'\e\\[[0-9;]*m'; }

start_with
wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
key Enter
wait_for "the selection prompt" screen_has "Your Selection Please" || exit 1
screen_has "Main Screen" && fail "the start-up choice was shown"
expect "the name from the file" "Anna Müller" "$(cols 18 15 25)"
expect "the address" "12 Elm Street" "$(cols 19 15 27)"
expect "funds for the down payment" "   20000.00" "$(cols 10 25 35)"
expect "loan amount, worked out" "  273420.09" "$(cols 12 25 35)"
expect "total ratio" "68.75 %" "$(cols 17 72 78)"
expect "the limits of kavorin.ini" "60/36 %" "$(cols 19 72 78)"
expect "the alert message" "Ratio to High Adjust ◄10►" "$(cols 21 28 52)"
colour_codes | grep -qx $'\e\\[44m' || fail "the colour scheme draws on blue"
type_line q
wait_for "the program to end" ended || exit 1
expect "exit status" 0 "$(cat "$work/status")"

# NO_COLOR: light grey on black and black on light grey only.
start_with NO_COLOR=1
wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
key Enter
wait_for "the selection prompt with NO_COLOR" screen_has "Your Selection Please" || exit 1
expect "NO_COLOR: the same worksheet" "Anna Müller" "$(cols 18 15 25)"
codes=$(colour_codes | sort -u | tr '\n' ' ')
for code in 41 44 93; do
    grep -q "\[$code" <<<"$codes" && fail "NO_COLOR still sends colour $code: $codes"
done
grep -q '\[47m' <<<"$codes" || fail "NO_COLOR: the bars are black on light grey: $codes"
type_line q
wait_for "the program to end" ended || exit 1
expect "NO_COLOR: exit status" 0 "$(cat "$work/status")"
cmp -s kavorin.ini <(printf '0,0,60,36,""\r\n') || fail "NO_COLOR changed kavorin.ini"

finish
