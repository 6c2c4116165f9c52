#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Beside a library that offers only the two entries the program binds, and
# a block too old: the program loads, shows the version error and ends with
# exit code 1 (a loader error would be 127).
NORMFLIP=$1
LIBRARY=$2     # the real libcardi2c.so
OLD_LIBRARY=$3 # the folder that holds the two-entry libcardi2c.so.0
. "$(dirname "$0")/lib.sh"

# What the program takes from the library: exactly its two entries.
imports=$(comm -12 <(nm -D --undefined-only "$NORMFLIP" | awk '{print $NF}' | sed 's/@.*//' | sort -u) \
    <(nm -D --defined-only "$LIBRARY" | awk '{print $NF}' | sed 's/@.*//' | sort -u))
[ "$imports" = "$(printf 'I2CACCESS\nTORVA_GETSHAREDPTR')" ] ||
    fail "normflip imports from the library: $(echo $imports)"

start_x
win_ini 1
LD_LIBRARY_PATH="$OLD_LIBRARY${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" start_program "$NORMFLIP"
wait_window "Version error"
expect_log "caption: Version error" "icon: 0" \
    "text: This program needs BusShim library version 2 or higher.\nYou can download it from $NORMFLIP_TEST_DOWNLOAD_ADDRESS."
keys_to "$WINDOW" Return
expect_exit 1

echo "old_library: all passed"
