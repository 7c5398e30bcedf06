#!/usr/bin/env bash
# Runs the key scripts of transcript.cpp through the program as an older
# commit has it and as this tree has it, and compares the two sets of
# transcripts in full: every frame, wait, bell, printed byte and file.
#
#   bash tests/compare/compare.sh [COMMIT]      COMMIT: main unless given
#
# The older commit is exported (git archive) into a temporary directory and
# given this tree's tests/compare/, so both programs run the same scripts;
# each is built there, outside the tree. Where this tree's tool does not
# build against the older program (a function it calls was renamed since),
# the older commit's own tool is used, if it has one: then only the scripts
# both tools have are compared, and the others are named. CMAKE_OPTIONS
# passes more to both configure steps. Exits 0 when every transcript
# compared is the same; otherwise the differences are shown and kept in the
# directory named at the end.
set -euo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
base=${1:-main}
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-compare-XXXXXX")
keep=0
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

mkdir -p "$work/old"
git -C "$tree" archive "$base" | tar -x -C "$work/old"
if [ -d "$work/old/tests/compare" ]; then mv "$work/old/tests/compare" "$work/own-compare"; fi
cp -r "$tree/tests/compare" "$work/old/tests/compare"
if ! grep -q 'add_subdirectory(compare)' "$work/old/tests/CMakeLists.txt"; then
  printf '\nadd_subdirectory(compare)\n' >>"$work/old/tests/CMakeLists.txt"
fi

build() {  # source directory, build directory; false when it does not build
  # shellcheck disable=SC2086  # CMAKE_OPTIONS is a list of options
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORIN_BENCH=OFF \
    ${CMAKE_OPTIONS:-} >"$2.log" 2>&1 || { cat "$2.log"; exit 1; }
  cmake --build "$2" -j "$jobs" --target kavorin_transcript >>"$2.log" 2>&1
}
echo "--- building the transcript tool of $base and of the tree"
if ! build "$work/old" "$work/old-build"; then
  if [ ! -d "$work/own-compare" ]; then
    tail -n 60 "$work/old-build.log"
    echo "this tree's tests/compare does not build against $base, which has no tool of its own"
    exit 1
  fi
  echo "this tree's tool does not build against $base (see $work/old-build.log); using the tool of $base"
  keep=1
  rm -rf "$work/old/tests/compare"
  mv "$work/own-compare" "$work/old/tests/compare"
  build "$work/old" "$work/old-build" || { tail -n 60 "$work/old-build.log"; exit 1; }
fi
build "$tree" "$work/new-build" || { tail -n 60 "$work/new-build.log"; exit 1; }

corpus="$tree/tests/fuzz/corpus/program_keys"
"$work/old-build/tests/compare/kavorin_transcript" --corpus "$corpus" --write "$work/old-transcripts" \
  >"$work/old-summary.txt"
"$work/new-build/tests/compare/kavorin_transcript" --corpus "$corpus" --write "$work/new-transcripts" \
  >"$work/new-summary.txt"

echo "--- $base: $(tail -n 1 "$work/old-summary.txt"); the tree: $(tail -n 1 "$work/new-summary.txt")"
status=0
compared=0
for file in "$work"/new-transcripts/*.txt; do
  name=$(basename "$file")
  if [ ! -f "$work/old-transcripts/$name" ]; then
    echo "only the tree has the script ${name%.txt}: not compared"
    continue
  fi
  compared=$((compared + 1))
  if ! diff "$work/old-transcripts/$name" "$file" >>"$work/differences.txt"; then
    echo "DIFFERS: ${name%.txt}"
    status=1
  fi
done
for file in "$work"/old-transcripts/*.txt; do
  name=$(basename "$file")
  [ -f "$work/new-transcripts/$name" ] || echo "only $base has the script ${name%.txt}: not compared"
done
if [ "$status" = 0 ]; then
  echo "every transcript compared is the same: $compared scripts"
  exit 0
fi
keep=1
head -n 80 "$work/differences.txt"
echo "--- the transcripts differ; all of it in $work (differences.txt, old-transcripts/, new-transcripts/)"
exit 1
