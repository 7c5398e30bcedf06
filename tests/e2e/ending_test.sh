#!/usr/bin/env bash
# End to end test of the ways the real program ends without losing a
# worksheet, in a private tmux server at 80x25: two programs in one
# directory ended by one kill -TERM make two files, each named in its own
# message and in its own note (KAVORIN_RESCUE_NOTE); a link planted at kavorin.save.kvr is left alone; SIGHUP and
# SIGTERM at once are served as the first; a request to end inside a stalled
# print, the open of a 1 GB file or the SAVING FILE wait still keeps the
# figures, with no temporary file left; Q keeps a worksheet that was changed
# and writes nothing after a save; MÜLLER opens müller.kvr.
#
# usage: ending_test.sh PATH-TO-kavorin PATH-TO-stalled_printer
set -uo pipefail

program=$(realpath "${1:?usage: ending_test.sh PATH-TO-kavorin PATH-TO-stalled_printer}")
stalled_printer=$(realpath "${2:?usage: ending_test.sh PATH-TO-kavorin PATH-TO-stalled_printer}")
name=ending
source "$(dirname "$0")/program_lib.sh"

printer_pid=
cleanup_more() { [[ -n $printer_pid ]] && kill "$printer_pid" 2>/dev/null; }

# Each directory holds a kavorin.ini, so that the start-up has no reports to show.
settings() { printf '0,0,0,0,""\r\n' >"$1/kavorin.ini"; }

# In session SESSION (state in $work/SESSION: pid, stderr, status), the
# program in DIRECTORY with those variables, at the selection prompt.
# Session main is the one program_lib.sh reads.
start_session() {
    local session=$1 directory=$2 state=$work/$1
    shift 2
    mkdir -p "$state"
    rm -f "$state/status" "$state/pid" "$state/stderr"
    local variables=() assignment
    for assignment in "$@"; do variables+=(-e "$assignment"); done
    tm new-session -d -s "$session" -x 80 -y 25 -c "$directory" -e LANG=C.UTF-8 \
        -e LC_ALL=C.UTF-8 "${variables[@]}" \
        "$(printf 'sh %q %q %q' "$work/run.sh" "$state" "$program")" || exit 1
    wait_for "$session: the notice screen" session_has "$session" "Press ENTER to continue" ||
        exit 1
    tm send-keys -t "$session" Enter
    wait_for "$session: the start-up choice" session_has "$session" "Main Screen" || exit 1
    tm send-keys -t "$session" Escape
    wait_for "$session: the selection prompt" session_has "$session" "Your Selection Please" ||
        exit 1
}
session_has() { tm capture-pane -p -N -t "$1" | grep -qF -- "$2"; }
session_type() { tm send-keys -t "$1" -l "$2" && tm send-keys -t "$1" Enter; }
session_ended() { [[ -s $work/$1/status ]]; }
pid_of() { cat "$work/$1/pid"; }
status_of() { cat "$work/$1/status"; }
stderr_of() { cat "$work/$1/stderr"; }
# The screen of main is what a timed-out wait shows.
screen_text() { tm capture-pane -p -N -t main; }

# enter SESSION TERM NAME: items 6 and 8 at the selection prompt.
enter() {
    session_type "$1" 6
    wait_for "$1: the term prompt" session_has "$1" "Enter term in whole numbers" || exit 1
    session_type "$1" "$2"
    wait_for "$1: the prompt after the term" session_has "$1" "Your Selection Please" || exit 1
    session_type "$1" 8
    wait_for "$1: the name prompt" session_has "$1" "Enter Client's Name" || exit 1
    session_type "$1" "$3"
    wait_for "$1: the name shown" session_has "$1" "Name(s): $3" || exit 1
    wait_for "$1: the prompt after the name" session_has "$1" "Your Selection Please" || exit 1
}

# ends_with SESSION WHAT STATUS
ends_with() {
    wait_for "$2: the program to end" session_ended "$1" || exit 1
    expect "$2: exit status" "$3" "$(status_of "$1")"
}

saved_at() {
    printf 'kavorin: %s; the worksheet was saved as %s: to go on with it, start kavorin in that directory and open %s (F, then O)' \
        "$1" "$2.kvr" "$(basename "$2")"
}

