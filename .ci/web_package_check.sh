#!/usr/bin/env bash
# Checks the installed kavorin-web package (and the kavorin package it runs),
# as root, on a machine without systemd running: the files, the system user
# and the data folder it made, the unit as systemd reads it; then the
# installed server started as its user on a loopback port (as the unit
# would: the office's kavorin.ini put in place by the unit's own ExecStartPre
# line), an officer added, and in Chromium a login, a save and a print in
# the page (.ci/web_package_session.mjs); SIGTERM to the server leaves the
# rescue file; then both packages purged, and what is left: no user, no unit,
# no files of the package, and the data folder with the worksheets kept.
# .ci/run installs both packages before; this script purges them. It needs
# web/node_modules (make web) for puppeteer-core, and Debian's chromium.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
data=/var/lib/kavorin-web
unit=/usr/lib/systemd/system/kavorin-web.service
officer=officer1
password="package-check-$RANDOM$RANDOM"

fail() {
    echo "web package check: $*" >&2
    exit 1
}
say() { echo "web package check: $*"; }

[ "$(id -u)" = 0 ] || fail "run me as root (I install, start as another user and purge)"
[ -d "$here/../web/node_modules/puppeteer-core" ] || fail "web/node_modules has no puppeteer-core: run make web"

# The packages, of one version.
version=$(dpkg-query -W -f='${Version}' kavorin-web) || fail "kavorin-web is not installed"
kavorin_version=$(dpkg-query -W -f='${Version}' kavorin) || fail "kavorin is not installed"
[ "$version" = "$kavorin_version" ] || fail "kavorin-web is $version, kavorin $kavorin_version"
say "kavorin-web $version"

# The files.
[ -L /usr/bin/kavorin-web ] || fail "/usr/bin/kavorin-web is not the link to the server"
for file in /usr/lib/kavorin-web/bin/kavorin-web /usr/lib/kavorin-web/server/serve.js /usr/lib/kavorin-web/start \
    /usr/lib/kavorin-web/node_modules/node-pty/build/Release/pty.node "$unit" \
    /usr/lib/kavorin-web/page/fonts/kavorin-mono.ttf /usr/lib/kavorin-web/page/fonts/kavorin-mono-bold.ttf \
    /usr/lib/sysusers.d/kavorin-web.conf /etc/kavorin-web/options /etc/kavorin-web/kavorin.ini \
    /usr/share/doc/kavorin-web/copyright /usr/share/doc/kavorin-web/changelog.gz; do
    [ -s "$file" ] || fail "$file is missing"
done
zcat /usr/share/man/man1/kavorin-web.1.gz | grep -q '^\.TH KAVORIN-WEB 1' ||
    fail "the man page kavorin-web(1) is not installed"
for tool in typescript prettier puppeteer-core; do
    [ -e "/usr/lib/kavorin-web/node_modules/$tool" ] && fail "the development tool $tool is in the package"
done
shown=$(/usr/bin/kavorin-web --version) || fail "kavorin-web --version failed"
say "--version: $shown"

# The system user, and the data folder it owns.
entry=$(getent passwd kavorin-web) || fail "there is no user kavorin-web"
IFS=: read -r _ _ uid _ _ home shell <<<"$entry"
[ "$uid" -lt 1000 ] || fail "kavorin-web is not a system user (uid $uid)"
[ "$home" = "$data" ] && [ "$shell" = /usr/sbin/nologin ] ||
    fail "kavorin-web has the home $home and the shell $shell"
[ "$(stat -c '%U:%G %a' "$data")" = "kavorin-web:kavorin-web 700" ] ||
    fail "$data is $(stat -c '%U:%G %a' "$data"), not kavorin-web's own with mode 700"
say "the system user kavorin-web (uid $uid) owns $data"

# The unit as systemd reads it (the man page it names is checked above).
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify $unit failed"
    say "systemd-analyze verify: the unit is sound"
fi
for setting in User=kavorin-web StateDirectory=kavorin-web NoNewPrivileges=yes ProtectSystem=strict \
    ProtectHome=yes PrivateTmp=yes; do
    grep -qx "$setting" "$unit" || fail "the unit has no $setting"
done
grep -qE '^(RestrictNamespaces|PrivateUsers|ProtectKernelTunables)=' "$unit" &&
    fail "the unit sets what stops bubblewrap"
grep -qx 'ExecStart=/usr/bin/kavorin-web --data /var/lib/kavorin-web $KAVORIN_WEB_OPTIONS' "$unit" ||
    fail "the unit starts something else than the server on $data"

