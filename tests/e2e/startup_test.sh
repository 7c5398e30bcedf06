#!/usr/bin/env bash
# End to end test of the starts the program refuses: the real program in
# tmux where it cannot work (a terminal that cannot move its cursor, an
# unknown or missing TERM, input that is no terminal, a directory that is
# gone). Each ends at once with status 1, draws nothing, and says on
# standard error what is wrong and what to do, with the program's name once.
#
# usage: startup_test.sh PATH-TO-kavorin
set -uo pipefail

program=${1:?usage: startup_test.sh PATH-TO-kavorin}
name=startup
source "$(dirname "$0")/program_lib.sh"

# NAME|HOW THE START DIFFERS (shell code run before the program)|MESSAGE
cases=(
    'dumb|export TERM=dumb|kavorin: the terminal type "dumb" cannot move the cursor about the screen: run kavorin in a full-screen terminal, with TERM set to its type (for example TERM=xterm-256color)'
    'unknown|export TERM=no-such-terminal|kavorin: the terminal type "no-such-terminal" is unknown here: set TERM to the type of your terminal (for example TERM=xterm-256color), or install its description (Debian: ncurses-term)'
    'unset|unset TERM|kavorin: TERM is not set: set it to the type of your terminal (for example TERM=xterm-256color) and start kavorin again'
    'redirected|exec </dev/null|kavorin: standard input and output must be a terminal: start kavorin in a terminal window, without redirecting its input or output'
    'gone|mkdir gone && cd gone && rmdir ../gone|kavorin: cannot work in the current directory (No such file or directory): change to a directory that exists and start kavorin again'
)
for case in "${cases[@]}"; do
    IFS='|' read -r what how message <<<"$case"
    printf '%s\nexec %q\n' "$how" "$program" >"$work/$what.sh"
    chmod +x "$work/$what.sh"
    tm kill-session -t main 2>/dev/null
    start_program "$work/$what.sh"
    wait_for "$what: the program to end" ended || continue
    expect "$what: exit status" 1 "$(cat "$work/status")"
    expect "$what: standard error" "$message" "$(cat "$work/stderr")"
    expect "$what: alternate screen" 0 "$(tm display -p -t main '#{alternate_on}')"
    # Nothing on the screen but tmux's own line about the ended pane.
    expect "$what: the screen" "" "$(screen_text | grep -v '^Pane is dead' | tr -d ' \n')"
done

finish
