#!/usr/bin/env bash
# End to end test of the worksheet kept when the program is made to end: the
# real program in tmux, figures typed in, then SIGHUP or SIGTERM to its
# process, or its window closed. The worksheet is then in kavorin.save.kvr
# (kavorin.save.1.kvr when that is taken), standard error says where, the
# exit status is the signal's, the terminal is back to normal, and a new
# start opens the file with the same figures. An empty worksheet leaves no
# file; a directory that cannot take the file makes the program say so and
# fail.
#
#
# Q's rescue with a signal in the middle of each of its steps still leaves
# one whole file, with the signal's status; and where KAVORIN_RESCUE_NOTE
# names a path, the rescue file's name is written there.
#
# usage: rescue_test.sh PATH-TO-kavorin PATH-TO-interrupted_steps.so
set -uo pipefail

program=${1:?usage: rescue_test.sh PATH-TO-kavorin PATH-TO-interrupted_steps.so}
interrupter=$(realpath "${2:?usage: rescue_test.sh PATH-TO-kavorin PATH-TO-interrupted_steps.so}")
name=rescue
source "$(dirname "$0")/program_lib.sh"

# Each directory holds a kavorin.ini, so that the start-up has no reports to show.
settings() { printf '0,0,0,0,""\r\n' >"$1/kavorin.ini"; }
settings "$work/desk"

# start [DIRECTORY]: the program at the selection prompt.
start() { start_at_selection -C "${1:-$work/desk}" "$program"; }

# enter TERM RATE NAME: items 6, 7 and 8 at the selection prompt.
enter() {
    type_line 6
    wait_for "the term prompt" screen_has "Enter term in whole numbers" || exit 1
    type_line "$1"
    wait_for "the prompt after the term" screen_has "Your Selection Please" || exit 1
    type_line 7
    wait_for "the rate prompt" screen_has "Enter rate in whole numbers" || exit 1
    type_line "$2"
    wait_for "the prompt after the rate" screen_has "Your Selection Please" || exit 1
    type_line 8
    wait_for "the name prompt" screen_has "Enter Client's Name" || exit 1
    type_line "$3"
    wait_for "the name shown" screen_has "Name(s): $3" || exit 1
    wait_for "the prompt after the name" screen_has "Your Selection Please" || exit 1
}

# figures_are WHAT TERM RATE NAME: the main screen shows them.
figures_are() {
    expect "$1: term" "$2" "$(cols 16 25 26)"
    expect "$1: rate" "$3" "$(cols 17 22 26)"
    expect "$1: name" "$4" "$(cols 18 15 $((14 + ${#4})))"
}

# ends_with WHAT STATUS: the program ended with STATUS and gave the terminal back.
ends_with() {
    wait_for "$1: the program to end" ended || exit 1
    expect "$1: exit status" "$2" "$(cat "$work/status")"
    expect "$1: alternate screen off" 0 "$(tm display -p -t main '#{alternate_on}')"
}

# open_saved NAME: a new start in $work/desk opens NAME through F, O.
open_saved() {
    tm kill-session -t main
    start
    type_line f
    wait_for "the file menu" screen_has "Open File" || exit 1
    type_line o
    wait_for "the name prompt" screen_has "Enter File Name" || exit 1
    type_line "$1"
    wait_for "the selection prompt after opening $1" screen_has "Your Selection Please" || exit 1
}

# saved_at CAUSE NAME [DIRECTORY]: what standard error says of a rescue.
saved_at() {
    printf 'kavorin: %s; the worksheet was saved as %s: to go on with it, start kavorin in that directory and open %s (F, then O)' \
        "$1" "${3:-$work/desk}/$2.kvr" "$2"
}

# SIGHUP: the terminal was closed. The note names the file.
start_at_selection -C "$work/desk" "$program" "KAVORIN_RESCUE_NOTE=$work/hangup.note"
enter 30 9 "SMITH, JOHN"
kill -s HUP "$(program_pid)"
ends_with "SIGHUP" 129
expect "SIGHUP: what standard error says" \
    "$(saved_at "the terminal was closed (SIGHUP)" kavorin.save)" "$(cat "$work/stderr")"
[[ -f $work/desk/kavorin.save.kvr ]] || fail "SIGHUP: no kavorin.save.kvr"
expect "SIGHUP: the note" "kavorin.save.kvr" "$(cat "$work/hangup.note")"
expect "SIGHUP: the note is one line" 17 "$(wc -c <"$work/hangup.note")"
open_saved kavorin.save
figures_are "kavorin.save opened again" "30" " 9.00" "SMITH, JOHN"
type_line q
ends_with "quit after opening kavorin.save" 0

