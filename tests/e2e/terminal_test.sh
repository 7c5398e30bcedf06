#!/usr/bin/env bash
# End to end test of the real terminal layer: runs terminal_probe in a private
# tmux server at 80x25, types keys, reads the screen back (characters, colours,
# blink, cursor), resizes the window, and ends the probe every way it can end,
# checking each time that the terminal is given back as it was.
#
# usage: terminal_test.sh PATH-TO-terminal_probe
set -uo pipefail

probe=${1:?usage: terminal_test.sh PATH-TO-terminal_probe}
name=terminal
source "$(dirname "$0")/e2e_lib.sh"

# A probe whose pane is gone is no longer the server's to end; its command
# line names our directory, so no other process is hit.
cleanup_more() {
    local pidfile pid
    for pidfile in "$work"/*.pid; do
        [[ -f $pidfile ]] || continue
        pid=$(cat "$pidfile")
        if [[ -r /proc/$pid/cmdline ]] && tr "\\0" " " <"/proc/$pid/cmdline" | grep -qF -- "$work/"; then
            kill -KILL "$pid" 2>/dev/null
        fi
    done
}

# The probe runs under a small shell that waits for the go (so the raw output
# is recorded from the first byte), sets TERM (tmux sets its own), and after
# the probe ends records the terminal modes and the exit status (its standard
# error goes to $work/NAME.err), then keeps
# the pane alive so the test can look at the terminal it left behind.
# With "nohup" the probe runs with SIGHUP ignored and the shell ends with it.
cat >"$work/run.sh" <<'EOF'
prefix=$1 probe=$2 term=$3 mode=$4
[ -n "$term" ] && TERM=$term && export TERM
[ "$mode" = nohup ] && trap '' HUP
ulimit -c 0
read go <"$prefix.go"
sh -c 'echo $$ >"$1.pid"; exec "$2" "$1.keys" 2>"$1.err"' sh "$prefix" "$probe"
status=$?
stty -a >"$prefix.stty" 2>&1
echo $status >"$prefix.status"
[ "$mode" = nohup ] || read done <"$prefix.go"
EOF

# A terminal of 16 colours but not 256, as screen-16color describes it. Debian
# ships that description only in ncurses-term, so it is compiled here.
mkdir "$work/terminfo"
cat >"$work/terminfo/screen-16color.src" <<'EOF'
screen-16color|GNU Screen with 16 colors,
	colors#16, pairs#256,
	setab=\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,
	setaf=\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,
	use=screen,
EOF
tic -o "$work/terminfo" "$work/terminfo/screen-16color.src" || exit 1
export TERMINFO_DIRS="$work/terminfo:"  # the empty entry keeps the system's
start_server

# start_probe NAME LOCALE [TERM [MODE]]: a session named NAME running the
# probe; its files are $work/NAME.*: keys (what the probe read), out (every
# byte it sent).
start_probe() {
    local name=$1 locale=$2 term=${3:-} mode=${4:-}
    mkfifo "$work/$name.go"
    tm new-session -d -s "$name" -x 80 -y 25 -e "LANG=$locale" -e "LC_ALL=$locale" \
        "$(printf 'sh %q %q %q %q %q' "$work/run.sh" "$work/$name" "$probe" "$term" "$mode")" || return 1
    tm pipe-pane -O -t "$name" "$(printf 'cat >%q' "$work/$name.out")" || return 1
    echo go >"$work/$name.go"
    wait_for "$name to draw its screen" screen_has "$name" "probe bar"
}

out_has() { grep -qaF -- "$2" "$work/$1.out" 2>/dev/null; }
out_count() { grep -aoF -- "$2" "$work/$1.out" | wc -l; }
screen_text() { tm capture-pane -p -N -t "$1"; }
screen_has() { screen_text "$1" | grep -qF -- "$2"; }
pane() { tm display -p -t "$1" "$2"; }
key_count() { if [[ -f $work/$1.keys ]]; then wc -l <"$work/$1.keys"; else echo 0; fi; }
keys_reach() { (($(key_count "$1") >= $2)); }
status_written() { [[ -s $work/$1.status ]]; }
cursor_shown_is() { [[ $(pane "$1" '#{cursor_flag}') == "$2" ]]; }

# --- Reading the screen with its colours ----------------------------------------

# The DEC line-drawing characters as tmux shows them when the charset is shifted.
declare -A dec_graphics=([j]=┘ [k]=┐ [l]=┌ [m]=└ [n]=┼ [q]=─ [t]=├ [u]=┤ [v]=┴ [w]=┬ [x]=│
    [a]=▒ [h]=░ [0]=█ [f]=° [g]=± [~]=· [y]=≤ [z]=≥ [{]=π [}]=£ [\`]=◆)

# apply_sgr PARAMS: updates fg, bg, bold, blink and reverse of the caller.
apply_sgr() {
    local IFS=';' codes c i n
    read -ra codes <<<"$1"
    ((${#codes[@]})) || codes=(0)
    for ((i = 0; i < ${#codes[@]}; i++)); do
        c=${codes[i]}
        case $c in
        '' | 0) fg=39 bg=49 bold='' blink='' reverse='' ;;
        1) bold=b ;;
        22) bold='' ;;
        5) blink=k ;;
        25) blink='' ;;
        7) reverse=r ;;
        27) reverse='' ;;
        3[0-7] | 39 | 9[0-7]) fg=$c ;;
        4[0-7] | 49 | 10[0-7]) bg=$c ;;
        38 | 48)
            n=${codes[i + 2]:-0}
            i=$((i + 2))
            if ((n < 8)); then n=$((n + (c == 38 ? 30 : 40))); elif ((n < 16)); then n=$((n - 8 + (c == 38 ? 90 : 100))); else n="$c;5;$n"; fi
            if ((c == 38)); then fg=$n; else bg=$n; fi
            ;;
        esac
    done
}

# cells NAME ROW: the cells of a pane row, one a line, as CHAR|FG|BG|FLAGS with
# SGR colour numbers (39 and 49 are the defaults) and FLAGS b bold, k blink,
# r reverse.
cells() {
    local name=$1 want=$2 row=0 line fg=39 bg=49 bold='' blink='' reverse='' shifted=0 rest ch flags
    while IFS= read -r line; do
        row=$((row + 1))
        while [[ -n $line ]]; do
            case $line in
            $'\e['*)
                rest=${line#$'\e['}
                apply_sgr "${rest%%m*}"
                line=${rest#*m}
                continue
                ;;
            $'\x0e'*) shifted=1 ;;
            $'\x0f'*) shifted=0 ;;
            *)
                if ((row == want)); then
                    ch=${line:0:1}
                    ((shifted)) && [[ -n ${dec_graphics[$ch]:-} ]] && ch=${dec_graphics[$ch]}
                    flags=$bold$blink$reverse
                    echo "$ch|$fg|$bg|${flags:--}"
                fi
                ;;
            esac
            line=${line:1}
        done
        ((row == want)) && break
    done < <(tm capture-pane -p -e -N -t "$name")
}

# check_cells WHAT NAME ROW COL=CELL...: the given cells of one row.
check_cells() {
    local what=$1 name=$2 row=$3 wanted col
    shift 3
    local -a got
    mapfile -t got < <(cells "$name" "$row")
    for wanted; do
        col=${wanted%%=*}
        expect "$what, row $row column $col" "${wanted#*=}" "${got[col - 1]:-}"
    done
}

# The probe's row 3 (every other column, program colours in the comment) and
# its menu bar on row 25, black on light grey to the very last cell.
check_glyph_row() {
    local what=$1 name=$2
    check_cells "$what" "$name" 3 \
        '1=◄|93|44|-' '3=►|93|44|-' '5=☼|97|41|-' '7=÷|30|47|-' '9=╔|92|40|-' \
        '11=═|96|42|-' '13=║|91|46|-' '15=┘|94|45|-' '17=▒|93|44|k' '19=☺|37|43|k' \
        '21=⌂|95|40|-' '23=é|37|41|-' '2= |37|40|-' '24= |37|40|-'
    #   14/1 14/1 15/4 0/7 10/0 11/2 12/3 9/5 30/1 (blinking 14) 23/6 (blinking 7) 13/0 7/4
    check_cells "$what" "$name" 25 '1= |30|47|-' '2=p|30|47|-' '79= |30|47|-' '80=►|30|47|-'
}

# check_keys NAME 'SEND-KEYS ARGUMENTS|EXPECTED'...: types each key in turn
# and compares what the probe read; the probe has read nothing before.
check_keys() {
    local name=$1 case keys n=0
    shift
    for case; do
        keys=${case%%|*}
        # shellcheck disable=SC2086  # "-l é" and "-H 1b 4f 48" are several words
        tm send-keys -t "$name" $keys
        n=$((n + 1))
        wait_for "$name: the probe to read key $n ($keys)" keys_reach "$name" "$n" || return 1
        expect "$name: key $keys" "${case#*|}" "$(sed -n "${n}p" "$work/$name.keys")"
    done
    expect "$name: no key more than typed" "$n" "$(key_count "$name")"
}

# --- The main run: glyphs, colours, cursor, keys, resize --------------------------

start_probe main C.UTF-8 || exit 1
# The cursor shape is the last thing of the first update.
wait_for "the first update to end" out_has main $'\e[4 q'
expect "alternate screen while running" 1 "$(pane main '#{alternate_on}')"
check_glyph_row "UTF-8, 256 colours" main
expect "cursor at row 20, column 10, shown" "9,19,1" "$(pane main '#{cursor_x},#{cursor_y},#{cursor_flag}')"

# Each key as tmux sends it, and what the probe read: the character, or 0 and
# the PC scan code.
key_cases=(
    'Escape|27 0' 'Up|0 72' 'Down|0 80' 'Left|0 75' 'Right|0 77'
    'Home|0 71' 'End|0 79' 'PPage|0 73' 'NPage|0 81' 'IC|0 82' 'DC|0 83'
    'F1|0 59' 'F10|0 68' 'F11|0 133' 'F12|0 134'
    'S-F1|0 84' 'C-F2|0 95' 'M-F3|0 106' 'S-F12|0 136' 'C-F11|0 137'
    'C-Left|0 115' 'C-Right|0 116' 'C-Home|0 119' 'C-End|0 117' 'C-PPage|0 132' 'C-NPage|0 118'
    'M-x|0 45' 'M-Q|0 16' 'BTab|0 15'
    'Enter|13 0' 'Tab|9 0' 'BSpace|8 0' 'C-c|3 0' 'C-a|1 0' 'C-Space|0 3' 'Escape|27 0'
    '-l é|130 0' '-l ☺|1 0' '-l ½|171 0' 'z|122 0'
)
check_keys main "${key_cases[@]}"
n=${#key_cases[@]}

# A character code page 437 does not have is refused with the bell and dropped.
expect "bells before the refused key" 0 "$(out_count main $'\a')"
tm send-keys -t main -l '¤'
tm send-keys -t main a
n=$((n + 1))
wait_for "the key after the refused one" keys_reach main "$n"
expect "the refused key left nothing" "97 0" "$(sed -n "${n}p" "$work/main.keys")"
expect "bells after the refused key" 1 "$(out_count main $'\a')"

# Only what changed reaches the terminal: a new last key rewrites a few cells
# of row 5, not the screen.
wait_for "row 5 to show key $n" screen_has main "last key: #$n 97 0"
before=$(stat -c %s "$work/main.out")
tm send-keys -t main 7
n=$((n + 1))
wait_for "row 5 to show key $n" screen_has main "last key: #$n 55 0"
update=$(tail -c +$((before + 1)) "$work/main.out")
small_update() { [[ $update != *"probe"* && $update != *"╔"* && ${#update} -lt 200 ]]; }
affirm "one key redrew more than its cells: $(printf '%q' "$update")" small_update

# Cursor shape and visibility: b block, h hidden, u underline again.
tm send-keys -t main b
wait_for "the block cursor" out_has main $'\e[2 q'
tm send-keys -t main h
wait_for "the cursor to hide" cursor_shown_is main 0
tm send-keys -t main u
wait_for "the cursor to show" cursor_shown_is main 1
expect "underline shape sent again" 2 "$(out_count main $'\e[4 q')"
n=$((n + 3))

# Too small a window shows a one-line message; the screen comes back whole.
tm resize-window -t main -x 60 -y 20
wait_for "the too-small message" screen_has main "kavorin needs a terminal of at least 80x25"
refute "the too-small window still shows the screen" screen_has main "probe"
# A key typed while nothing can be seen is refused with the bell, not acted on.
bells=$(out_count main $'\a')
tm send-keys -t main x
more_bells() { (($(out_count main $'\a') > bells)); }
wait_for "the bell for a key typed while too small" more_bells
tm resize-window -t main -x 80 -y 25
wait_for "the screen to come back" screen_has main "probe bar"
check_glyph_row "after the resize" main
expect "row 5 after the resize" "last key: #$n 117 0" "$(screen_text main | sed -n 5p | sed 's/ *$//')"
expect "cursor after the resize" "9,19,1" "$(pane main '#{cursor_x},#{cursor_y},#{cursor_flag}')"
tm send-keys -t main Left
wait_for "a key after the resize" keys_reach main $((n + 1))
expect "key after the resize" "0 75" "$(tail -n 1 "$work/main.keys")"

# --- Other terminals: 8 colours, and no UTF-8 ---------------------------------------

# Sixteen colours without 256: every cell in its own pair, the same colours
# as on the 256-colour terminal.
start_probe sixteen C.UTF-8 screen-16color && check_glyph_row "16 colours" sixteen

# TERM=xterm and TERM=screen have 8 colours: bright foregrounds are bold, and
# light grey on black lands on pair 0, which curses keeps as white on black.
eight_colours=('1=◄|33|44|b' '5=☼|37|41|b' '7=÷|30|47|-' '9=╔|32|40|b'
    '17=▒|33|44|bk' '19=☺|37|43|k' '23=é|37|41|-' '2= |37|40|-')
start_probe eight C.UTF-8 xterm && check_cells "8 colours, xterm" eight 3 "${eight_colours[@]}"

# No colours at all (a VT100): bright is bold, a coloured background reverse.
start_probe mono C.UTF-8 vt100 &&
    check_cells "monochrome" mono 3 '1=◄|39|49|br' '5=☼|39|49|br' '7=÷|39|49|r' '9=╔|39|49|b' \
        '17=▒|39|49|bkr' '19=☺|39|49|kr' '21=⌂|39|49|b' '2= |39|49|-'

# Without UTF-8: line drawing for the boxes and shades, ASCII for the rest.
start_probe ascii C &&
    check_cells "no UTF-8" ascii 3 '1=<|93|44|-' '3=>|93|44|-' '5=*|97|41|-' '7=/|30|47|-' \
        '9=┌|92|40|-' '11=─|96|42|-' '13=│|91|46|-' '15=┘|94|45|-' '17=▒|93|44|k' '23=e|37|41|-'

# Key sequences as xterm sends them (cursor keys in application mode), read
# by the xterm description; and by the screen description, which names no
# Ctrl-modified keys, so the xterm sequences taught to curses must do.
xterm_keys=(
    '-H 1b 4f 41|0 72' '-H 1b 4f 48|0 71' '-H 1b 4f 46|0 79' '-H 1b 5b 33 7e|0 83'
    '-H 1b 4f 50|0 59' '-H 1b 5b 32 34 7e|0 134' '-H 7f|8 0'
)
ctrl_keys=(
    '-H 1b 5b 31 3b 35 44|0 115' '-H 1b 5b 31 3b 35 43|0 116' '-H 1b 5b 31 3b 35 48|0 119'
    '-H 1b 5b 31 3b 35 46|0 117' '-H 1b 5b 35 3b 35 7e|0 132' '-H 1b 5b 36 3b 35 7e|0 118'
)
start_probe xterm C.UTF-8 xterm-256color && check_keys xterm "${xterm_keys[@]}" "${ctrl_keys[@]}"
start_probe screen C.UTF-8 screen &&
    check_cells "8 colours, screen" screen 3 "${eight_colours[@]}" &&
    check_keys screen '-H 1b 4f 41|0 72' "${ctrl_keys[@]}"

# In an entry line F1 to F12 are ignored in silence; with Shift, Ctrl or Alt
# they are refused with the bell, like any other key the line has no use for.
line_read() { grep -qx -- "line $2" "$work/$1.keys" 2>/dev/null; }
if start_probe fkeys C.UTF-8; then
    tm send-keys -t fkeys l a F1 b F12 c S-F1 d C-F2 e M-F3 f Enter
    wait_for "fkeys: the line to be read" line_read fkeys abcdef &&
        expect "fkeys: bells for the modified function keys" 3 "$(out_count fkeys $'\a')"
fi

# --- Every way out gives the terminal back ---------------------------------------------

# NAME|HOW|STATUS: HOW is keys to type or a signal to send, with the cursor
# hidden first so that its coming back shows.
exit_cases=(
    'quit|keys q|0'
    'break|keys l a C-c|130'
    'term|signal TERM|143'
    'hup|signal HUP|129'
    'int|signal INT|130'
    'segv|signal SEGV|139'
    'abrt|signal ABRT|134'
    'sigquit|signal QUIT|131'
    'trap|signal TRAP|133'
    'usr1|signal USR1|138'
    'usr2|signal USR2|140'
    'pipe|signal PIPE|141'
    'alrm|signal ALRM|142'
    'stkflt|signal STKFLT|144'
    'xcpu|signal XCPU|152'
    'xfsz|signal XFSZ|153'
    'vtalrm|signal VTALRM|154'
    'prof|signal PROF|155'
    'io|signal IO|157'
    'pwr|signal PWR|158'
    'sys|signal SYS|159'
    'rtmin|signal RTMIN|162'
    'rtmax|signal RTMAX|192'
)
for case in "${exit_cases[@]}"; do
    IFS='|' read -r name how status <<<"$case"
    start_probe "$name" C.UTF-8 || continue
    tm send-keys -t "$name" h
    wait_for "$name: the cursor to hide" cursor_shown_is "$name" 0 || continue
    read -r kind what <<<"$how"
    if [[ $kind == keys ]]; then
        # shellcheck disable=SC2086
        tm send-keys -t "$name" $what
    else
        kill -s "$what" "$(cat "$work/$name.pid")"
    fi
    wait_for "$name: the probe to end" status_written "$name" || continue
    expect "$name: exit status" "$status" "$(cat "$work/$name.status")"
    expect "$name: alternate screen, cursor shown" "0,1" "$(pane "$name" '#{alternate_on},#{cursor_flag}')"
    refute "$name: the probe's screen is still shown" screen_has "$name" "probe bar"
    # stty -a lists each mode as NAME when on and -NAME when off.
    modes=$(tr -s ' ;\n' '\n' <"$work/$name.stty")
    for mode in icanon echo isig icrnl opost onlcr; do
        affirm "$name: terminal mode $mode not restored" grep -qx -- "$mode" <<<"$modes"
    done
done

# A program busy elsewhere when it is told to end has 5 seconds to come to
# its next key; then the terminal is given back all the same, and it says
# that nothing could be kept.
if start_probe busy C.UTF-8; then
    tm send-keys -t busy w
    wait_for "busy: the probe to read w" keys_reach busy 1
    kill -s TERM "$(cat "$work/busy.pid")"
    if wait_for "busy: the probe to end" status_written busy; then
        expect "busy: exit status" 1 "$(cat "$work/busy.status")"
        expect "busy: alternate screen" 0 "$(pane busy '#{alternate_on}')"
        affirm "busy: line mode not restored" grep -qx -- icanon < <(tr -s ' ;\n' '\n' <"$work/busy.stty")
        expect "busy: standard error" \
            "kavorin: there was no time left to save the worksheet; the figures entered since the last save are lost" \
            "$(cat "$work/busy.err")"
    fi
fi

# A terminal that goes away while the hang-up signal is ignored leaves the
# probe reading nothing for ever; it must notice and end, not spin.
if start_probe gone C.UTF-8 '' nohup; then
    tm kill-pane -t gone
    wait_for "gone: the probe to end" status_written gone &&
        expect "gone: exit status" 129 "$(cat "$work/gone.status")"
fi

finish
