#!/usr/bin/env bash
# The Debian package as a user gets it: built, unpacked into a root of its
# own, and run from there, with its desktop entries, manual pages, login
# entry and pkg-config file checked.
set -euo pipefail
BUILD=$1
. "$(dirname "$0")/lib.sh"

cpack -G DEB -B "$E2E_TMP/package" --config "$BUILD/CPackConfig.cmake" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack could not build the package: $(tail -n 20 "$E2E_TMP/cpack.log")"
deb=$(ls "$E2E_TMP"/package/normflip_*.deb)
ROOT="$E2E_TMP/root"
dpkg-deb -x "$deb" "$ROOT"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" || fail "no Qt runtime in Depends: $depends"

# Desktop entries.
desktop-file-validate "$ROOT/usr/share/applications/normflip.desktop" ||
    fail "the desktop entry does not validate"
desktop-file-validate "$ROOT/etc/xdg/autostart/cardi2c-apply.desktop" ||
    fail "the autostart entry does not validate"
[ -f "$ROOT/usr/share/icons/hicolor/scalable/apps/normflip.svg" ] || fail "no icon"
for entry in usr/share/applications/normflip.desktop etc/xdg/autostart/cardi2c-apply.desktop; do
    for key in 'Name\[cs\]' 'Comment\[cs\]'; do
        grep -q "^$key=..*" "$ROOT/$entry" || fail "$entry has no $key"
    done
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6svg6" <<<"$depends" || fail "no Qt SVG runtime (the window's icon) in Depends: $depends"

# Manual pages render without a warning.
for page in normflip cardi2c; do
    file="$ROOT/usr/share/man/man1/$page.1"
    warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    # Read whole before grep looks: grep -q stops at the first match, and
    # under pipefail the writer's SIGPIPE would fail the check.
    rendered=$(MANWIDTH=80 man -l "$file" 2>/dev/null) || true
    grep -q "^NAME" <<<"$rendered" || fail "$page.1 does not render"
done

# The programs find their library inside the unpacked root.
for program in normflip cardi2c; do
    found=$(ldd "$ROOT/usr/bin/$program" | awk '/libcardi2c/ {print $3}')
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$ROOT/usr/lib/libcardi2c.so.0")" ] ||
        fail "$program does not find its library in the package: $found"
done
CARDI2C="$ROOT/usr/bin/cardi2c"
[ "$("$CARDI2C" get 1)" = 0x03 ] || fail "the installed cardi2c does not read the card"

# The login entry: what it runs applies the persistent rules.
printf '[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n' >"$WINDIR/busrules.ini"
exec_line=$(sed -n 's/^Exec=//p' "$ROOT/etc/xdg/autostart/cardi2c-apply.desktop")
[ "$(PATH="$ROOT/usr/bin:$PATH" sh -c "$exec_line")" = "applied 1 rule" ] || fail "'$exec_line' did not apply the rule"
[ "$("$CARDI2C" get 1)" = 0x06 ] || fail "the rule did not reach the decoder"

# Another program builds against the library with pkg-config.
cat >"$E2E_TMP/client.c" <<'C'
#include <cardi2c.h>
#include <stdio.h>
int main(void) {
    const SharedBlock* block = TORVA_GETSHAREDPTR();
    printf("%d\n", block ? (int)block->Version : -1);
    return 0;
}
C
flags=$(PKG_CONFIG_PATH="$ROOT/usr/lib/pkgconfig" pkg-config --cflags --libs cardi2c)
# A library built with the sanitizers wants its runtime loaded first. (Read
# whole, as the manual pages above.)
libraries=$(ldd "$ROOT/usr/lib/libcardi2c.so.0")
grep -q libasan <<<"$libraries" && flags="-fsanitize=address,undefined $flags"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Werror "$E2E_TMP/client.c" $flags -Wl,-rpath,"$ROOT/usr/lib" -o "$E2E_TMP/client" ||
    fail "a client does not build with: $flags"
[ "$("$E2E_TMP/client")" = 2 ] || fail "the client does not see the block"

# The installed program opens its window and ends with Esc.
start_x
"$ROOT/usr/bin/normflip" 2>>"$E2E_TMP/stderr.log" &
PROGRAM_PID=$!
wait_window "NORMFLIP switcher"
keys_to "$WINDOW" Escape
expect_exit 0
expect_no_box
echo "package: all passed"