# SIGTERM: kavorin.save.kvr is taken, so the next name is used.
tm kill-session -t main
start
enter 15 6.5 "JONES"
kill -s TERM "$(program_pid)"
ends_with "SIGTERM" 143
expect "SIGTERM: what standard error says" \
    "$(saved_at "told to end (SIGTERM)" kavorin.save.1)" "$(cat "$work/stderr")"
open_saved kavorin.save.1
figures_are "kavorin.save.1 opened again" "15" " 6.50" "JONES"
type_line q
ends_with "quit after opening kavorin.save.1" 0

# The window closed under the program: tmux hangs up its terminal.
tm kill-session -t main
start
enter 20 7 "BROWN"
tm kill-pane -t main
wait_for "the closed window: the program to end" ended || exit 1
expect "the closed window: exit status" 129 "$(cat "$work/status")"
expect "the closed window: what standard error says" \
    "$(saved_at "the terminal was closed (SIGHUP)" kavorin.save.2)" "$(cat "$work/stderr")"
open_saved kavorin.save.2
figures_are "kavorin.save.2 opened again" "20" " 7.00" "BROWN"
type_line q
ends_with "quit after opening kavorin.save.2" 0

# Nothing entered: nothing is written and nothing said, and no note.
mkdir "$work/empty"
settings "$work/empty"
tm kill-session -t main
start_at_selection -C "$work/empty" "$program" "KAVORIN_RESCUE_NOTE=$work/empty.note"
kill -s HUP "$(program_pid)"
ends_with "an empty worksheet" 129
expect "an empty worksheet: standard error" "" "$(cat "$work/stderr")"
expect "an empty worksheet: files written" "kavorin.ini" "$(ls -A "$work/empty")"
refute "an empty worksheet: no note" test -e "$work/empty.note"

# A directory made read-only while the program runs: the worksheet cannot be
# kept, and the program says so and fails.
mkdir "$work/locked"
settings "$work/locked"
tm kill-session -t main
start "$work/locked"
enter 30 9 "SMITH, JOHN"
chmod 555 "$work/locked"
kill -s TERM "$(program_pid)"
ends_with "a read-only directory" 1
expect "a read-only directory: what standard error says" \
    "kavorin: told to end (SIGTERM), and the worksheet could not be saved as $work/locked/kavorin.save.kvr (the directory is read-only): the figures entered since the last save are lost" \
    "$(cat "$work/stderr")"
expect "a read-only directory: files written" "kavorin.ini" "$(ls -A "$work/locked")"
chmod 755 "$work/locked"

# Q's rescue, with a signal sent in the middle of one of its steps (the
# stand-in interrupted_steps.so): the rescue goes on to one whole file, the
# message is Q's, the status the signal's. The first row, without a signal,
# makes the file the others must match; each note names the file.
reference=
while read -r step signal status; do
    what="Q, $signal in the step '$step'"
    dir=$work/quit-$step-$signal
    mkdir "$dir"
    settings "$dir"
    tm kill-session -t main
    start_at_selection -C "$dir" "$program" "LD_PRELOAD=$interrupter" "INTERRUPT_STEP=$step" \
        "INTERRUPT_SIGNAL=$(kill -l "$signal" 2>/dev/null || echo 0)" \
        "KAVORIN_RESCUE_NOTE=$dir.note"
    enter 30 9 "SMITH, JOHN"
    type_line q
    ends_with "$what" "$status"
    expect "$what: what standard error says" \
        "$(saved_at "ended with Q before the worksheet was saved" kavorin.save "$dir")" \
        "$(cat "$work/stderr")"
    expect "$what: the files" "kavorin.ini kavorin.save.kvr" \
        "$(cd "$dir" && ls -A | tr '\n' ' ' | sed 's/ $//')"
    expect "$what: the note" "kavorin.save.kvr" "$(cat "$dir.note" 2>&1)"
    if [[ -z $reference ]]; then
        reference=$dir/kavorin.save.kvr
        expect "$what: five lines" 5 "$(wc -l <"$reference")"
        expect "$what: the name kept" '"SMITH, JOHN"' "$(sed -n 5p "$reference" | cut -d, -f1-2)"
    else
        affirm "$what: the file is whole" cmp -s "$reference" "$dir/kavorin.save.kvr"
    fi
done <<'EOF'
none - 0
temporary HUP 129
temporary TERM 143
write HUP 129
write TERM 143
fsync HUP 129
fsync TERM 143
link HUP 129
link TERM 143
EOF

finish