# The name line of a worksheet file: its fifth line, first item.
name_in() { sed -n 5p "$1" | cut -d, -f1; }

# No temporary file of a save is left in DIRECTORY.
no_temporary_files() {
    expect "$1: temporary files left" "" "$(cd "$2" && ls -A | grep '^\.kavorin-')"
}

# --- Two programs in one directory, ended by one kill -TERM ------------------
two=$work/two
mkdir "$two"
settings "$two"
start_session main "$two" "KAVORIN_RESCUE_NOTE=$work/main.note"
start_session second "$two" "KAVORIN_RESCUE_NOTE=$work/second.note"
enter main 30 "SMITH"
enter second 15 "JONES"
kill -s TERM "$(pid_of main)" "$(pid_of second)"
ends_with main "two programs, the first" 143
ends_with second "two programs, the second" 143
files=$(cd "$two" && ls kavorin.save*.kvr | tr '\n' ' ')
expect "two programs: two files" "kavorin.save.1.kvr kavorin.save.kvr " "$files"
for session in main second; do
    said=$(stderr_of "$session")
    file=${said#*saved as }
    file=${file%%: to go on*}
    [[ -f $file ]] || fail "$session: its message names no file: $said"
    expect "two programs: $session's note names its file" "$(basename "$file")" \
        "$(cat "$work/$session.note")"
    case $session in
    main) expect "two programs: the first's file holds its worksheet" '"SMITH"' "$(name_in "$file")" ;;
    second) expect "two programs: the second's file holds its worksheet" '"JONES"' "$(name_in "$file")" ;;
    esac
done
[[ $(stderr_of main) != "$(stderr_of second)" ]] || fail "two programs: both name one file"
tm kill-session -t main
tm kill-session -t second

# --- A link planted at kavorin.save.kvr ---------------------------------------
linked=$work/linked
mkdir "$linked" "$work/elsewhere"
settings "$linked"
ln -s "$work/elsewhere/victim" "$linked/kavorin.save.kvr"
start_session main "$linked"
enter main 20 "BROWN"
kill -s TERM "$(pid_of main)"
ends_with main "a planted link" 143
expect "a planted link: what standard error says" \
    "$(saved_at "told to end (SIGTERM)" "$linked/kavorin.save.1")" "$(stderr_of main)"
expect "a planted link: still a link to where it was" "$work/elsewhere/victim" \
    "$(readlink "$linked/kavorin.save.kvr")"
refute "a planted link: nothing made where it points" test -e "$work/elsewhere/victim"
tm kill-session -t main

# --- SIGHUP, then at once SIGTERM: served as the hang-up ------------------------
both=$work/both
mkdir "$both"
settings "$both"
start_session main "$both"
enter main 25 "GREEN"
pid=$(pid_of main)
kill -s HUP "$pid"
kill -s TERM "$pid"
ends_with main "SIGHUP then SIGTERM" 129
expect "SIGHUP then SIGTERM: what standard error says" \
    "$(saved_at "the terminal was closed (SIGHUP)" "$both/kavorin.save")" "$(stderr_of main)"
tm kill-session -t main

# --- A request to end while a print waits for a printer that takes nothing -------
stalled=$work/stalled
mkdir "$stalled"
settings "$stalled"
coproc printer { exec "$stalled_printer"; }
printer_pid=$printer_PID
read -r device <&"${printer[0]}"
[[ -c $device ]] || fail "the stalled printer is no device: $device"
start_session main "$stalled" "KAVORIN_PRINTER=$device"
enter main 30 "WHITE"
session_type main p
wait_for "the print menu" session_has main "Affordability" || exit 1
session_type main 4
sleep 1
refute "a stalled print: the print waits for the printer" session_has main "Your Selection Please"
kill -s TERM "$(pid_of main)"
ends_with main "a stalled print" 143
expect "a stalled print: what standard error says" \
    "$(saved_at "told to end (SIGTERM)" "$stalled/kavorin.save")" "$(stderr_of main)"
expect "a stalled print: the figures kept" '"WHITE"' "$(name_in "$stalled/kavorin.save.kvr")"
kill "$printer_pid"
wait "$printer_pid" 2>/dev/null
printer_pid=
tm kill-session -t main

