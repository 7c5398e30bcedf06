#!/usr/bin/env bash
# make deb-web, first step: lays out the files of the kavorin-web package in
# STAGE/root, as they are installed: the server with its production Node
# modules (npm ci --omit=dev in this copy, node-pty compiled here for this
# machine) under usr/lib/kavorin-web, the command, the man page, the
# documentation, the systemd unit, the system user and /etc/kavorin-web.
# CPack (build/CPackWebConfig.cmake) then makes the .deb of that tree.
#   stage.sh SOURCE_DIR STAGE
set -euo pipefail

[ $# -eq 2 ] || {
    echo "usage: stage.sh SOURCE_DIR STAGE" >&2
    exit 2
}
source_dir=$(cd "$1" && pwd)
stage=$2
web="$source_dir/web"
here="$source_dir/packaging/web"
root="$stage/root"
lib="$root/usr/lib/kavorin-web"

fail() {
    echo "stage.sh: $*" >&2
    exit 1
}

umask 022
rm -rf "$stage"
mkdir -p "$lib"

# The server as it is in the tree; the development tools, the tests and the
# benchmarks stay out.
for part in bin server page package.json package-lock.json .npmrc; do
    [ -e "$web/$part" ] || fail "$web/$part is missing"
    cp -R "$web/$part" "$lib/"
done

# The page's font faces stay; the script that cut them works in the source
# tree, and their licence is in the copyright file.
rm -f "$lib/page/fonts/make-subset.sh" "$lib/page/fonts/LICENSE"
[ -s "$lib/page/fonts/kavorin-mono.ttf" ] || fail "the page's font $web/page/fonts/kavorin-mono.ttf is missing"

# node-gyp compiles node-pty against the headers of the Node.js that runs it;
# where they are installed with it (/usr/include/node), it is told so instead
# of fetching them.
if [ -z "${npm_config_nodedir:-}" ] && [ -f /usr/include/node/common.gypi ]; then
    export npm_config_nodedir=/usr
fi
# Linked as kavorin is: the relocation table read-only, resolved at load.
export LDFLAGS="${LDFLAGS:-} -Wl,-z,relro,-z,now"
echo "stage.sh: npm ci --omit=dev in $lib"
(cd "$lib" && npm ci --omit=dev --no-audit --no-fund --loglevel=error)
rm -f "$lib/.npmrc"

# node-pty: only what runs here. Its build leaves the compiled module in
# build/Release beside the intermediate files; its package also carries the
# modules built for Windows and macOS and the sources of both. (node-addon-api,
# the headers node-pty was compiled with, keeps its headers; its tools are for
# its own development.)
pty="$lib/node_modules/node-pty"
[ -f "$pty/build/Release/pty.node" ] || fail "node-pty was not compiled ($pty/build/Release/pty.node)"
mv "$pty/build/Release/pty.node" "$stage/pty.node"
rm -rf "$pty/build" "$pty/prebuilds" "$pty/third_party" "$pty/deps" "$pty/src" "$pty/scripts" \
    "$pty/binding.gyp" "$lib/node_modules/node-addon-api/tools"
mkdir -p "$pty/build/Release"
mv "$stage/pty.node" "$pty/build/Release/pty.node"

# ldapts names type declarations among its dependencies (@types/asn1, which
# brings @types/node and undici-types, and strict-event-emitter-types): only
# its own .d.ts files refer to them, nothing that runs, so they stay out.
rm -rf "$lib/node_modules/@types" "$lib/node_modules/undici-types" \
    "$lib/node_modules/strict-event-emitter-types"
(cd "$lib" && node --input-type=module -e 'await import("ldapts")') ||
    fail "ldapts does not load without the type declarations"

# Every ELF file left is for this machine, and stripped as Debian strips
# shared objects (the symbol table goes; the dynamic symbols Node needs to
# load the module stay).
machine=$(LC_ALL=C file -bL /bin/sh | sed -n 's/^ELF [^,]*, \([^,]*\),.*/\1/p')
while IFS= read -r -d '' file; do
    type=$(LC_ALL=C file -b "$file")
    case "$type" in
    ELF*) ;;
    *) continue ;;
    esac
    [[ "$type" == *", $machine,"* ]] || fail "$file is not for this machine ($machine): $type"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
    chmod 0644 "$file"
done < <(find "$lib/node_modules" -type f -print0)

# The stripped module still loads, and runs a program in a pseudo-terminal.
shown=$(cd "$lib" && node --input-type=module -e '
    import pty from "node-pty";
    const p = pty.spawn("/bin/echo", ["pty works"], { cols: 80, rows: 25 });
    let out = "";
    p.onData((d) => (out += d));
    p.onExit(() => process.stdout.write(out.trim()));
') || fail "node-pty does not load after stripping"
[ "$shown" = "pty works" ] || fail "node-pty ran /bin/echo and read \"$shown\""

# Every Node package in the package is named in the copyright file.
while IFS= read -r -d '' manifest; do
    name=${manifest#"$lib/node_modules/"}
    name=${name%/package.json}
    grep -qF "usr/lib/kavorin-web/node_modules/$name/*" "$here/copyright" ||
        fail "the Node package $name is not in packaging/web/copyright"
done < <(find "$lib/node_modules" -mindepth 2 -maxdepth 3 -name package.json \
    -not -path '*/node_modules/*/node_modules/*' -print0)

# The start without systemd, which reads what the unit reads.
install -m 0755 "$here/start" "$lib/start"

# The command, through the entry's own folder (Node follows the link, so the
# server's modules are found beside the entry).
chmod 0755 "$lib/bin/kavorin-web"
mkdir -p "$root/usr/bin"
ln -s ../lib/kavorin-web/bin/kavorin-web "$root/usr/bin/kavorin-web"

# The man page, the copyright and the release history (named for this
# package), compressed as Debian keeps them.
doc="$root/usr/share/doc/kavorin-web"
mkdir -p "$doc"
cp "$here/copyright" "$doc/copyright"
sed 's/^kavorin (/kavorin-web (/' "$source_dir/doc/changelog" | gzip -9n >"$doc/changelog.gz"
[ -f "$source_dir/doc/kavorin-web.1" ] || fail "$source_dir/doc/kavorin-web.1 is missing"
mkdir -p "$root/usr/share/man/man1"
gzip -9n <"$source_dir/doc/kavorin-web.1" >"$root/usr/share/man/man1/kavorin-web.1.gz"

# The service, its system user, its options and the office's kavorin.ini.
install -D -m 0644 "$here/kavorin-web.service" "$root/usr/lib/systemd/system/kavorin-web.service"
install -D -m 0644 "$here/kavorin-web.sysusers" "$root/usr/lib/sysusers.d/kavorin-web.conf"
install -D -m 0644 "$here/options" "$root/etc/kavorin-web/options"
install -D -m 0644 "$here/kavorin.ini" "$root/etc/kavorin-web/kavorin.ini"

# The maintainer scripts and the list of conffiles, for CPack.
mkdir -p "$stage/control"
for script in postinst prerm postrm; do
    install -m 0755 "$here/$script" "$stage/control/$script"
done
install -m 0644 "$here/conffiles" "$stage/control/conffiles"

echo "stage.sh: $(du -sh "$root" | cut -f1) staged in $root"
