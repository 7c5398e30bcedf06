#!/usr/bin/env bash
# Makes the page's two font faces, kavorin-mono.ttf and kavorin-mono-bold.ttf
# (committed beside this script), from Debian's DejaVu Sans Mono
# (fonts-dejavu-core) with pyftsubset (fonttools): only the glyphs the
# program can draw, code page 437 as src/console/cp437.h shows each byte,
# and the punctuation of the page's own texts. Hinting and every name entry
# (the copyright and the licence among them, in the Unicode and the older
# Macintosh forms) are kept.
#
# usage: web/page/fonts/make-subset.sh [FONT_DIR]   (then commit both files)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fonts=${1:-/usr/share/fonts/truetype/dejavu}
table="$here/../../../src/console/cp437.h"

# The 256 glyphs of kCp437Glyphs, as U+XXXX, and the page's — … ‘ ’ “ ”.
glyphs=$(sed -n '/kCp437Glyphs = {/,/};/p' "$table" | grep -o '0x[0-9A-Fa-f]\{4\}' | sed 's/^0x/U+/')
[ "$(wc -l <<<"$glyphs")" -eq 256 ] || {
    echo "make-subset.sh: $table does not give 256 glyphs" >&2
    exit 1
}
unicodes=$(printf '%s\n' $glyphs U+2013 U+2014 U+2018 U+2019 U+201C U+201D U+2026 | sort -u | paste -sd,)

for face in "DejaVuSansMono kavorin-mono" "DejaVuSansMono-Bold kavorin-mono-bold"; do
    read -r from to <<<"$face"
    pyftsubset "$fonts/$from.ttf" --unicodes="$unicodes" --layout-features= \
        --name-IDs='*' --name-languages='*' --name-legacy --notdef-outline --drop-tables+=FFTM \
        --output-file="$here/$to.ttf"
    echo "make-subset.sh: $to.ttf, $(stat -c %s "$here/$to.ttf") bytes"
done
