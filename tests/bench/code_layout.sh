#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Writes cardi2c/lib/code_layout.ld and app/code_layout.ld, the layout of
# the bus library's code and of normflip's: first the functions that
# normflip runs (a start on the simulated card, a click, the window
# closed), as callgrind sees them in a build of BUILD_DIR (Release, as
# users run it), then, in the library, the code of the objects that no card
# program runs (COLD below), then the rest. A program then touches few of
# their pages: the kernel maps a file's pages in runs of 64 KiB around each
# one read, and the window's handful of functions spread over the whole
# library made nearly all of it resident. Run it again when the functions
# change much (a function that is renamed goes to the rest, which costs
# pages, never correctness).
#   tests/bench/code_layout.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build-release}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# Listing the cards and their names, scanning a bus, putting failures into
# words, reading and applying the rules file, writing profile files.
COLD=(bus_names.cpp.o scan.cpp.o persistent_rules.cpp.o failure_words.cpp.o
    libnormflip_common.a:bus_failure.cpp.o libnormflip_common.a:card_holders.cpp.o
    libnormflip_common.a:i2c_adapters.cpp.o libnormflip_base.a:escaped.cpp.o
    libnormflip_common.a:locked_file.cpp.o libnormflip_common.a:rules_file.cpp.o)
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

# Each function with instructions of its own that OBJECT defines, one a
# line (callgrind does not always know which object a function came from).
# Its section is .text.NAME (-ffunction-sections); a complete constructor
# or destructor (C1, D1) is another name of the base one (C2, D2), whose
# section it is.
callgrind_annotate --inclusive=no --threshold=100 "$TMP/profile.$pid" |
    sed -n 's/^ *[0-9,]\+ ([^)]*) *[^ ]*:\([^ ]*\) \[.*\]$/\1/p' | sort -u >"$TMP/run"
run_in() { # OBJECT
    nm --defined-only "$1" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$TMP/defined"
    # main and the static constructors are in .text.startup.NAME where the
    # compiler reorders functions (GCC, optimizing), else in .text.NAME.
    comm -12 "$TMP/run" "$TMP/defined" |
        sed 's/C1E/C2E/; s/D1E/D2E/; s/^\(main\|_GLOBAL__sub_I_.*\)$/&\nstartup.&/' | sort -u
}

# The tag of a file's licence, spelt so that licence checkers do not take
# this line for this script's own.
LICENSE_TAG="SPDX-License-""Identifier"

# Writes LAYOUT: the hot functions (HOT, a file, in .text.NAME_hot), then
# the code of the objects named after it (.text.NAME_cold), then the rest.
write_layout() { # LAYOUT WHAT NAME HOT [COLD_OBJECT...]
    local layout=$1 what=$2 name=$3 hot=$4 object
    shift 4
    [ -s "$hot" ] || { echo "no function of $what was seen" >&2; exit 1; }
    {
        cat <<HEADER
/* $LICENSE_TAG: $LICENSE
 * SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
 *
 * Written by tests/bench/code_layout.sh, which says why: $what's code
 * in parts, the functions that normflip runs of it (its start, a click,
 * its end) first, ahead of the rest (.text)$([ $# = 0 ] || printf '%s' ";
 * between them the code that no card program runs (listing, scanning,
 * explaining, reading and applying the rules file, writing profile
 * files)"). Added to the default linker script (INSERT).
 */
SECTIONS
{
  .text.${name}_hot :
  {
    *crtbeginS.o(.text)
HEADER
        sed 's/.*/    *(.text.&)/' "$hot"
        echo "  }"
        if [ $# -gt 0 ]; then
            echo "  .text.${name}_cold :"
            echo "  {"
            for object in "$@"; do
                echo "    *$object(.text .text.*)"
            done
            echo "  }"
        fi
        echo "}"
        echo "INSERT BEFORE .text;"
    } >"$layout.new"
    mv "$layout.new" "$layout"
    echo "$layout: $(wc -l <"$hot") functions run"
}

run_in "$BUILD/libcardi2c.so" >"$TMP/library"
LICENSE=LGPL-2.1-or-later write_layout "$ROOT/cardi2c/lib/code_layout.ld" "the bus library" \
    cardi2c "$TMP/library" "${COLD[@]}"
run_in "$BUILD/normflip" >"$TMP/program"
LICENSE=GPL-2.0-or-later write_layout "$ROOT/app/code_layout.ld" "normflip" normflip "$TMP/program"
