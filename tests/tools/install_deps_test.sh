#!/usr/bin/env bash
# Test of tools/install-deps against stand-ins for dpkg-query, apt-get, sudo
# and id on a PATH of their own (nothing of the system's: the script must need
# no other program), case by case: what dpkg knows, who runs it, whether
# sudo and apt are there; then its status, what it prints and which commands
# it ran, in order.
#
# usage: install_deps_test.sh PATH-TO-install-deps
set -uo pipefail
script=$(realpath "${1:?usage: install_deps_test.sh PATH-TO-install-deps}")
bash=$(command -v bash)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-install-deps.XXXXXX") || exit 1
trap 'rm -rf "${work:?}"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { [[ $2 == "$3" ]] || fail "$1: expected '$2', got '$3'"; }

# The stand-ins write one line per call to $work/calls. dpkg-query answers
# from $work/dpkg, lines "PACKAGE STATE": "unknown" (dpkg has never heard of
# it), "removed" (its configuration files are left) or "not-installed"; every
# package not named there is installed.
mkdir "$work/stand-ins"
stand_in() {
    printf '#!%s\n%s\n' "$bash" "$2" >"$work/stand-ins/$1"
    chmod +x "$work/stand-ins/$1"
}
stand_in dpkg-query '
calls=$CALLS; echo "dpkg-query $*" >>"$calls"
[[ $1 == -W && $2 == "-f=\${Package} \${Status}\n" ]] || { echo "unexpected: $*" >&2; exit 9; }
shift 2
declare -A state=()
while read -r package how; do state[$package]=$how; done <"$DPKG_TABLE"
status=0
for package in "$@"; do
    case ${state[$package]:-installed} in
    unknown) echo "dpkg-query: no packages found matching $package" >&2; status=1 ;;
    removed) echo "$package deinstall ok config-files" ;;
    not-installed) echo "$package unknown ok not-installed" ;;
    installed) echo "$package:amd64 install ok installed" ;;
    esac
done
exit $status'
stand_in apt-get '
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$CALLS"
[[ ${APT_FAILS:-} == "$1" ]] && exit 100
exit 0'
# sudo as Debian's runs it: the environment reset, VAR=VALUE words set.
stand_in sudo '
echo "sudo $*" >>"$CALLS"
env=()
while [[ $1 == *=* ]]; do env+=("$1"); shift; done
unset DEBIAN_FRONTEND
for setting in "${env[@]}"; do export "$setting"; done
exec "$@"'
stand_in id '[[ $1 == -u ]] && echo "$USER_ID"'
stand_in node 'exit 0'
stand_in npm 'exit 0'

# run NAME UID HAVE ENV DPKG GROUPS: a directory of the stand-ins in HAVE
# ("all" is dpkg-query, apt-get, sudo and id) as the whole PATH; ENV, words
# VAR=VALUE for the script's environment; DPKG, "PACKAGE:STATE" words for the
# table. $status, $out, $err and $calls afterwards.
run() {
    local name=$1 uid=$2 have=$3 env=$4 dpkg=$5 groups=$6 tool entry
    rm -rf "${work:?}/bin" && mkdir "$work/bin"
    [[ $have == all* ]] && have="dpkg-query apt-get sudo id${have#all}"
    for tool in $have; do ln -s "$work/stand-ins/$tool" "$work/bin/$tool"; done
    : >"$work/dpkg"
    for entry in $dpkg; do echo "${entry%%:*} ${entry#*:}" >>"$work/dpkg"; done
    : >"$work/calls"
    # shellcheck disable=SC2086 # ENV and GROUPS are lists of words
    env -i PATH="$work/bin" CALLS="$work/calls" DPKG_TABLE="$work/dpkg" USER_ID="$uid" $env \
        "$bash" "$script" $groups >"$work/out" 2>"$work/err"
    status=$?
    out=$(<"$work/out")
    err=$(<"$work/err")
    calls=$(grep -v '^dpkg-query' "$work/calls")
    [[ $err != *unexpected:* ]] || fail "$name: dpkg-query asked otherwise than expected: $err"
}

everything="build tests web ci"
query="dpkg-query -W -f=\${Package} \${Status}\n"
apt_install="apt-get install -y -q --no-install-recommends"
nonint="[DEBIAN_FRONTEND=noninteractive]"

# --- nothing missing: silent, and apt is never called ----------------------
run "all there, root" 0 all "" "" "$everything"
expect "all there: status" 0 "$status"
expect "all there: output" "" "$out$err"
expect "all there: commands" "" "$calls"
# One dpkg-query for every package of every group, each asked once
# (fonts-dejavu-core and poppler-utils are in two groups).
asked=$(sed -n 's/^dpkg-query -W -f=${Package} ${Status}\\n //p' "$work/calls")
expect "all there: one dpkg-query" 1 "$(grep -c . "$work/calls")"
for package in g++ nlohmann-json3-dev libgtest-dev tmux libcairo2-dev chromium xdotool slapd nginx openssl \
    lintian; do
    [[ " $asked " == *" $package "* ]] || fail "all there: $package is not asked about ($asked)"
done
expect "all there: fonts-dejavu-core once" 1 "$(tr ' ' '\n' <<<"$asked" | grep -cx fonts-dejavu-core)"

run "all there, not root" 1000 all "" "" "$everything"
expect "all there, not root: status and output" "0" "$status$out$err$calls"

