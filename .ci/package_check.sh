#!/usr/bin/env bash
# Checks the installed kavorin package from its installed files alone, outside
# the source tree: the files it ships, /usr/bin/kavorin --version, and a
# headless print of a small worksheet to file: and to pdf: (through the print
# modules under /usr/lib/kavorin/). .ci/run installs the package before and
# removes it after.
set -euo pipefail

kavorin=/usr/bin/kavorin
worksheet="$(cd "$(dirname "$0")" && pwd)/package_worksheet.kvr"
client="JANE Q. BORROWER"

fail() {
    echo "package check: $*" >&2
    exit 1
}

version=$(dpkg-query -W -f='${Version}' kavorin) || fail "the kavorin package is not installed"
echo "package check: kavorin $version"

[ -x "$kavorin" ] || fail "$kavorin is missing"
for file in /usr/share/man/man1/kavorin.1.gz /usr/share/doc/kavorin/README.md.gz \
    /usr/share/doc/kavorin/copyright /usr/share/doc/kavorin/changelog.gz; do
    [ -s "$file" ] || fail "$file is missing"
done
zcat /usr/share/man/man1/kavorin.1.gz | grep -q '^\.TH KAVORIN 1' ||
    fail "the man page is not a kavorin man page"
zcat /usr/share/man/man1/kavorin.1.gz | grep -q '^\.SH KEYS' || fail "the man page has no KEYS section"
# The README of someone who runs the program: how to use it, not how to build it.
readme=$(zcat /usr/share/doc/kavorin/README.md.gz) || fail "README.md.gz is not gzip"
[[ $readme == "# kavorin"$'\n'* ]] || fail "README.md.gz does not begin with the title"
grep -qx '## Using kavorin' <<<"$readme" || fail "README.md.gz has no \"Using kavorin\" part"
! grep -qE '^## (Quick start|Building|Installing|Development)' <<<"$readme" ||
    fail "README.md.gz holds the build's parts: $(grep -E '^## (Quick|Build|Install|Devel)' <<<"$readme")"
! grep -q 'user-readme' <<<"$readme" || fail "README.md.gz keeps the marks of its parts"
zcat /usr/share/doc/kavorin/changelog.gz | head -n 1 | grep -qF "kavorin ($version)" ||
    fail "changelog.gz does not begin with version $version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$worksheet" "$work/borrower.kvr"
cd "$work"

# The installed program in an empty environment, so that no setting of this
# machine (a printer, a module directory) takes part; no terminal.
run() {
    env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 timeout 30 "$kavorin" "$@" </dev/null
}

shown=$(run --version) || fail "kavorin --version failed"
first=$(printf '%s\n' "$shown" | head -n 1)
[[ "$first" == kavorin* && " $first " == *" $version "* ]] ||
    fail "kavorin --version says \"$first\", the package is $version"
echo "package check: --version: $first"

# All three pages to a file.
run --print borrower --printer "file:$work/pages.prn" ||
    fail "kavorin --print to file: failed"
[ -s pages.prn ] || fail "--print to file: wrote nothing"
pages=$(grep -aoE 'Page [0-9] of 3' pages.prn | tr '\n' ' ')
[ "$pages" = "Page 1 of 3 Page 2 of 3 Page 3 of 3 " ] ||
    fail "--print to file: printed pages \"$pages\", not pages 1, 2 and 3"
grep -aqF "$client" pages.prn || fail "--print to file: the client's name is not on the pages"
echo "package check: --print to file: $(wc -c <pages.prn) bytes, 3 pages"

# The same pages as a PDF, through the installed PDF module.
run --print borrower --printer "pdf:$work/pages.pdf" ||
    fail "kavorin --print to pdf: failed"
file -b pages.pdf | grep -q '^PDF document' || fail "--print to pdf: wrote no PDF ($(file -b pages.pdf))"
pdf_pages=$(pdfinfo pages.pdf | sed -n 's/^Pages: *//p')
[ "$pdf_pages" = 3 ] || fail "--print to pdf: the PDF has ${pdf_pages:-no} pages, not 3"
pdftotext -layout pages.pdf pages.txt
grep -qF "$client" pages.txt || fail "--print to pdf: the client's name is not in the PDF's text"
grep -qF "Page 3 of 3" pages.txt || fail "--print to pdf: page 3 is not in the PDF's text"
echo "package check: --print to pdf: $(wc -c <pages.pdf) bytes, 3 pages"

echo "package check: passed"
