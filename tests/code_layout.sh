#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The code layout is in the built objects: in the bus library, the entries
# that every card program calls lie in its part of the code that programs
# run (.text.cardi2c_hot), and the bus scan's table in the part that none runs
# (.text.cardi2c_cold); in normflip, main lies in the part that the window
# runs (.text.normflip_hot).
#   code_layout.sh LIBRARY PROGRAM
set -euo pipefail
LIBRARY=$1
PROGRAM=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Whether the address of the function NAME in OBJECT lies in its SECTION.
within() { # OBJECT SECTION NAME
    local range address
    range=$(readelf -SW "$1" | sed -n "s/.* $2 *PROGBITS *\([0-9a-f]*\) [0-9a-f]* \([0-9a-f]*\) .*/\1 \2/p")
    [ -n "$range" ] || fail "$1 has no section $2"
    address=$(nm --defined-only "$1" | awk -v name="$3" '$3 == name { print $1; exit }')
    [ -n "$address" ] || fail "$1 defines no $3"
    read -r start size <<<"$range"
    (( 16#$address >= 16#$start && 16#$address < 16#$start + 16#$size ))
}

for entry in I2CACCESS TORVA_GETSHAREDPTR cardi2c_lock_block cardi2c_unlock_block; do
    within "$LIBRARY" .text.cardi2c_hot "$entry" || fail "$entry is not with the code that programs run"
done
within "$LIBRARY" .text.cardi2c_cold _ZN7cardi2c9ScanTableB5cxx11ERKSt8functionIFNS_5ProbeEhEE ||
    fail "the bus scan (cardi2c::ScanTable) is not apart"
within "$PROGRAM" .text.normflip_hot main || fail "normflip's main is not with the code that the window runs"
echo "code_layout: as laid out"
