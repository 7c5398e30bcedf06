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
name=program
source "$(dirname "$0")/program_lib.sh"

# No kavorin.ini: two reports and two pauses of a second, then the notice.
start_at_selection "$program"
expect "title bar" "I  KAVORIN" "$(cols 1 36 45)"
expect "limits without kavorin.ini" " 0/ 0 %" "$(cols 19 72 78)"

type_line 6
wait_for "the term prompt" screen_has "Enter term in whole numbers" || exit 1
type_line 30
wait_for "the prompt again" screen_has "Your Selection Please" || exit 1
type_line 7
wait_for "the rate prompt" screen_has "Enter rate in whole numbers" || exit 1
type_line 9
wait_for "the prompt after the rate" screen_has "Your Selection Please" || exit 1
rate_shown() { [[ $(cols 17 22 26) == " 9.00" ]]; }
wait_for "the rate shown" rate_shown
expect "term on row 16" "30" "$(cols 16 25 26)"
expect "rate on row 17" " 9.00" "$(cols 17 22 26)"
# Both limits are 0, so with no income the ratios stay 0 and are not over.
expect "mortgage ratio" " 0.00 %" "$(cols 16 72 78)"

type_line q
wait_for "the program to end" ended || exit 1
expect "exit status" 0 "$(cat "$work/status")"
expect "alternate screen off" 0 "$(tm display -p -t main '#{alternate_on}')"

finish