work=$(mktemp -d)
chmod 0755 "$work"
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# As the unit would run it: its ExecStartPre line (the office's kavorin.ini
# into the data folder) and the server, as the user kavorin-web in an empty
# environment; a port of its own choosing on loopback.
cd /
service=(runuser -u kavorin-web -- env -i PATH=/usr/bin:/bin LANG=C.UTF-8 STATE_DIRECTORY="$data")
as_service() { "${service[@]}" "$@"; }
# The office's own limits in its kavorin.ini (a conffile, as an office would
# edit it), which each new officer's folder must start with.
printf '0,0,30,40,""\r\n' >/etc/kavorin-web/kavorin.ini
pre=$(sed -n 's/^ExecStartPre=//p' "$unit")
as_service sh -c "$pre" || fail "the unit's ExecStartPre failed: $pre"
cmp -s /etc/kavorin-web/kavorin.ini "$data/kavorin.ini" || fail "ExecStartPre did not put kavorin.ini in $data"
printf '%s\n' "$password" | as_service /usr/bin/kavorin-web user add "$officer" --data "$data" --password-stdin ||
    fail "kavorin-web user add $officer failed"
as_service /usr/bin/kavorin-web user list --data "$data" | grep -qx "$officer" ||
    fail "kavorin-web user list does not show $officer"
say "the officer $officer added"

"${service[@]}" /usr/bin/kavorin-web --data "$data" --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
runuser_pid=$!
url=
for _ in $(seq 100); do
    url=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\)/.*|\1|p' "$work/server.log")
    [ -n "$url" ] && break
    kill -0 "$runuser_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$url" ] || fail "the server did not start: $(cat "$work/server.log")"
# The server itself, the child of runuser: the one to send SIGTERM to.
server_pid=$(ps -o pid= --ppid "$runuser_pid" | tr -d ' ')
[ "$(ps -o uid= -p "$server_pid" | tr -d " ")" = "$uid" ] || fail "the server does not run as kavorin-web"
say "the installed server listens on $url as kavorin-web (process $server_pid)"

node "$here/web_package_session.mjs" "$url" "$officer" "$password" "30/40 %" "$server_pid" "$work" ||
    fail "the session in Chromium failed; the server said: $(cat "$work/server.log")"

status=0
wait "$runuser_pid" || status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with status $status after SIGTERM: $(cat "$work/server.log")"
say "the server ended with status 0"
grep -q "login officer=$officer" "$work/server.log" || fail "the server's log has no login of $officer"
grep -q "$password" "$work/server.log" && fail "the server's log has the password"

# What the session left in the officer's folder.
folder="$data/home/$officer"
saved=$(find "$folder" -maxdepth 1 -iname checked.kvr | head -n 1)
[ -n "$saved" ] || fail "no checked.kvr in $folder: $(ls -A "$folder")"
grep -qF "PACKAGE CHECK" "$saved" || fail "$saved does not hold the client's name"
rescue="$folder/kavorin.save.kvr"
[ -s "$rescue" ] || fail "SIGTERM left no rescue file $rescue: $(ls -A "$folder")"
grep -qF "PACKAGE CHECK" "$rescue" || fail "the rescue file does not hold the client's name"
cmp -s "$saved" "$rescue" && fail "the rescue file does not hold the term typed after the save"
[ "$(stat -c %U "$rescue")" = kavorin-web ] || fail "the rescue file is not kavorin-web's"
pages=$(pdfinfo "$work/print.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 3 ] || fail "the printed PDF has ${pages:-no} pages, not 3"
pdftotext -layout "$work/print.pdf" "$work/print.txt"
grep -qF "PACKAGE CHECK" "$work/print.txt" || fail "the client's name is not in the printed PDF"
say "in $folder: $(basename "$saved"), kavorin.save.kvr; the print: 3 pages with the client's name"

# Purged: the user, the unit, the files and the links go; the data stays.
apt-get purge -y -qq kavorin-web kavorin >"$work/purge.log" 2>&1 ||
    fail "apt-get purge failed: $(cat "$work/purge.log")"
getent passwd kavorin-web >/dev/null && fail "the user kavorin-web is still there after purge"
getent group kavorin-web >/dev/null && fail "the group kavorin-web is still there after purge"
for gone in "$unit" /lib/systemd/system/kavorin-web.service /usr/lib/sysusers.d/kavorin-web.conf \
    /etc/kavorin-web /usr/lib/kavorin-web /usr/bin/kavorin-web /usr/bin/kavorin \
    /usr/share/doc/kavorin-web; do
    [ -e "$gone" ] || [ -L "$gone" ] && fail "$gone is still there after purge"
done
links=$(find /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled \
    -name 'kavorin-web.service*' 2>/dev/null || true)
[ -z "$links" ] || fail "the service's links are still there after purge: $links"
[ -s "$data/users" ] && [ -s "$saved" ] && [ -s "$rescue" ] ||
    fail "purge did not keep the data in $data"
say "purged: no user, no unit, no files of the packages; $data kept with the users and the worksheets"
say "passed"
