#!/usr/bin/env bash
# The program binary links nothing of the print stack: every shared library
# the dynamic linker loads for it at start (ldd, so also what those pull in)
# is ncursesw's, the C++ runtime's or the C library's (and a sanitizer
# runtime in a sanitizer build). CUPS and cairo come only with the printer
# modules, loaded when a print goes to them. Nor does it set up the C++
# standard streams at every start (a <iostream> anywhere in the program
# does, touching a good part of libstdc++): it writes with stdio.
#
# usage: linkage_test.sh PATH-TO-kavorin
set -uo pipefail
program=${1:?usage: linkage_test.sh PATH-TO-kavorin}

allowed='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|ld-linux-[a-z0-9_-]+\.so\.[0-9]+|libncursesw\.so\.[0-9]+|libtinfo\.so\.[0-9]+|libstdc\+\+\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libc\.so\.6|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+)$'
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

loaded=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
names=$(awk '{ n = $1; sub(".*/", "", n); print n }' <<<"$loaded")
grep -qx 'libncursesw\.so\.[0-9]*' <<<"$names" || fail "ldd does not list ncursesw: $loaded"
while read -r lib; do
    [[ $lib =~ $allowed ]] || fail "the program loads $lib at start"
done <<<"$names"
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qiE 'cups|cairo' <<<"$needed" && fail "the program names $(grep -iE 'cups|cairo' <<<"$needed" | tr '\n' ' ')as needed"
# GCC's <iostream> puts a std::ios_base::Init object in every file that
# includes it; its constructor then names the class's constructor.
symbols=$(nm -C "$program") || { echo "nm failed on $program"; exit 1; }
if grep -qF 'std::ios_base::Init::Init()' <<<"$symbols"; then
    fail "the program sets up the standard streams at start (some file includes <iostream>)"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the program loads only: $(tr '\n' ' ' <<<"$names")"