# --- A request to end while a 1 GB file is being opened --------------------------
big=$work/big
mkdir "$big"
settings "$big"
# 72 numbers, then a quoted text that runs on for a gigabyte (a sparse file).
{
    for _ in $(seq 72); do printf '0,'; done
    printf '"'
} >"$big/huge.kvr"
truncate -s 1G "$big/huge.kvr"
start_session main "$big"
enter main 12 "BLACK"
session_type main f
wait_for "the file menu" session_has main "Open File" || exit 1
session_type main o
wait_for "the name prompt" session_has main "Enter File Name" || exit 1
session_type main huge
sleep 0.5
affirm "opening a 1 GB file: still reading" session_has main "Enter File Name"
kill -s TERM "$(pid_of main)"
ends_with main "opening a 1 GB file" 143
expect "opening a 1 GB file: what standard error says" \
    "$(saved_at "told to end (SIGTERM)" "$big/kavorin.save")" "$(stderr_of main)"
expect "opening a 1 GB file: the figures as before the open" '"BLACK"' \
    "$(name_in "$big/kavorin.save.kvr")"
rm -f "$big/huge.kvr"
tm kill-session -t main

# --- A request to end in the SAVING FILE wait ----------------------------------
saving=$work/saving
mkdir "$saving"
settings "$saving"
start_session main "$saving"
enter main 10 "GREY"
session_type main f
wait_for "the file menu" session_has main "Open File" || exit 1
session_type main s
wait_for "the name prompt" session_has main "Enter File Name" || exit 1
session_type main CLIENT
wait_for "the saving notice" session_has main "SAVING FILE" || exit 1
kill -s HUP "$(pid_of main)"
ends_with main "ended while saving" 129
expect "ended while saving: what standard error says" \
    "$(saved_at "the terminal was closed (SIGHUP)" "$saving/kavorin.save")" "$(stderr_of main)"
no_temporary_files "ended while saving" "$saving"
tm kill-session -t main

# --- Q ------------------------------------------------------------------------------
quit=$work/quit
mkdir "$quit"
settings "$quit"
start_session main "$quit"
enter main 30 "CHANGED"
session_type main q
ends_with main "Q after a change" 0
expect "Q after a change: what standard error says" \
    "$(saved_at "ended with Q before the worksheet was saved" "$quit/kavorin.save")" \
    "$(stderr_of main)"
expect "Q after a change: the figures kept" '"CHANGED"' "$(name_in "$quit/kavorin.save.kvr")"
tm kill-session -t main

quitsaved=$work/quit-saved
mkdir "$quitsaved"
settings "$quitsaved"
start_session main "$quitsaved"
enter main 30 "SAVED"
session_type main f
wait_for "the file menu" session_has main "Open File" || exit 1
session_type main s
wait_for "the name prompt" session_has main "Enter File Name" || exit 1
session_type main CLIENT
wait_for "the prompt after the save" session_has main "Your Selection Please" || exit 1
session_type main q
ends_with main "Q after a save" 0
expect "Q after a save: standard error" "" "$(stderr_of main)"
expect "Q after a save: the files" "CLIENT.kvr kavorin.ini" "$(cd "$quitsaved" && ls -A | tr '\n' ' ' | sed 's/ $//')"
tm kill-session -t main

# --- MÜLLER opens müller.kvr --------------------------------------------------------
names=$work/names
mkdir "$names"
settings "$names"
cp "$(dirname "$0")/fixtures/Smith.kvr" "$names/müller.kvr"
start_session main "$names"
session_type main f
wait_for "the file menu" session_has main "Open File" || exit 1
session_type main o
wait_for "the name prompt" session_has main "Enter File Name" || exit 1
session_type main MÜLLER
wait_for "the prompt after opening MÜLLER" session_has main "Your Selection Please" || exit 1
affirm "MÜLLER opens müller.kvr" session_has main "Name(s): Anna Müller"
session_type main q
ends_with main "quit after opening MÜLLER" 0
expect "quit after opening MÜLLER: nothing kept" "" "$(stderr_of main)"

finish
