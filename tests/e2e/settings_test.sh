#!/usr/bin/env bash
# End to end test of the settings: the real program in tmux with limits of
# 99 % in kavorin.ini and an income of 4000 (both ratios 100 %, over the
# limits: blinking). The set-up screen raises both limits to 150 %: the ratios
# stop blinking. After Q and a new start the limits are still 150 %, and
# kavorin.ini holds them.
#
# usage: settings_test.sh PATH-TO-kavorin
set -uo pipefail

program=${1:?usage: settings_test.sh PATH-TO-kavorin}
name=settings
source "$(dirname "$0")/program_lib.sh"

# True when the text at row ROW from column COL is drawn blinking (SGR 5).
blinking_at() {
    local line
    line=$(tm capture-pane -p -e -N -t main | sed -n "$1p")
    # The SGR sequence in force where the figure starts: the last one before it.
    local before=${line%%"$3"*}
    local sgr=${before##*$'\e['}
    [[ ";${sgr%%m*};" == *";5;"* ]]
}

printf '0,0,99,99,""\r\n' >"$work/desk/kavorin.ini"
start_at_selection "$program"
expect "limits read at start-up" "99/99 %" "$(cols 19 72 78)"

# Item 3: the space bar at the salary line, 4000, then Enter past the other three.
type_line 3
wait_for "the income review" screen_has "Press SPACEBAR to Change" || exit 1
key Space
sleep 0.1
type_line 4000
for _ in 1 2 3; do sleep 0.1; key Enter; done
wait_for "the closing prompt" screen_has "Press ENTER to contiune" || exit 1
key Enter
wait_for "the ratios" screen_has "%100.00 %" || exit 1
wait_for "the prompt" screen_has "Your Selection Please" || exit 1
blinking_at 16 72 "%100.00" || fail "the mortgage ratio of 100 % blinks over a limit of 99 %"
blinking_at 17 72 "%100.00" || fail "the total ratio of 100 % blinks over a limit of 99 %"

# The set-up screen: skip the monitor and printer, 150 for both limits.
type_line o
wait_for "the set-up screen" screen_has "SET-UP OPTIONS" || exit 1
key Enter; sleep 0.1; key Enter; sleep 0.1
key Space; sleep 0.1; type_line 150; sleep 0.1
key Space; sleep 0.1; type_line 150; sleep 0.1
wait_for "the closing prompt" screen_has "Press ENTER to Continue" || exit 1
key Enter
wait_for "the main screen again" screen_has "Your Selection Please" || exit 1
wait_for "the new limits" screen_has "Qualifying Ratio:   %150/%150" || exit 1
blinking_at 16 72 "%100.00" && fail "the mortgage ratio no longer blinks under 150 %"
blinking_at 17 72 "%100.00" && fail "the total ratio no longer blinks under 150 %"
expect "kavorin.ini after the set-up screen" '0,0,150,150,""' "$(tr -d '\r' <"$work/desk/kavorin.ini")"

type_line q
wait_for "the program to end" ended || exit 1
expect "exit status" 0 "$(cat "$work/status")"
tm kill-session -t main

start_at_selection "$program"
wait_for "the limits after a new start" screen_has "Qualifying Ratio:   %150/%150" || exit 1
type_line q
wait_for "the program to end again" ended || exit 1

finish
