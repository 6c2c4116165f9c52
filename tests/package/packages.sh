#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The Debian packages as a packager builds them: dpkg-buildpackage from a
# clean copy of the tree, twice (in folders of other names, with another
# umask, time zone and locale), which must give byte-identical packages;
# lintian on the source package and every binary one, which must find
# nothing that is not overridden with a reason; and what each package
# holds, depends on and does.
#   packages.sh OUT     (the packages end up in OUT/a)
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(realpath -m "$1")
JOBS=${JOBS:-$(nproc)}
TMP=$(mktemp -d /tmp/normflip-packages.XXXXXX)
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config" WINDIR="$TMP/windows"
export CARDI2C_SHM="/normflip-packages-$$" CARDI2C_BUS=sim
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$WINDIR"
trap 'rm -rf "$TMP"; rm -f "/dev/shm$CARDI2C_SHM" "/dev/shm$CARDI2C_SHM.undo"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
say() { printf 'packages: %s\n' "$*"; }

VERSION=$(dpkg-parsechangelog -l "$SOURCE/debian/changelog" -SVersion)
ARCH=$(dpkg-architecture -qDEB_HOST_ARCH)
MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
PACKAGES=(libcardi2c0 libcardi2c-dev cardi2c normflip)

# Two builds, at once, each from its own copy of the tree.
rm -rf "$OUT/a" "$OUT/b"
"$SOURCE/tests/package/export_tree.sh" "$OUT/a/normflip-$VERSION"
"$SOURCE/tests/package/export_tree.sh" "$OUT/b/second-build/normflip"
build() { # TREE LOG [OPTION]: the first build makes the source package too
    (cd "$1" && dpkg-buildpackage -us -uc "${@:3}" -j"$JOBS" >"$2" 2>&1) ||
        fail "dpkg-buildpackage failed in $1: $(tail -n 30 "$2")"
}
build "$OUT/a/normflip-$VERSION" "$OUT/a/build.log" &
first=$!
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 build "$OUT/b/second-build/normflip" "$OUT/b/build.log" -b) &
second=$!
wait $first || exit 1
wait $second || exit 1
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
    fail "two builds of the same tree differ:$different (diffoscope shows how)"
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
    want=$(printf '%s\n' "$@" "/usr/share/doc/$package/changelog.gz" "/usr/share/doc/$package/copyright" | sort)
    [ "$(contents "$package")" = "$want" ] || fail "$package holds
$(contents "$package")
and not
$want"
}
expect_contents libcardi2c0 "/usr/lib/$MULTIARCH/libcardi2c.so.0" "/usr/lib/$MULTIARCH/libcardi2c.so.0.1.0"
expect_contents libcardi2c-dev /usr/include/cardi2c.h /usr/include/cardi2c_admin.h \
    "/usr/lib/$MULTIARCH/libcardi2c.so" "/usr/lib/$MULTIARCH/pkgconfig/cardi2c.pc"
expect_contents cardi2c /etc/xdg/autostart/cardi2c-apply.desktop /usr/bin/cardi2c \
    /usr/bin/cardi2c-watch /usr/lib/systemd/user/cardi2c-watch.service \
    /usr/share/bash-completion/completions/cardi2c /usr/share/doc/cardi2c/README.md.gz \
    /usr/share/man/man1/cardi2c.1.gz /usr/share/man/man1/cardi2c-watch.1.gz
expect_contents normflip /usr/bin/normflip /usr/share/applications/normflip.desktop \
    /usr/share/doc/normflip/README.md.gz /usr/share/icons/hicolor/scalable/apps/normflip.svg \
    /usr/share/lintian/overrides/normflip \
    /usr/share/man/cs/man1/normflip.1.gz /usr/share/man/man1/normflip.1.gz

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
[ "$(field libcardi2c-dev Depends)" = "libcardi2c0 (= $VERSION)" ] ||
    fail "libcardi2c-dev depends on: $(field libcardi2c-dev Depends)"
[ "$(field libcardi2c0 Multi-Arch)" = same ] || fail "libcardi2c0 is not Multi-Arch: same"
[ "$(control cardi2c conffiles)" = /etc/xdg/autostart/cardi2c-apply.desktop ] ||
    fail "cardi2c's conffiles: $(control cardi2c conffiles)"
triggers=$(control libcardi2c0 triggers)
grep -qx 'activate-noawait ldconfig' <<<"$triggers" || fail "libcardi2c0 has no ldconfig trigger: $triggers"
shlibs=$(control libcardi2c0 shlibs)
grep -qx "libcardi2c 0 libcardi2c0 (>= $VERSION)" <<<"$shlibs" || fail "libcardi2c0's shlibs: $shlibs"
symbols=$(control libcardi2c0 symbols)
for symbol in I2CACCESS@Base TORVA_GETSHAREDPTR@Base cardi2c_lock_block@CARDI2C_0 cardi2c_apply_rules@CARDI2C_0; do
    grep -q "^ $symbol " <<<"$symbols" || fail "libcardi2c0's symbols file lacks $symbol"
done

# The packages unpacked into one root, and looked at there.
ROOT="$TMP/root"
for package in "${PACKAGES[@]}"; do
    dpkg-deb -x "$A/${package}_${VERSION}_$ARCH.deb" "$ROOT"
done
LIB="$ROOT/usr/lib/$MULTIARCH"
"$SOURCE/tests/cardi2c/exports.sh" "$LIB/libcardi2c.so.0" "$ROOT"/usr/include/cardi2c*.h >/dev/null
"$SOURCE/tests/e2e/man_pages.sh" "$ROOT/usr/share/man/man1" "$SOURCE/debian/changelog" \
    "$ROOT/usr/share/man/cs/man1" >/dev/null
for entry in usr/share/applications/normflip.desktop etc/xdg/autostart/cardi2c-apply.desktop; do
    desktop-file-validate "$ROOT/$entry" || fail "$entry does not validate"
done
zgrep -q 'KERNEL=="i2c-\[0-9\]\*"' "$ROOT/usr/share/doc/cardi2c/README.md.gz" ||
    fail "the README in /usr/share/doc/cardi2c has no udev rule"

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
