#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The build as `cmake --install` lays it out (under a root of the test's,
# with DESTDIR), and run from there: the folders the build was configured
# with, the pkg-config file that names them, the login entry under the
# configuration folder, the search path that the programs carry only when
# the library is not in a folder of the system's, the manual pages.
#   install.sh BUILD RUNPATH PREFIX BINDIR LIBDIR INCLUDEDIR SYSCONFDIR DATADIR MANDIR
# (the folders as absolute paths, as GNUInstallDirs gives them; RUNPATH the
# programs' search path, "none" for a library folder of the system's)
BUILD=$1 RUNPATH=$2 PREFIX=$3 BINDIR=$4 LIBDIR=$5 INCLUDEDIR=$6 SYSCONFDIR=$7 DATADIR=$8 MANDIR=$9
. "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

# In the build tree the programs search the folder they are in, and nothing
# else: an empty entry would be the working directory, looked in for every
# library at every start.
for program in normflip cardi2c cardi2c-watch; do
    [ -e "$BUILD/$program" ] || continue
    runpath=$(readelf -d "$BUILD/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = '$ORIGIN' ] || fail "the build tree's $program searches '$runpath', not \$ORIGIN alone"
done

ROOT="$E2E_TMP/root"
DESTDIR="$ROOT" cmake --install "$BUILD" >"$E2E_TMP/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 20 "$E2E_TMP/install.log")"

for file in "$BINDIR/normflip" "$BINDIR/cardi2c" "$LIBDIR/libcardi2c.so.0" "$LIBDIR/libcardi2c.so" \
    "$INCLUDEDIR/cardi2c.h" "$INCLUDEDIR/cardi2c_admin.h" "$LIBDIR/pkgconfig/cardi2c.pc" \
    "$DATADIR/applications/normflip.desktop" "$DATADIR/icons/hicolor/scalable/apps/normflip.svg" \
    "$SYSCONFDIR/xdg/autostart/cardi2c-apply.desktop" "$DATADIR/bash-completion/completions/cardi2c" \
    "$DATADIR/icons/hicolor/48x48/apps/normflip.png" "$DATADIR/metainfo/org.example.normflip.metainfo.xml" \
    "$DATADIR/doc/normflip/README.md" "$DATADIR/doc/normflip/NEWS"; do
    [ -e "$ROOT$file" ] || fail "not installed: $file"
done
# Nothing outside the prefix but the configuration folder.
outside=$(cd "$ROOT" && find . -type f | sed 's|^\.||' | grep -v -e "^$PREFIX/" -e "^$SYSCONFDIR/" || true)
[ -z "$outside" ] || fail "installed outside $PREFIX and $SYSCONFDIR: $outside"

desktop-file-validate "$ROOT$DATADIR/applications/normflip.desktop" ||
    fail "the desktop entry does not validate"
desktop-file-validate "$ROOT$SYSCONFDIR/xdg/autostart/cardi2c-apply.desktop" ||
    fail "the autostart entry does not validate"
for entry in "$ROOT$DATADIR/applications/normflip.desktop" \
    "$ROOT$SYSCONFDIR/xdg/autostart/cardi2c-apply.desktop"; do
    for key in 'Name\[cs\]' 'Comment\[cs\]'; do
        grep -q "^$key=..*" "$entry" || fail "$entry has no $key"
    done
done

# Manual pages, where the build had scdoc.
if grep -q '^SCDOC:FILEPATH=/' "$BUILD/CMakeCache.txt"; then
    "$SOURCE/tests/e2e/man_pages.sh" "$ROOT$MANDIR/man1" "$SOURCE/NEWS" - \
        "$ROOT$MANDIR/cs/man1" >/dev/null
fi

# The programs find their library inside the root: beside them, or in the
# system's folder without a search path of their own.
for program in normflip cardi2c; do
    runpath=$(readelf -d "$ROOT$BINDIR/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "${runpath:-none}" = "$RUNPATH" ] || fail "$program's search path is '$runpath', not $RUNPATH"
done
if [ "$RUNPATH" = none ]; then
    export LD_LIBRARY_PATH="$ROOT$LIBDIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
else
    [ "$RUNPATH" = "\$ORIGIN/$(realpath -m --relative-to="$BINDIR" "$LIBDIR")" ] ||
        fail "the search path $RUNPATH does not lead from $BINDIR to $LIBDIR"
fi
for program in normflip cardi2c; do
    found=$(ldd "$ROOT$BINDIR/$program" | awk '/libcardi2c/ {print $3}')
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$ROOT$LIBDIR/libcardi2c.so.0")" ] ||
        fail "$program does not find its library in the root: $found"
done
CARDI2C="$ROOT$BINDIR/cardi2c"
[ "$("$CARDI2C" get 1)" = 0x03 ] || fail "the installed cardi2c does not read the card"

# The login entry: what it runs applies the persistent rules.
printf '[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n' >"$WINDIR/busrules.ini"
exec_line=$(sed -n 's/^Exec=//p' "$ROOT$SYSCONFDIR/xdg/autostart/cardi2c-apply.desktop")
[ "$(PATH="$ROOT$BINDIR:$PATH" sh -c "$exec_line")" = "applied 1 rule" ] || fail "'$exec_line' did not apply the rule"
[ "$("$CARDI2C" get 1)" = 0x06 ] || fail "the rule did not reach the decoder"

# The pkg-config file names the configured folders; another program builds
# against the library with it.
pc() { PKG_CONFIG_PATH="$ROOT$LIBDIR/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$ROOT" pkg-config "$@" cardi2c; }
for variable in prefix:$PREFIX libdir:$LIBDIR includedir:$INCLUDEDIR; do
    name=${variable%%:*} want=${variable#*:}
    got=$(PKG_CONFIG_PATH="$ROOT$LIBDIR/pkgconfig" pkg-config --variable="$name" cardi2c)
    [ "$got" = "$want" ] || fail "cardi2c.pc: $name is $got, not $want"
done
cat >"$E2E_TMP/client.c" <<'C'
#include <cardi2c.h>
#include <cardi2c_admin.h>
#include <stdio.h>
int main(void) {
    const SharedBlock* block = TORVA_GETSHAREDPTR();
    printf("%d %s\n", block ? (int)block->Version : -1, cardi2c_bus_name());
    return 0;
}
C
flags=$(pc --cflags --libs | xargs)
[ "$flags" = "-I$ROOT$INCLUDEDIR -L$ROOT$LIBDIR -lcardi2c" ] || fail "pkg-config gives: $flags"
# A library built with the sanitizers wants its runtime loaded first.
# (Read whole: grep -q stops at its match, and under pipefail ldd's SIGPIPE
# would fail the check.)
libraries=$(ldd "$ROOT$LIBDIR/libcardi2c.so.0")
grep -q libasan <<<"$libraries" && flags="-fsanitize=address,undefined $flags"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Werror "$E2E_TMP/client.c" $flags -Wl,-rpath,"$ROOT$LIBDIR" -o "$E2E_TMP/client" ||
    fail "a client does not build with: $flags"
[ "$("$E2E_TMP/client")" = "2 sim" ] || fail "the client does not see the block"

# The installed program opens its window and ends with Esc.
start_x
start_program "$ROOT$BINDIR/normflip"
wait_window "NORMFLIP switcher"
keys_to "$WINDOW" Escape
expect_exit 0
echo "install: all passed"
