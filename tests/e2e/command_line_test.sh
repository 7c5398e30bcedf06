#!/usr/bin/env bash
# End to end test of the command line on the built program, without a
# terminal: --help and --version, usage errors, --print to file: and pdf:,
# --export as JSON and CSV, --import with good and bad input, and the exit
# status of each.
#
# usage: command_line_test.sh PATH-TO-kavorin PATH-TO-GOLDEN-DIRECTORY
set -uo pipefail
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures

program=$(realpath "${1:?usage: command_line_test.sh PATH-TO-kavorin GOLDEN-DIR}")
golden=$(realpath "${2:?usage: command_line_test.sh PATH-TO-kavorin GOLDEN-DIR}")
export LC_ALL=C.UTF-8
unset KAVORIN_PRINTER NO_COLOR
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-cli.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# For a sanitizer build: fontconfig, through which the PDF printer finds its
# font, keeps a few hundred bytes for the life of the process that
# LeakSanitizer would count; they are fontconfig's own, allocated once.
printf 'leak:libfontconfig.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
desk=$work/desk
mkdir "$desk"
cd "$desk" || exit 1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { [[ $2 == "$3" ]] || fail "$1: expected '$2', got '$3'"; }
# run ARGS...: the program in $desk; $status, $out and $err afterwards.
run() {
    "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
# The golden pages with the date of today in place of the one they were made on.
golden_today() {
    LC_ALL=C sed "s/Date 03-07-1994/Date $1/" "$golden/$2"
}
# same_pages FILE GOLDEN: the printed bytes are the golden ones (either date
# when the run crossed midnight).
same_pages() {
    local what=$1 file=$2 name=$3
    cmp -s "$file" <(golden_today "$before" "$name") ||
        cmp -s "$file" <(golden_today "$(date +%m-%d-%Y)" "$name") ||
        fail "$what: the pages differ from $name ($(cmp "$file" <(golden_today "$before" "$name") 2>&1))"
}

# --- help, version and usage errors -----------------------------------------
run --help
expect "--help status" 0 "$status"
[[ $out == "Usage: kavorin [NAME]"* ]] || fail "--help starts with the usage: $out"
for option in --print --printer --printer-type --export --format --import --output --version; do
    [[ $out == *"$option"* ]] || fail "--help names $option"
done
expect "--help writes nothing to stderr" "" "$err"

run --version
expect "--version status" 0 "$status"
[[ $out =~ ^kavorin\ [0-9]+\.[0-9]+ && $out != *$'\n'* ]] || fail "--version is one line: '$out'"

# Each wrong command line: status 2, nothing on stdout, one line of message
# and the hint on stderr. Options follow getopt_long's rules: a value after
# the option or after "=", any prefix that fits one option alone.
while IFS='|' read -r args message; do
    eval "words=($args)"
    run "${words[@]}"
    expect "$args: status" 2 "$status"
    expect "$args: stdout" "" "$out"
    expect "$args: message" "kavorin: $message"$'\n'"Try 'kavorin --help' for more information." "$err"
done <<'EOF'
--frobnicate|unknown option '--frobnicate'
-x|unknown option '-x'
--import|option '--import' needs an argument
--print|--print needs the NAME of a worksheet
--print a b|--print prints one worksheet at a time
--export|--export needs the NAME of a worksheet
--export --format xml a|--format: 'xml' is neither json nor csv
--print a --printer-type laser|--printer-type: 'laser' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type 0x2|--printer-type: '0x2' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type=+2|--printer-type: '+2' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type 2.5|--printer-type: '2.5' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type -1|--printer-type: '-1' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type 99999999999999999999|--printer-type: '99999999999999999999' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--print a --printer-type ''|--printer-type: '' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--pr a|option '--pr' is ambiguous: --print, --printer or --printer-type
--printe=x --print a|option '--printe' is ambiguous: --printer or --printer-type
--e=a|option '--export' doesn't allow an argument
--export=x|option '--export' doesn't allow an argument
--help=x|option '--help' doesn't allow an argument
--vers=1|option '--version' doesn't allow an argument
--printer|option '--printer' needs an argument
--print a --printer ''|--printer: an empty TARGET names no printer (a device, cups:QUEUE, cups:, file:PATH or pdf:PATH)
--print a --printer=|--printer: an empty TARGET names no printer (a device, cups:QUEUE, cups:, file:PATH or pdf:PATH)
--import x.json --output ''|--output: an empty NAME names no worksheet
--import x.json --out=|--output: an empty NAME names no worksheet
--print=|--print: an empty NAME names no worksheet
--export a ''|an empty NAME names no worksheet
''|an empty NAME names no worksheet
--format=xml --export a|--format: 'xml' is neither json nor csv
--print=a b|--print prints one worksheet at a time
--print=a --export|--print, --export and --import are one at a time
--export a --printer file:x|--printer goes with --print
--print a --format csv|--format goes with --export
--import x.json|--import needs --output NAME
--import x.json --output y z|unexpected argument 'z'
--frob$'\e[2J'|unknown option '--frob\x1B[2J'
--print a --export b|--print, --export and --import are one at a time
a b|one worksheet at a time on the screen
--print a --printer-type 123456789012345678901|--printer-type: '12345678901234567890…' is none of 0 (Epson), 1 (IBM Proprinter) and 2 (LaserJet)
--export --format=jsonjsonjsonjsonjsonjson a|--format: 'jsonjsonjsonjsonjson…' is neither json nor csv
--print a --printer file:x --printer file:y|option '--printer' is given more than once
--print a --printer-type 0 --printer-t=0|option '--printer-type' is given more than once
--export --format json --format csv a|option '--format' is given more than once
--import x.json --import y.json --output z|option '--import' is given more than once
--import x.json --output y --out=y|option '--output' is given more than once
--print=a --print=b|option '--print' is given more than once
--print a --print|option '--print' is given more than once
--version extra|unexpected argument 'extra'
--help extra|unexpected argument 'extra'
--help --version a|unexpected argument 'a'
EOF

# --- the worksheets ----------------------------------------------------------
# smith.kvr as the program saves it, with stale derived figures (the loan and
# ratios were never worked out), "ü" as code page 437 byte 0x81 and limits of
# 60 and 36 in kavorin.ini: only the total ratio is over its limit.
printf '0,0,60,36,""\r\n' >kavorin.ini
cp "$fixtures/Smith.kvr" .
zeros='0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0'
printf '%s\r\n' "$zeros" "$zeros" "$zeros" "$zeros" '"","","","","","","",""' >empty.kvr
cp "$golden/opened_worksheet.kvr" client.kvr
printf 'not a worksheet\r\n' >broken.kvr

# --- --print -----------------------------------------------------------------
before=$(date +%m-%d-%Y)
printf '0,0,28,36,""\r\n' >kavorin.ini
run --print client --printer file:client.prn
expect "--print to file: status" 0 "$status"
expect "--print to file: stderr" "" "$err"
same_pages "--print, Epson from kavorin.ini" client.prn all_pages_opened_worksheet.prn

# --printer-type overrides kavorin.ini; a file: target takes every visit's
# bytes after the ones before.
printf '0,0,0,0,""\r\n' >kavorin.ini
run --print EMPTY.KVR --printer file:empty.prn --printer-type 2
expect "--print --printer-type 2: status" 0 "$status"
same_pages "--print, LaserJet from --printer-type" empty.prn all_pages_empty_worksheet.prn

# A value after "=", and the options shortened.
run --print=empty --printer=file:equals.prn --printer-t=2
expect "--print=NAME: status" 0 "$status"
same_pages "--print=NAME --printer=TARGET" equals.prn all_pages_empty_worksheet.prn

# The default printer is KAVORIN_PRINTER's.
KAVORIN_PRINTER=file:default.prn run --print empty --printer-type 2
expect "--print to KAVORIN_PRINTER: status" 0 "$status"
same_pages "--print to KAVORIN_PRINTER" default.prn all_pages_empty_worksheet.prn

if command -v pdftotext >/dev/null; then
    printf '0,0,28,36,""\r\n' >kavorin.ini
    run --print client --printer pdf:client.pdf
    if [[ $status == 1 && $err == *"printer not ready"* ]]; then
        echo "this build has no PDF printer; pdf: skipped"
    else
        expect "--print to pdf: status" 0 "$status"
        text=$(pdftotext -layout client.pdf - 2>/dev/null)
        expect "the PDF has three pages" 3 "$(grep -c 'Page [123] of 3' <<<"$text")"
        for line in "INCOME & EXPENSE STATEMENT" "ASSET STATEMENT" "AFFORDABILITY" \
            "NAME(s)    Jonathan Q. Public-Smythe & Mary E. Doe." \
            "Estimated Home Mortgage Loan..                 248211.91" \
            "Mortgage Payment: % of Income                         45.74 %"; do
            grep -qF -- "$line" <<<"$text" || fail "the PDF shows '$line'"
        done
    fi
fi

# A printer that is not ready: status 1, a message, nothing printed.
run --print client --printer nowhere
expect "not ready: status" 1 "$status"
expect "not ready: message" "kavorin: printer not ready: nowhere (not a printer: a device path starting with /, cups:QUEUE, cups:, file:PATH or pdf:PATH); nothing was printed" "$err"
run --print client --printer file:"$desk/no/such/dir/x.prn"
expect "file: in a missing directory: status" 1 "$status"
[[ ! -e no ]] || fail "nothing was made for a printer that is not ready"
run --print nobody --printer file:nobody.prn
expect "--print of a missing worksheet: status" 1 "$status"
expect "--print of a missing worksheet: message" "kavorin: nobody.kvr: no such worksheet; nothing was printed" "$err"
[[ ! -e nobody.prn ]] || fail "nothing printed for a missing worksheet"

# --- --export ----------------------------------------------------------------
printf '0,0,60,36,""\r\n' >kavorin.ini
run --export smith
expect "--export status" 0 "$status"
expect "--export stderr" "" "$err"
expected_json=$(
    cat <<'EOF'
{
  "file": "smith.kvr",
  "name": "Anna Müller",
  "address": "12 Elm Street",
  "funds": [
    5000.0,
    20000.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0
  ],
  "funds_available": 25000.0,
  "emergency_fund": 2000.0,
  "closing_cost": 3000.0,
  "reserves_total": 5000.0,
  "down_payment_funds": 20000.0,
  "income": [
    4000.0,
    0.0,
    0.0,
    0.0
  ],
  "total_income": 4000.0,
  "cash_checking": 200.0,
  "expenses": [
    500.0,
    100.0,
    250.0,
    0.0,
    300.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0
  ],
  "total_expenses": 1350.0,
  "annual_taxes": 2400.0,
  "annual_insurance": 600.0,
  "monthly_taxes": 200.0,
  "monthly_insurance": 50.0,
  "monthly_utilities": 150.0,
  "monthly_repairs": 50.0,
  "ownership_cost": 450.0,
  "years_financed": 30.0,
  "interest_rate": 9.0,
  "payment_funds": 2200.0,
  "payment_per_1000": 0.0,
  "loan_amount": 0.0,
  "sale_price": 0.0,
  "mortgage_ratio": 0.0,
  "total_ratio": 0.0,
  "spare": [
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0
  ],
  "derived": {
    "reserves_total": 5000.0,
    "down_payment_funds": 20000.0,
    "payment_funds": 2200.0,
    "payment_incl_taxes_insurance": 2450.0,
    "payment_per_1000": 8.046226501464844,
    "loan_amount": 273420.09375,
    "sale_price": 293420.09375,
    "mortgage_ratio": 55.0,
    "total_ratio": 68.75,
    "max_mortgage_ratio": 60.0,
    "max_total_ratio": 36.0,
    "mortgage_ratio_alert": false,
    "total_ratio_alert": true
  }
}
EOF
)
expect "--export JSON" "$expected_json" "$out"
cmp -s kavorin.ini <(printf '0,0,60,36,""\r\n') || fail "--export leaves kavorin.ini alone"

# CSV: one header, one row per worksheet, in the order named; a text with a
# comma is quoted.
printf '%s\r\n' '0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0' "$zeros" "$zeros" "$zeros" \
    '"Doe, Jane","12, Oak Lane","","","","","",""' >doe.kvr
run --export --format csv smith doe
expect "--export CSV status" 0 "$status"
expected_csv=$(
    cat <<'EOF'
file,name,address,funds.1,funds.2,funds.3,funds.4,funds.5,funds.6,funds.7,funds.8,funds.9,funds.10,funds_available,emergency_fund,closing_cost,reserves_total,down_payment_funds,income.1,income.2,income.3,income.4,total_income,cash_checking,expenses.1,expenses.2,expenses.3,expenses.4,expenses.5,expenses.6,expenses.7,expenses.8,expenses.9,expenses.10,total_expenses,annual_taxes,annual_insurance,monthly_taxes,monthly_insurance,monthly_utilities,monthly_repairs,ownership_cost,years_financed,interest_rate,payment_funds,payment_per_1000,loan_amount,sale_price,mortgage_ratio,total_ratio,spare.1,spare.2,spare.3,spare.4,spare.5,spare.6,spare.7,derived.reserves_total,derived.down_payment_funds,derived.payment_funds,derived.payment_incl_taxes_insurance,derived.payment_per_1000,derived.loan_amount,derived.sale_price,derived.mortgage_ratio,derived.total_ratio,derived.max_mortgage_ratio,derived.max_total_ratio,derived.mortgage_ratio_alert,derived.total_ratio_alert
smith.kvr,Anna Müller,12 Elm Street,5000.0,20000.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,25000.0,2000.0,3000.0,5000.0,20000.0,4000.0,0.0,0.0,0.0,4000.0,200.0,500.0,100.0,250.0,0.0,300.0,0.0,0.0,0.0,0.0,0.0,1350.0,2400.0,600.0,200.0,50.0,150.0,50.0,450.0,30.0,9.0,2200.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,5000.0,20000.0,2200.0,2450.0,8.046226501464844,273420.09375,293420.09375,55.0,68.75,60.0,36.0,false,true
doe.kvr,"Doe, Jane","12, Oak Lane",0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,60.0,36.0,false,false
EOF
)
expect "--export CSV" "$expected_csv" "$out"

# A worksheet that fails is named on stderr; the others are still written,
# and the status is 1 at the end.
run --export --format csv smith nobody broken doe
expect "--export with failures: status" 1 "$status"
expect "--export with failures: rows" 3 "$(wc -l <"$work/out")"
[[ $err == *"kavorin: nobody.kvr: no such worksheet"* ]] || fail "the missing one is named: $err"
[[ $err == *"kavorin: broken.kvr: "*"not a worksheet file"* ]] || fail "the broken one is named: $err"
expect "--export with failures: two messages" 2 "$(wc -l <"$work/err")"

# --- --import ----------------------------------------------------------------
# export then import gives back the same file, byte for byte: a worksheet as
# saved, and one whose name holds every byte a worksheet text can hold (byte
# 0 shows as a blank and leaves the program as a space, below).
{
    printf '%s\r\n' "$zeros" "$zeros" "$zeros" "$zeros"
    printf '"'
    for ((b = 1; b < 256; b++)); do
        ((b == 0x22)) || printf "\\x$(printf %02x "$b")"
    done
    printf '","x","","","","","",""\r\n'
} >allbytes.kvr
for name in Smith client allbytes; do
    "$program" --export "$name" >"$work/$name.json" || fail "export of $name"
    run --import "$work/$name.json" --output "copy-$name"
    expect "import of $name: status" 0 "$status"
    cmp -s "$name.kvr" "copy-$name.kvr" || fail "export-import of $name.kvr changed it"
done
run --import - --output from-stdin <"$work/Smith.json"
"$program" --import - --output from-stdin <"$work/Smith.json" || fail "--import - reads stdin"
cmp -s Smith.kvr from-stdin.kvr || fail "--import - gives the same file"

# Bad input: a message with the key or the line and column, status 1, and
# the worksheet named by --output is not touched.
good=$(cat "$work/Smith.json")
edit() { sed "$1" <<<"$good"; }
printf 'keep me\r\n' >target.kvr
check_bad() {
    local what=$1 message=$2
    run --import "$work/bad.json" --output target
    expect "$what: status" 1 "$status"
    expect "$what: message" "kavorin: $work/bad.json: $message; nothing was written" "$err"
    cmp -s target.kvr <(printf 'keep me\r\n') || fail "$what: the target was changed"
    expect "$what: no file made or left" "$listing" "$(ls -A)"
}
listing=$(ls -A)
while IFS='|' read -r what script message; do
    edit "$script" >"$work/bad.json"
    check_bad "$what" "$message"
done <<'EOF'
missing key|/"loan_amount"/d|missing key "loan_amount"
unknown key|s/"loan_amount"/"loan"/|unknown key "loan"
number as text|s/"total_income": 4000.0/"total_income": "4000"/|key "total_income": a number is needed, not a text
too large for single precision|s/"sale_price": 0.0/"sale_price": 3.5e38/|key "sale_price": 3.5e+38 does not fit single precision (at most about 3.4e+38 either way)
too large for a form line|/"expenses": \[/{n;s/500.0/-1e39/}|key "expenses", line 1: -1e+39 does not fit single precision (at most about 3.4e+38 either way)
too many lines for a form|s/"income": \[/"income": [ 1,/|key "income": 5 lines, but the income form has 4
too few lines for a form|/"funds": \[/{n;d}|key "funds": 9 lines, but the funds available form has 10
a line that is no number|/"spare": \[/{n;n;s/0.0/null/}|key "spare", line 2: a number is needed, not null
no code page 437 form|s/Anna Müller/Anna 李/|key "name": the character 李 (U+674E) has no code page 437 form
a key twice|s/"address"/"name"/|key "name" appears twice in one object
not JSON at all|s/^{/worksheet/|line 1, column 1: not JSON: syntax error while parsing value - invalid literal; last read: 'w'
a missing comma|s/"address": "12 Elm Street",/"address": "12 Elm Street"/|line 5, column 9: not JSON: syntax error while parsing object - unexpected string literal; expected '}'
EOF
printf '[1, 2]' >"$work/bad.json"
check_bad "not an object" "a worksheet is one JSON object, not a list"
printf '' >"$work/bad.json"
check_bad "empty input" "line 1, column 1: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"
edit 's/"sale_price": 0.0/"sale_price": 1e400/' >"$work/bad.json"
check_bad "beyond double precision" "key \"sale_price\": 1e400 does not fit single precision (at most about 3.4e+38 either way)"
# A number of a thousand digits is quoted by its first 20 only, in a
# refusal of its size and in a syntax error alike.
thousand=1$(printf '0%.0s' {1..999})
edit "s/\"sale_price\": 0.0/\"sale_price\": $thousand/" >"$work/bad.json"
check_bad "a thousand digits" "key \"sale_price\": 10000000000000000000… does not fit single precision (at most about 3.4e+38 either way)"
edit "s/\"sale_price\": 0.0/\"sale_price\": ${thousand}e/" >"$work/bad.json"
check_bad "a thousand digits, then no exponent" "line 55, column 1018: not JSON: syntax error while parsing value - invalid number; expected '+', '-', or digit after exponent; last read: '10000000000000000000…'"
# A NUL ends nothing: it is refused wherever it stands, with its place.
{ printf '%s\n' "$good"; printf '\0garbage{{{'; } >"$work/bad.json"
check_bad "a NUL after the object" "line $(($(wc -l <<<"$good") + 1)), column 1 (byte offset $(($(wc -c <<<"$good")))): a NUL byte, which JSON does not allow"
{ printf '{"name"'; printf '\0'; printf ': "x"}'; } >"$work/bad.json"
check_bad "a NUL inside the object" "line 1, column 8 (byte offset 7): a NUL byte, which JSON does not allow"
# A double quote cannot stand in a worksheet text: it becomes an apostrophe,
# as when a worksheet file holding one is read. A NUL, shown as a blank,
# leaves the program as a space.
edit 's/12 Elm Street/12 \\"Elm\\" Street/' >"$work/quote.json"
run --import "$work/quote.json" --output quote
expect "a double quote: status" 0 "$status"
grep -qF "\"12 'Elm' Street\"" quote.kvr || fail "a double quote is kept as an apostrophe: $(tail -n 1 quote.kvr)"
printf '%s\r\n' "$zeros" "$zeros" "$zeros" "$zeros" >nul.kvr
printf '"a\0b","","","","","","",""\r\n' >>nul.kvr
run --export --format csv nul
expect "a NUL exported: status" 0 "$status"
[[ $(tail -n 1 "$work/out") == nul.kvr,a\ b,,* ]] || fail "a NUL is exported as a space: $(tail -n 1 "$work/out" | od -c | head -n 2)"
edit 's/"funds_available": 25000.0/"funds_available": 25000.5e0/' >"$work/bad.json"
run --import "$work/bad.json" --output fine
expect "an exponent is a number: status" 0 "$status"

run --import "$work/nothing.json" --output x
expect "missing JSON file: status" 1 "$status"
expect "missing JSON file: message" "kavorin: $work/nothing.json: cannot be read: No such file or directory; nothing was written" "$err"
mkdir locked && chmod a-w locked
run --import "$work/Smith.json" --output locked/smith
expect "read-only directory: status" 1 "$status"
expect "read-only directory: message" "kavorin: locked/smith.kvr: cannot be written: its directory is read-only; nothing was changed" "$err"
[[ -z $(ls -A locked) ]] || fail "nothing was left in the read-only directory"

# --- failures: the cause, what was not done ----------------------------------
# check STATUS MESSAGE ARGS...: the status and the whole of standard error.
check() {
    local wanted=$1 message=$2
    shift 2
    run "$@"
    expect "$*: status" "$wanted" "$status"
    expect "$*: message" "$message" "$err"
}
long=$(printf 'n%.0s' {1..300})
mkdir folder.kvr
printf 'plain\r\n' >plain
cp Smith.kvr readonly.kvr && chmod a-w readonly.kvr
printf '{"\\u001b[31mred": 1}' >"$work/escape.json"
json=$work/Smith.json
check 1 "kavorin: .: cannot be read: Is a directory; nothing was written" --import . --output x
check 1 "kavorin: $long.kvr: cannot be read: File name too long; it is left out of the export" --export "$long"
check 1 "kavorin: $long.kvr: cannot be written: File name too long; nothing was changed" --import "$json" --output "$long"
check 1 "kavorin: folder.kvr: cannot be read: Is a directory; it is left out of the export" --export folder
check 1 "kavorin: folder.kvr: cannot be read: Is a directory; nothing was printed" --print folder --printer file:folder.prn
check 1 "kavorin: printer not ready: file:no/such/x.prn ($desk/no/such: No such file or directory); nothing was printed" --print Smith --printer file:no/such/x.prn
check 1 "kavorin: printing Smith.kvr to file:/dev/full (/dev/full: No space left on device) failed: 79 step(s) did not reach the printer; what went out before stays out" --print Smith --printer file:/dev/full
check 1 "kavorin: printer not ready: $desk/Smith.kvr ($desk/Smith.kvr is not a printer device); nothing was printed" --print Smith --printer "$desk/Smith.kvr"
check 1 "kavorin: printer not ready: file:smith.KVR ($desk/smith.KVR is a worksheet, not a file for printed pages); nothing was printed" --print Smith --printer file:smith.KVR
check 1 "kavorin: printer not ready: pdf:Smith.kvr ($desk/Smith.kvr is a worksheet, not a file for printed pages); nothing was printed" --print Smith --printer pdf:Smith.kvr
check 1 "kavorin: printer not ready: /dev/tty (/dev/tty is the program's own terminal); nothing was printed" --print Smith --printer /dev/tty
check 1 "kavorin: folder.kvr: cannot be read: Is a directory; nothing was opened (kavorin without a NAME starts with a new worksheet)" folder
check 1 "kavorin: folder.kvr: cannot be written: Is a directory; nothing was changed" --import "$json" --output folder
check 1 "kavorin: plain/x.kvr: cannot be written: Not a directory; nothing was changed" --import "$json" --output plain/x
check 1 "kavorin: no/such/x.kvr: cannot be written: its directory: No such file or directory; nothing was changed" --import "$json" --output no/such/x
check 1 "kavorin: readonly.kvr: cannot be written: the file is read-only; nothing was changed" --import "$json" --output readonly
check 1 "kavorin: a*.kvr: a name holding * or ? names no single file; nothing was changed" --import "$json" --output 'a*'
check 1 "kavorin: \x1B[31m.kvr: no such worksheet; it is left out of the export" --export $'\e[31m'
check 1 "kavorin: $work/escape.json: unknown key \"\x1B[31mred\"; nothing was written" --import "$work/escape.json" --output x
cmp -s readonly.kvr Smith.kvr || fail "the read-only worksheet was changed"

# A failed write to standard output is reported, also for --help and --version.
for args in --help --version "--export Smith"; do
    read -ra words <<<"$args"
    "$program" "${words[@]}" >/dev/full 2>"$work/err"
    expect "$args >/dev/full: status" 1 "$?"
    what=$([[ $args == --help ]] && echo "the help" || { [[ $args == --version ]] && echo "the version"; } || echo "the export")
    expect "$args >/dev/full: message" "kavorin: cannot write $what to standard output: No space left on device" "$(cat "$work/err")"
done

# An import reads at most 1 MiB, refused before any parsing: a file that
# large, a device without end, an endless pipe. Nesting deeper than a
# worksheet's two levels is refused as it is met. (timeout only guards
# against a hang; the time taken is not what is tested.)
head -c 1048576 /dev/zero | tr '\0' ' ' >"$work/mib.json"
check 1 "kavorin: $work/mib.json: line 1, column 1048577: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal; nothing was written" --import "$work/mib.json" --output x
printf ' ' >>"$work/mib.json"
check 1 "kavorin: $work/mib.json: holds more than 1 MiB, and a worksheet's JSON is under 10 kB; nothing was written" --import "$work/mib.json" --output x
check 1 "kavorin: /dev/zero: holds more than 1 MiB, and a worksheet's JSON is under 10 kB; nothing was written" --import /dev/zero --output x
yes | timeout 20 "$program" --import - --output x 2>"$work/err"
expect "an endless standard input: status" 1 "${PIPESTATUS[1]}"
expect "an endless standard input: message" "kavorin: standard input: holds more than 1 MiB, and a worksheet's JSON is under 10 kB; nothing was written" "$(cat "$work/err")"
{ head -c 150000 /dev/zero | tr '\0' '['; head -c 150000 /dev/zero | tr '\0' ']'; } >"$work/deep.json"
check 1 "kavorin: $work/deep.json: a worksheet is one JSON object, not a list; nothing was written" --import "$work/deep.json" --output x
{ printf '{"name": '; head -c 150000 /dev/zero | tr '\0' '['; head -c 150000 /dev/zero | tr '\0' ']'; printf '}'; } >"$work/deep.json"
check 1 "kavorin: $work/deep.json: key \"name\", line 1: a list or an object nested deeper than in a worksheet; nothing was written" --import "$work/deep.json" --output x
[[ ! -e x.kvr ]] || fail "no refused import wrote a worksheet"

# A kavorin.ini that cannot be read is named, with the settings used instead.
printf '0,2,28\r\n' >kavorin.ini
run --export Smith
expect "a short kavorin.ini: status" 0 "$status"
expect "a short kavorin.ini: warning" "kavorin: warning: kavorin.ini: it ends before the settings are complete: not a settings file, or a damaged one; going on with what was read and the defaults for the rest: printer type 2, ratio limits 28 and 0" "$err"
[[ $out == *'"max_mortgage_ratio": 28.0'* ]] || fail "the limit read is used"
rm kavorin.ini && mkdir kavorin.ini
run --print Smith --printer file:smith.prn --printer-type 1
expect "kavorin.ini a directory: status" 0 "$status"
expect "kavorin.ini a directory: warning" "kavorin: warning: kavorin.ini: cannot be read: Is a directory; going on with the default settings: printer type 1, ratio limits 0 and 0" "$err"
rmdir kavorin.ini

# A figure that cannot be worked out is named and keeps the value the file
# holds; the other figures are still worked out, and the status is 1. Taxes
# and insurance of 3e38 a month each overflow the payment with them; a rate
# of 1e-30 % leaves the payment per 1000 (7.5 as saved) a division by zero.
sed 's/"monthly_taxes": [^,]*/"monthly_taxes": 3e38/; s/"monthly_insurance": [^,]*/"monthly_insurance": 3e38/' \
    "$json" >"$work/overflow.json"
sed 's/"interest_rate": [^,]*/"interest_rate": 1e-30/; s/"payment_per_1000": [^,]*/"payment_per_1000": 7.5/' \
    "$json" >"$work/tiny.json"
"$program" --import "$work/overflow.json" --output overflow || fail "import of overflow.json"
"$program" --import "$work/tiny.json" --output tiny || fail "import of tiny.json"
too_large="a figure could not be worked out (a number too large for the program); it keeps the value saved in the file"
run --export overflow
expect "a figure too large, --export: status" 1 "$status"
expect "a figure too large, --export: message" "kavorin: overflow.kvr: $too_large" "$err"
[[ $out == *'"payment_incl_taxes_insurance": null'* ]] || fail "a figure too large is exported as null: $out"
[[ $out == *'"loan_amount": '* ]] || fail "a figure too large: the export is written"
run --print overflow --printer file:overflow.prn
expect "a figure too large, --print: status" 1 "$status"
[[ $err == "kavorin: overflow.kvr: $too_large"* ]] || fail "a figure too large, --print: message: $err"
[[ -s overflow.prn ]] || fail "a figure too large: the pages are still printed"
check 1 "kavorin: tiny.kvr: a figure could not be worked out (a division by zero); it keeps the value saved in the file" \
    --print tiny --printer file:tiny.prn
[[ -s tiny.prn ]] || fail "a division by zero: the pages are still printed"
run --export tiny
expect "a division by zero, --export: status" 1 "$status"
expect "a division by zero, --export: message" "kavorin: tiny.kvr: a figure could not be worked out (a division by zero); it keeps the value saved in the file" "$err"
stored=$(sed -n 's/^  "payment_per_1000": \(.*\),$/\1/p' <<<"$out")
kept=$(sed -n 's/^    "payment_per_1000": \(.*\),$/\1/p' <<<"$out")
[[ $stored == 7.5 && $kept == "$stored" ]] || fail "a division by zero: the payment per 1000 keeps the saved '$stored', not '$kept'"

# --- kavorin NAME, when the worksheet cannot be read -----------------------
# The message comes before any screen: no terminal is needed to see it.
run nobody
expect "kavorin NAME, missing: status" 1 "$status"
expect "kavorin NAME, missing: message" "kavorin: nobody.kvr: no such worksheet; nothing was opened (kavorin without a NAME starts with a new worksheet)" "$err"
expect "kavorin NAME, missing: nothing on stdout" "" "$out"
run broken.kvr
expect "kavorin NAME, broken: status" 1 "$status"
[[ $err == "kavorin: broken.kvr: "* ]] || fail "kavorin NAME, broken: $err"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "command line end to end: all checks passed"
