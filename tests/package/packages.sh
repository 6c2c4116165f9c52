#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The Debian packages as a packager builds them, from the release tarball:
# tools/release.sh twice (with another umask and time zone), which must give
# the same bytes; that tarball as the .orig.tar.xz of a 3.0 (quilt) source
# package, with debian/ beside it; dpkg-buildpackage twice, each from its
# own unpacked copy (the second in folders of other names, with another
# umask, time zone and locale, and with DEB_BUILD_OPTIONS=nocheck, so that
# neither builds nor runs the tests), which must give byte-identical
# packages; lintian on the
# source package and every binary one, which must find nothing that is not
# overridden with a reason; and what each package holds, depends on and
# does.
# With PLAIN_BUILD, the first build's tests are held to that plain build's
# list (build_tests.sh).
#   packages.sh OUT [PLAIN_BUILD]   (the packages end up in OUT/a, the tarball in OUT/release)
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(realpath -m "$1")
PLAIN=${2:+$(realpath "$2")}
JOBS=${JOBS:-$(nproc)}
TMP=$(mktemp -d /tmp/normflip-packages.XXXXXX)
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config" WINDIR="$TMP/windows"
export CARDI2C_SHM="/normflip-packages-$$" CARDI2C_BUS=sim
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$WINDIR"
trap 'rm -rf "$TMP"; rm -f "/dev/shm$CARDI2C_SHM" "/dev/shm$CARDI2C_SHM.undo" "/dev/shm$CARDI2C_SHM.lock"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
say() { printf 'packages: %s\n' "$*"; }

VERSION=$(dpkg-parsechangelog -l "$SOURCE/debian/changelog" -SVersion)
UPSTREAM=${VERSION%-*}
[ "$UPSTREAM" != "$VERSION" ] || fail "debian/changelog: $VERSION has no Debian revision"
ARCH=$(dpkg-architecture -qDEB_HOST_ARCH)
MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
PACKAGES=(libcardi2c0 libcardi2c-dev cardi2c normflip)

# The release tarball, twice.
rm -rf "$OUT/a" "$OUT/b" "$OUT/release"
TARBALL="$OUT/release/normflip-$UPSTREAM.tar.xz"
"$SOURCE/tools/release.sh" "$OUT/release" >/dev/null
(umask 0077 && TZ=Pacific/Kiritimati "$SOURCE/tools/release.sh" "$TMP/release") >/dev/null
cmp -s "$TARBALL" "$TMP/release/normflip-$UPSTREAM.tar.xz" ||
    fail "two release tarballs of the same tree differ (diffoscope shows how)"
! tar --list --file="$TARBALL" | grep -q "^normflip-$UPSTREAM/debian/" || fail "the release tarball holds debian/"
say "the release tarball twice with the same bytes: $(basename "$TARBALL"), $(stat -c %s "$TARBALL") bytes"

# Two builds, at once, each from its own copy of the tarball and debian/.
"$SOURCE/tests/package/export_tree.sh" "$TMP/tree"
unpack() { # FOLDER
    mkdir -p "$1"
    tar --extract --file="$TARBALL" --directory="$1" --strip-components=1
    cp -R "$TMP/tree/debian" "$1/debian"
}
mkdir -p "$OUT/a"
cp "$TARBALL" "$OUT/a/normflip_$UPSTREAM.orig.tar.xz"
unpack "$OUT/a/normflip-$UPSTREAM"
unpack "$OUT/b/second-build/normflip"
build() { # TREE LOG [OPTION]: the first build makes the source package too
    (cd "$1" && dpkg-buildpackage -us -uc "${@:3}" -j"$JOBS" >"$2" 2>&1) ||
        fail "dpkg-buildpackage failed in $1: $(tail -n 30 "$2")"
}
build "$OUT/a/normflip-$UPSTREAM" "$OUT/a/build.log" &
first=$!
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=nocheck \
    build "$OUT/b/second-build/normflip" "$OUT/b/build.log" -b) &
second=$!
wait $first || exit 1
wait $second || exit 1
cmp -s "$TARBALL" "$OUT/a/normflip_$UPSTREAM.orig.tar.xz" || fail "the source package changed the tarball"
format=$(sed -n 's/^Format: //p' "$OUT/a/normflip_$VERSION.dsc")
[ "$format" = "3.0 (quilt)" ] || fail "the source package is of format $format"
grep -q "^ [0-9a-f]* [0-9]* normflip_$UPSTREAM.orig.tar.xz$" "$OUT/a/normflip_$VERSION.dsc" ||
    fail "the source package is not made of the release tarball"