# The default group is the build's: a missing test tool is no concern.
run "default group" 1000 all "" "tmux:unknown chromium:unknown" ""
expect "default group: status and output" "0" "$status$out$err$calls"
expect "default group: asks about the build only" \
    "$query g++ cmake make libncurses-dev nlohmann-json3-dev" "$(<"$work/calls")"

# --- missing, as root: apt-get update, then one install of all of them -----
run "root" 0 all "" "cmake:unknown tmux:removed lintian:not-installed libgtest-dev:unknown" \
    "$everything"
expect "root: status" 0 "$status"
expect "root: output" "install-deps: these packages are missing:
  to build the program: cmake
  to build and run the tests, printing to CUPS and PDF included: libgtest-dev tmux
  for CI: clang, formatting, linting and the Debian package: lintian
install-deps: installing them: $apt_install cmake libgtest-dev tmux lintian" "$out"
expect "root: nothing on stderr" "" "$err"
expect "root: commands" "apt-get update -qq $nonint
$apt_install cmake libgtest-dev tmux lintian $nonint" "$calls"

# A package of two groups is installed once, under the first group named.
run "two groups" 0 all "" "fonts-dejavu-core:unknown" "web tests"
expect "two groups: output" "install-deps: these packages are missing:
  for the web gateway and its tests: fonts-dejavu-core
install-deps: installing them: $apt_install fonts-dejavu-core" "$out"
expect "two groups: commands" "apt-get update -qq $nonint
$apt_install fonts-dejavu-core $nonint" "$calls"

# --- not root: through sudo, or the command to run as root ----------------
run "sudo" 1000 all "" "nlohmann-json3-dev:unknown" build
expect "sudo: status" 0 "$status"
expect "sudo: last line" \
    "install-deps: installing them: sudo DEBIAN_FRONTEND=noninteractive $apt_install nlohmann-json3-dev" \
    "${out##*$'\n'}"
expect "sudo: commands" "sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq $nonint
sudo DEBIAN_FRONTEND=noninteractive $apt_install nlohmann-json3-dev
$apt_install nlohmann-json3-dev $nonint" "$calls"

run "no sudo" 1000 "dpkg-query apt-get id" "" "make:unknown g++:removed" build
expect "no sudo: status" 1 "$status"
expect "no sudo: output" "install-deps: these packages are missing:
  to build the program: g++ make
install-deps: not root and no sudo: as root, run
  apt-get update && DEBIAN_FRONTEND=noninteractive $apt_install g++ make
(for example in su -), then start make again; KAVORIN_NO_INSTALL=1 skips this step." "$out"
expect "no sudo: nothing run" "" "$calls"

# --- a failing apt-get stops the script with its status --------------------
run "update fails" 0 all "APT_FAILS=update" "cmake:unknown" build
expect "update fails: status" 100 "$status"
expect "update fails: no install after it" "apt-get update -qq $nonint" "$calls"
run "install fails" 0 all "APT_FAILS=install" "cmake:unknown" build
expect "install fails: status" 100 "$status"

# --- Node from elsewhere: node and npm on PATH count as installed ----------
run "node on PATH" 0 "all node npm" "" "nodejs:unknown npm:unknown" web
expect "node on PATH: status and output" "0" "$status$out$err$calls"
run "npm not on PATH" 0 "all node" "" "nodejs:unknown npm:unknown" web
expect "npm not on PATH: commands" "apt-get update -qq $nonint
$apt_install npm $nonint" "$calls"

# --- no apt: the packages listed, nothing run -----------------------------
for have in "id sudo" "dpkg-query id" "apt-get id"; do
    run "no apt ($have)" 0 "$have" "" "" "build tests"
    expect "no apt ($have): status" 0 "$status"
    expect "no apt ($have): output" "install-deps: this system has no apt; kavorin needs these packages (Debian's names):
  to build the program: g++ cmake make libncurses-dev nlohmann-json3-dev
  to build and run the tests, printing to CUPS and PDF included: libgtest-dev libbenchmark-dev tmux cups-daemon cups-client poppler-utils libcups2-dev libcairo2-dev pkg-config fonts-dejavu-core
Install them with the system's own package manager; KAVORIN_NO_INSTALL=1 skips this list." "$out"
    expect "no apt ($have): nothing run" "" "$(<"$work/calls")"
done

# --- KAVORIN_NO_INSTALL=1: nothing asked, nothing run ----------------------
run "no install" 0 all "KAVORIN_NO_INSTALL=1" "cmake:unknown" "$everything"
expect "no install: status and output" "0" "$status$out$err"
expect "no install: nothing run" "" "$(<"$work/calls")"
run "no install off" 0 all "KAVORIN_NO_INSTALL=0" "cmake:unknown" build
expect "KAVORIN_NO_INSTALL=0 installs" "apt-get update -qq $nonint
$apt_install cmake $nonint" "$calls"

# --- a group it does not know ----------------------------------------------
run "unknown group" 0 all "" "" "build docs"
expect "unknown group: status" 2 "$status"
expect "unknown group: message" 'install-deps: unknown group "docs" (known: build tests web ci)' "$err"
expect "unknown group: nothing run" "" "$(<"$work/calls")"

if [[ $failures -gt 0 ]]; then
    echo "$failures failed"
    exit 1
fi
echo "install-deps: every case passed"
