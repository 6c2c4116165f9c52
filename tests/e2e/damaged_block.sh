#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The block's owner truncates it while normflip runs: the next key press
# must not kill the program (SIGBUS); the library says so once, and the
# program goes on without a block.
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_session
open_switcher
window=$WINDOW

# In the program's own voice: the library's line says it is normflip's.
said_once() { [ "$(grep -c "^normflip: shared block .* was truncated" "$E2E_TMP/stderr.log")" = 1 ]; }

truncate -s 0 "/dev/shm$CARDI2C_SHM"
keys_to "$window" s
eventually said_once || fail "the damaged block was not reported once"
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "normflip died with the block"

# It goes on: another switch, and the check box, without a block.
keys_to "$window" p
keys_to "$window" space
keys_to "$window" Tab space
keys_to "$window" Escape
expect_exit 0
said_once || fail "the damaged block was reported again"
[ ! -e "$WINDIR/busrules.ini" ] || fail "without a block the rules file was written"

echo "damaged_block: all passed"
