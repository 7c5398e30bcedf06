#!/usr/bin/env bash
# End to end test of the printer modules in the real program. While it waits
# at the notice, nothing of CUPS or cairo (nor a module) is in the process;
# the first visit of the print menu with a PDF printer loads pdf.so and cairo
# and prints, and loads nothing of CUPS. With the modules missing
# (KAVORIN_MODULE_DIR an empty directory) a PDF printer and a CUPS queue are
# "Printer not ready", and the program goes on and ends as usual. So is a PDF
# printer whose module is of another version or needs a library that is not
# there (the stand-in modules of the build's tests, in TEST-MODULES).
#
# usage: printer_modules_test.sh PATH-TO-kavorin [TEST-MODULES]
set -uo pipefail

program=${1:?usage: printer_modules_test.sh PATH-TO-kavorin [TEST-MODULES]}
test_modules=${2:-}
name=modules
source "$(dirname "$0")/program_lib.sh"

printf '0,0,28,36,""\r\n' >"$work/desk/kavorin.ini"

# The program's process: the child of the pane's shell.
program_pid() { pgrep -P "$(tm display -p -t main '#{pane_pid}')" | head -n 1; }
# mapped PATTERN: true when a file mapped into the program matches PATTERN.
mapped() { grep -qE "$1" "/proc/$(program_pid)/maps"; }

to_selection() {
    wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
    key Enter
    wait_for "the start-up choice" screen_has "Main Screen" || exit 1
    key Escape
    wait_for "the selection prompt" screen_has "Your Selection Please" || exit 1
}

quit() {
    type_line q
    wait_for "the program to end" ended || exit 1
    expect "$1: exit status" 0 "$(cat "$work/status")"
    tm kill-session -t main
}

print_stack='libcups|libcairo|libgnutls|libfontconfig|/lib/kavorin/'

# A PDF printer: loaded at the first visit of the print menu, not before.
start_program "$program" KAVORIN_PRINTER=pdf:pages.pdf
wait_for "the notice screen" screen_has "Press ENTER to continue" || exit 1
mapped 'libncursesw' || fail "the program's mapped files cannot be read"
mapped "$print_stack" && fail "at the notice: $(grep -oE "[^ ]*($print_stack)[^ ]*" "/proc/$(program_pid)/maps" | sort -u | tr '\n' ' ')is loaded"
to_selection
mapped "$print_stack" && fail "on the main screen, something of the print stack is loaded"
type_line p
wait_for "the page menu" screen_has "Page:" || exit 1
type_line 2
wait_for "the selection prompt after printing" screen_has "Your Selection Please" || exit 1
wait_for "the PDF" test -s "$work/desk/pages.pdf"
expect "the PDF's first bytes" "%PDF-" "$(head -c 5 "$work/desk/pages.pdf")"
mapped '/lib/kavorin/pdf\.so' || fail "printing a PDF loaded no pdf.so"
mapped 'libcairo' || fail "printing a PDF loaded no cairo"
mapped 'libcups|/lib/kavorin/cups\.so' && fail "printing a PDF loaded CUPS"
quit "PDF printer"

# The modules missing: not ready, and the program goes on.
mkdir "$work/no-modules"
for printer in pdf:pages.pdf cups:some-queue; do
    start_program "$program" KAVORIN_PRINTER=$printer KAVORIN_MODULE_DIR="$work/no-modules"
    to_selection
    type_line p
    wait_for "$printer without its module: not ready" screen_has "Printer not ready" || exit 1
    key Enter
    wait_for "$printer without its module: the selection prompt again" \
        screen_has "Your Selection Please" || exit 1
    mapped "$print_stack" && fail "$printer without its module: something of the print stack is loaded"
    quit "$printer without its module"
done

# The command line's print names the loader's reason.
printf '0,0,28,36,""\r\n' >"$work/desk/kavorin.ini"
cp "$(cd "$(dirname "$0")" && pwd)/fixtures/Smith.kvr" "$work/desk/smith.kvr"
# headless_reason DIR EXPECTED: --print to pdf: with the modules of DIR fails
# with status 1, nothing written, and a message that holds EXPECTED.
headless_reason() {
    local err status
    rm -f "$work/desk/headless.pdf"
    err=$(cd "$work/desk" && KAVORIN_MODULE_DIR=$1 "$program" --print smith --printer pdf:headless.pdf 2>&1 >/dev/null)
    status=$?
    [[ $status == 1 ]] || fail "--print with the modules of $1: status $status, not 1"
    [[ $err == *"printer not ready"*"$2"*"nothing was printed"* ]] ||
        fail "--print with the modules of $1: \"$err\" does not give the reason \"$2\""
    [[ -e $work/desk/headless.pdf ]] && fail "--print with the modules of $1: a PDF was written"
    return 0
}
headless_reason "$work/no-modules" "(pdf.so: not installed)"
if [[ -n $test_modules ]]; then
    headless_reason "$test_modules/other-version" "built for another version of the program"
    headless_reason "$test_modules/missing-library" "libkavorin_test_needed.so: cannot open shared object file"
fi

# A program confined in a user namespace of its own, as the web gateway runs
# it, sees the system's modules as owned by the overflow user, on a read-only
# mount: it loads them and prints. Needs root (to be another user) and bwrap.
if [[ $(id -u) == 0 ]] && command -v bwrap >/dev/null && command -v setpriv >/dev/null &&
    bwrap --unshare-all --ro-bind / / true 2>/dev/null; then
    confined=$work/confined
    mkdir -m 0777 "$confined"
    # The other user must reach the folder; bubblewrap (0.12 on) also opens
    # each parent of a bind's destination for reading.
    chmod 0755 "$work"
    cp "$work/desk/smith.kvr" "$work/desk/kavorin.ini" "$confined/"
    chmod 0666 "$confined"/*
    err=$(setpriv --reuid 12345 --regid 12345 --clear-groups \
        bwrap --unshare-all --ro-bind / / --proc /proc --dev /dev \
        --bind "$confined" "$confined" --chdir "$confined" \
        "$program" --print smith --printer pdf:confined.pdf 2>&1)
    status=$?
    if [[ $err == *"pdf.so: not installed"* ]]; then
        echo "this build has no PDF module; the confined print is skipped"
    else
        [[ $status == 0 ]] || fail "a confined --print: status $status: $err"
        [[ -s $confined/confined.pdf ]] || fail "a confined --print wrote no PDF"
    fi
else
    echo "not root, or no bubblewrap: the confined print is skipped"
fi

# A module that is there but cannot be used: the same.
if [[ -n $test_modules ]]; then
    for refused in other-version missing-library; do
        [[ -f $test_modules/$refused/pdf.so ]] || { fail "no stand-in module $test_modules/$refused/pdf.so"; continue; }
        rm -f "$work/desk/pages.pdf"
        start_program "$program" KAVORIN_PRINTER=pdf:pages.pdf KAVORIN_MODULE_DIR="$test_modules/$refused"
        to_selection
        type_line p
        wait_for "a module of $refused: not ready" screen_has "Printer not ready" || exit 1
        key Enter
        wait_for "a module of $refused: the selection prompt again" \
            screen_has "Your Selection Please" || exit 1
        [[ -e $work/desk/pages.pdf ]] && fail "a module of $refused: a PDF was written"
        quit "a module of $refused"
    done
fi

finish