grep -qE '^100% tests passed, 0 tests failed out of [0-9]+' "$OUT/a/build.log" ||
    fail "the build ran no tests, or not all passed: $(grep -E 'tests (passed|failed)' "$OUT/a/build.log")"
! grep -qE 'NORMFLIP_TESTS=ON|tests (passed|failed)' "$OUT/b/build.log" || fail "the build with nocheck built or ran the tests"
say "built from the tarball as 3.0 (quilt); the build's $(grep -oE 'out of [0-9]+' "$OUT/a/build.log" | grep -oE '[0-9]+$') tests passed, none with nocheck"
[ -z "$PLAIN" ] || say "of the build's tests, $("$SOURCE/tests/package/build_tests.sh" "$OUT/a/build.log" "$PLAIN" "$ARCH")"
A="$OUT/a" B="$OUT/b/second-build"

debs=$(cd "$A" && ls ./*.deb | sed 's|^\./||')
[ "$debs" = "$(cd "$B" && ls ./*.deb | sed 's|^\./||')" ] || fail "the two builds made different packages"
different=
for deb in $debs; do
    cmp -s "$A/$deb" "$B/$deb" || different="$different $deb"
done
if [ -n "$different" ]; then
    for deb in $different; do
        echo "$deb differs:" >&2
        diff <(dpkg-deb -I "$A/$deb" md5sums 2>/dev/null; dpkg-deb -I "$A/$deb" control) \
            <(dpkg-deb -I "$B/$deb" md5sums 2>/dev/null; dpkg-deb -I "$B/$deb" control) >&2 || true
    done
    fail "two builds of the same tree differ:$different (diffoscope shows how; the second was made with nocheck)"
fi
say "two builds, $(wc -w <<<"$debs") identical packages"

# lintian, as strict as it goes; the full report stays in OUT/lintian.txt.
changes="$A/normflip_${VERSION}_$ARCH.changes"
lintian_status=0
lintian -EviIL +pedantic --fail-on error,warning,info,pedantic,experimental "$changes" \
    >"$OUT/lintian.txt" 2>&1 || lintian_status=$?
tags=$(grep -E '^[EWIPX]: ' "$OUT/lintian.txt" || true)
[ $lintian_status = 0 ] && [ -z "$tags" ] || fail "lintian:
$(cat "$OUT/lintian.txt")"
say "lintian -EviIL +pedantic on the source and every package: no tags beyond the overridden ones"

# What each package holds: exactly these files.
contents() { dpkg-deb -c "$A/${1}_${VERSION}_$ARCH.deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort; }
expect_contents() { # PACKAGE FILE...
    local package=$1
    shift
    local want
    want=$(printf '%s\n' "$@" "/usr/share/doc/$package/changelog.Debian.gz" "/usr/share/doc/$package/changelog.gz" \
        "/usr/share/doc/$package/copyright" | sort)
    [ "$(contents "$package")" = "$want" ] || fail "$package holds
$(contents "$package")
and not
$want"
}
overrides=/usr/share/lintian/overrides
expect_contents libcardi2c0 "/usr/lib/$MULTIARCH/libcardi2c.so.0" "/usr/lib/$MULTIARCH/libcardi2c.so.$UPSTREAM" \
    $overrides/libcardi2c0
expect_contents libcardi2c-dev /usr/include/cardi2c.h /usr/include/cardi2c_admin.h \
    "/usr/lib/$MULTIARCH/libcardi2c.so" "/usr/lib/$MULTIARCH/pkgconfig/cardi2c.pc" $overrides/libcardi2c-dev
expect_contents cardi2c /etc/xdg/autostart/cardi2c-apply.desktop /usr/bin/cardi2c \
    /usr/bin/cardi2c-watch /usr/lib/systemd/user/cardi2c-watch.path /usr/lib/systemd/user/cardi2c-watch.service \
    /usr/share/bash-completion/completions/cardi2c /usr/share/doc/cardi2c/README.Debian \
    /usr/share/man/man1/cardi2c.1.gz /usr/share/man/man1/cardi2c-watch.1.gz $overrides/cardi2c \
    /usr/share/man/cs/man1/cardi2c.1.gz
icons=()
for size in 16 22 24 32 48 64 128 256; do
    icons+=("/usr/share/icons/hicolor/${size}x$size/apps/normflip.png")
done
expect_contents normflip /usr/bin/normflip /usr/share/applications/normflip.desktop \
    /usr/share/doc/normflip/README.md \
    /usr/share/icons/hicolor/scalable/apps/normflip.svg "${icons[@]}" $overrides/normflip \
    /usr/share/man/cs/man1/normflip.1.gz /usr/share/man/man1/normflip.1.gz \
    /usr/share/metainfo/org.example.normflip.metainfo.xml

# Relations and control files.
field() { dpkg-deb -f "$A/${1}_${VERSION}_$ARCH.deb" "$2"; }
control() { dpkg-deb -I "$A/${1}_${VERSION}_$ARCH.deb" "$2"; }
# (Each output is read whole before grep looks: grep -q stops at its match,
# and under pipefail the writer's SIGPIPE would fail the check.)
for package in cardi2c normflip; do
    depends=$(field $package Depends)
    grep -qE '(^|, )libcardi2c0 \(>= 0\.1\.0\)(,|$)' <<<"$depends" ||
        fail "$package does not depend on libcardi2c0 (>= 0.1.0): $depends"
done
depends=$(field normflip Depends)
grep -q libqt6widgets6 <<<"$depends" || fail "normflip does not depend on Qt: $depends"
grep -qE "(^|, )cardi2c \(= $VERSION\)(,|$)" <<<"$depends" ||
    fail "normflip, whose hints and login entry are cardi2c's, does not depend on it: $depends"
[ "$(field cardi2c Recommends)" = i2c-tools ] || fail "cardi2c recommends: $(field cardi2c Recommends)"
[ "$(field libcardi2c-dev Depends)" = "libcardi2c0 (= $VERSION)" ] ||
    fail "libcardi2c-dev depends on: $(field libcardi2c-dev Depends)"
[ "$(field libcardi2c0 Multi-Arch)" = same ] || fail "libcardi2c0 is not Multi-Arch: same"
[ "$(control cardi2c conffiles)" = /etc/xdg/autostart/cardi2c-apply.desktop ] ||
    fail "cardi2c's conffiles: $(control cardi2c conffiles)"
triggers=$(control libcardi2c0 triggers)
grep -qx 'activate-noawait ldconfig' <<<"$triggers" || fail "libcardi2c0 has no ldconfig trigger: $triggers"
shlibs=$(control libcardi2c0 shlibs)
grep -qx "libcardi2c 0 libcardi2c0 (>= $UPSTREAM)" <<<"$shlibs" || fail "libcardi2c0's shlibs: $shlibs"
symbols=$(control libcardi2c0 symbols)
for symbol in I2CACCESS@Base TORVA_GETSHAREDPTR@Base cardi2c_lock_block@CARDI2C_0 cardi2c_apply_rules@CARDI2C_0; do
    grep -q "^ $symbol " <<<"$symbols" || fail "libcardi2c0's symbols file lacks $symbol"
done
# The symbols file as dpkg-gensymbols writes it for the library, line for line.
(cd "$A/normflip-$UPSTREAM" && dpkg-gensymbols -plibcardi2c0 -Pdebian/libcardi2c0 -v"$VERSION" -O"$TMP/symbols" >/dev/null)
diff -u "$SOURCE/debian/libcardi2c0.symbols" "$TMP/symbols" >&2 ||
    fail "debian/libcardi2c0.symbols is not what dpkg-gensymbols writes (the diff is above)"

# The packages unpacked into one root, and looked at there.
ROOT="$TMP/root"
for package in "${PACKAGES[@]}"; do
    dpkg-deb -x "$A/${package}_${VERSION}_$ARCH.deb" "$ROOT"
done
LIB="$ROOT/usr/lib/$MULTIARCH"
"$SOURCE/tests/cardi2c/exports.sh" "$LIB/libcardi2c.so.0" "$ROOT"/usr/include/cardi2c*.h >/dev/null
"$SOURCE/tests/e2e/man_pages.sh" "$ROOT/usr/share/man/man1" "$SOURCE/NEWS" "$SOURCE/debian/changelog" \
    "$ROOT/usr/share/man/cs/man1" >/dev/null
LD_LIBRARY_PATH="$LIB" "$SOURCE/tests/version.sh" version="$UPSTREAM" news="$SOURCE/NEWS" \
    changelog="$SOURCE/debian/changelog" cardi2c="$ROOT/usr/bin/cardi2c" \
    cardi2c-watch="$ROOT/usr/bin/cardi2c-watch" normflip="$ROOT/usr/bin/normflip" \
    library="$LIB/libcardi2c.so.0" pc="$LIB/pkgconfig/cardi2c.pc" metainfo="$ROOT/usr/share/metainfo/org.example.normflip.metainfo.xml" >/dev/null
for entry in usr/share/applications/normflip.desktop etc/xdg/autostart/cardi2c-apply.desktop; do
    desktop-file-validate "$ROOT/$entry" || fail "$entry does not validate"
done
# The upstream changelog is NEWS.
for package in "${PACKAGES[@]}"; do
    cmp -s <(gzip -dc "$ROOT/usr/share/doc/$package/changelog.gz") "$SOURCE/NEWS" ||
        fail "/usr/share/doc/$package/changelog.gz is not NEWS"
done
# The users' README, not the developers': the Debian way to the i2c-dev
# nodes, and the rule for systems without it.
readme=$(cat "$ROOT/usr/share/doc/normflip/README.md")
! grep -q '\./dev' <<<"$readme" || fail "the installed README is the developers' (./dev)"
grep -q 'KERNEL=="i2c-\[0-9\]\*"' <<<"$readme" || fail "the installed README has no udev rule"
grep -q 'i2c-tools' "$ROOT/usr/share/doc/cardi2c/README.Debian" || fail "README.Debian does not name i2c-tools"
# The icon at each size it claims, and the AppStream file valid, of this
# program's desktop entry.
for icon in "${icons[@]}"; do
    size=${icon#/usr/share/icons/hicolor/}
    size=${size%%x*}
    file "$ROOT$icon" | grep -q "PNG image data, $size x $size," || fail "$icon: $(file -b "$ROOT$icon")"
done
metainfo="$ROOT/usr/share/metainfo/org.example.normflip.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >"$TMP/appstream.log" 2>&1 ||
    fail "the AppStream file does not validate: $(cat "$TMP/appstream.log")"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$ROOT/usr/share/applications/$launchable" ] || fail "the AppStream file launches $launchable, which is not installed"

# Every program and library: no search path of its own, and the hardening
# that Debian builds with (PIE, stack protector, fortified calls, RELRO and
# bind-now).
for elf in "$ROOT/usr/bin/normflip" "$ROOT/usr/bin/cardi2c" "$LIB/libcardi2c.so.0.1.0"; do
    name=${elf#"$ROOT"}
    dynamic=$(readelf -W -d "$elf")
    ! grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" || fail "$name carries a search path: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
    grep -q 'BIND_NOW' <<<"$dynamic" || fail "$name is not bound at load time (bindnow)"
    segments=$(readelf -W -l "$elf")
    grep -q GNU_RELRO <<<"$segments" || fail "$name has no RELRO segment"
    symbols=$(readelf -W --dyn-syms "$elf")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name is built without the stack protector"
    grep -qE '__[a-z]+_chk' <<<"$symbols" || fail "$name calls no fortified function"
    case $name in
    /usr/bin/*) grep -q 'PIE' <<<"$dynamic" || fail "$name is not a position-independent executable" ;;
    esac
done

# The login entry stays after the removal of cardi2c (a conffile): its
# TryExec lets session managers skip it then, as systemd's generator does
# by Exec alone.
entry="$ROOT/etc/xdg/autostart/cardi2c-apply.desktop"
[ "$(sed -n 's/^TryExec=//p' "$entry")" = "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")" ] ||
    fail "the login entry's TryExec does not name the program that it runs"
# The login entry makes a unit in a systemd session.
LD_LIBRARY_PATH="$LIB" "$SOURCE/tests/e2e/autostart.sh" "$ROOT/etc/xdg/autostart/cardi2c-apply.desktop" \
    "$ROOT/usr/bin/cardi2c" >/dev/null

# The pkg-config file of /usr and the multiarch folder; a program builds
# against it.
pc() { PKG_CONFIG_PATH="$LIB/pkgconfig" pkg-config "$@" cardi2c; }
[ "$(pc --variable=prefix)" = /usr ] || fail "cardi2c.pc: prefix $(pc --variable=prefix)"
[ "$(pc --variable=libdir)" = "/usr/lib/$MULTIARCH" ] || fail "cardi2c.pc: libdir $(pc --variable=libdir)"
[ "$(pc --variable=includedir)" = /usr/include ] || fail "cardi2c.pc: includedir $(pc --variable=includedir)"
flags=$(PKG_CONFIG_SYSROOT_DIR="$ROOT" pc --cflags --libs | xargs)
[ "$flags" = "-I$ROOT/usr/include -L$LIB -lcardi2c" ] || fail "pkg-config gives: $flags"
cat >"$TMP/client.c" <<'C'
#include <cardi2c.h>
#include <cardi2c_admin.h>
#include <stdio.h>
int main(void) {
    const SharedBlock* block = TORVA_GETSHAREDPTR();
    printf("%d %s %d\n", block ? (int)block->Version : -1, cardi2c_bus_name(), CARDI2C_RULECAPACITY());
    return 0;
}
C
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror "$TMP/client.c" $flags -o "$TMP/client" || fail "a client does not build with: $flags"
[ "$(LD_LIBRARY_PATH="$LIB" "$TMP/client")" = "2 sim 64" ] || fail "the client does not see the block"
say "contents, relations, exports, manual pages, hardening, pkg-config and the login entry as they should be"
