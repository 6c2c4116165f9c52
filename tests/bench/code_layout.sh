#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Writes cardi2c/lib/code_layout.ld, the layout of the bus library's code:
# first the functions that normflip runs of it (a start on the simulated
# card, a click, the window closed), as callgrind sees them in a build of
# BUILD_DIR (Release, as users run it), then the code of the objects that
# no card program runs (COLD below), then the rest. A program then touches
# few of the library's pages: the kernel maps a file's pages in runs of 64
# KiB around each one read, and the window's handful of functions spread
# over the whole library made nearly all of it resident. Run it again when
# the library's functions change much (a function that is renamed goes to
# the rest, which costs pages, never correctness).
#   tests/bench/code_layout.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build-release}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LAYOUT="$ROOT/cardi2c/lib/code_layout.ld"
# Listing the cards and their names, scanning a bus, putting failures into
# words, reading and applying the rules file, writing profile files.
COLD=(bus_names.cpp.o scan.cpp.o persistent_rules.cpp.o libnormflip_common.a:bus_failure.cpp.o
    libnormflip_common.a:escaped.cpp.o libnormflip_common.a:locked_file.cpp.o
    libnormflip_common.a:rules_file.cpp.o)
command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian: valgrind)" >&2; exit 1; }
. "$(dirname "$0")/bench_display.sh"

valgrind --tool=callgrind --demangle=no --callgrind-out-file="$TMP/profile.%p" \
    "$BUILD/normflip" >/dev/null 2>"$TMP/valgrind.log" &
pid=$!
window=
for _ in $(seq 1200); do
    window=$(xdotool search --onlyvisible --name '^NORMFLIP switcher$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "normflip showed no window under callgrind" >&2; exit 1; }
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers s # the button, by its letter: PAL to SECAM
for _ in $(seq 600); do
    [ "$("$BUILD/cardi2c" get 0x01)" = 0x06 ] && break
    sleep 0.1
done
[ "$("$BUILD/cardi2c" get 0x01)" = 0x06 ] || { echo "the click did not switch" >&2; exit 1; }
xdotool key --clearmodifiers Escape
wait "$pid"

# Each function with instructions of its own that the library defines
# (callgrind does not always know which object a function came from). Its
# section is .text.NAME (-ffunction-sections); a complete constructor or
# destructor (C1, D1) is another name of the base one (C2, D2), whose
# section it is.
callgrind_annotate --inclusive=no --threshold=100 "$TMP/profile.$pid" |
    sed -n 's/^ *[0-9,]\+ ([^)]*) *[^ ]*:\([^ ]*\) \[.*\]$/\1/p' | sort -u >"$TMP/run"
nm --defined-only "$BUILD/libcardi2c.so" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$TMP/defined"
comm -12 "$TMP/run" "$TMP/defined" | sed 's/C1E/C2E/; s/D1E/D2E/' | sort -u >"$TMP/hot"
[ -s "$TMP/hot" ] || { echo "no function of the library was seen" >&2; exit 1; }

{
    cat <<'HEADER'
/* SPDX-License-Identifier: LGPL-2.1-or-later
 * SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
 *
 * Written by tests/bench/code_layout.sh, which says why: the bus library's
 * code in three parts, the functions that a card program runs (its start,
 * its transfers, its end), the code that none runs (listing, scanning,
 * explaining, reading and applying the rules file, writing profile files),
 * and the rest (.text). Added to the default linker script (INSERT).
 */
SECTIONS
{
  .text.cardi2c_hot :
  {
HEADER
    # The C runtime's code that runs as the library is loaded.
    echo "    *crtbeginS.o(.text)"
    sed 's/.*/    *(.text.&)/' "$TMP/hot"
    cat <<'MIDDLE'
  }
  .text.cardi2c_cold :
  {
MIDDLE
    for object in "${COLD[@]}"; do
        echo "    *$object(.text .text.*)"
    done
    cat <<'FOOTER'
  }
}
INSERT BEFORE .text;
FOOTER
} >"$LAYOUT.new"
mv "$LAYOUT.new" "$LAYOUT"
echo "$LAYOUT: $(wc -l <"$TMP/hot") functions run, ${#COLD[@]} objects apart"
