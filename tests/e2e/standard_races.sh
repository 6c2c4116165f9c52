#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Four programs switch the standard in opposite directions at once, 200
# times each: every switch reads the register back under its own hold, so
# none fails for another's that came in between, and the table and the
# decoder agree at the end.
#   standard_races.sh CARDI2C
CARDI2C=$1
. "$(dirname "$0")/lib.sh"

"$CARDI2C" reset
switches() { # DIRECTION
    local i
    for ((i = 0; i < 200; i++)); do
        "$CARDI2C" standard "$1" >/dev/null 2>>"$E2E_TMP/stderr.log" || echo "$1" >>"$E2E_TMP/failed"
    done
}
switches secam &
switches pal &
switches secam &
switches pal &
wait
[ ! -s "$E2E_TMP/failed" ] ||
    fail "$(wc -l <"$E2E_TMP/failed") of 800 switches failed: $(sort "$E2E_TMP/stderr.log" | uniq -c)"
# The last switch's rule goes with the standard it set.
case $("$CARDI2C" standard) in
PAL) or=0x0003 ;;
SECAM) or=0x0006 ;;
*) fail "neither PAL nor SECAM at the end: $("$CARDI2C" standard)" ;;
esac
rules=$("$CARDI2C" rules)
[ "$(head -n1 <<<"$rules")" = "count 1" ] && grep -q "entry 1 0x0001 0x0001 0x00F8 $or\$" <<<"$rules" ||
    fail "the rule does not go with the standard: $rules"
echo "standard_races: 800 switches, none failed"
