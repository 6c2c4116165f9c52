#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The display numbers of the tests' X servers: NORMFLIP_E2E_DISPLAYS gives
# the range that start_x takes them from; a range whose numbers are all
# taken says so with the range, and a value that is no range stops a test
# before any server starts, naming the variable.
. "$(dirname "$0")/lib.sh"
LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"

# A test of its own that starts its server with NORMFLIP_E2E_DISPLAYS=$1 and
# prints the display it got; its standard error goes to $E2E_TMP/session.err.
session() {
    NORMFLIP_E2E_DISPLAYS=$1 bash -c '. "$1"; start_x; echo "$DISPLAY"' session "$LIB" \
        2>"$E2E_TMP/session.err"
}

# Far from the default range, so that no other test is in the way.
FIRST=6100
LAST=6149
got=$(session "$FIRST-$LAST") || fail "no server in $FIRST-$LAST: $(cat "$E2E_TMP/session.err")"
n=${got#:}
[[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge "$FIRST" ] && [ "$n" -le "$LAST" ] ||
    fail "NORMFLIP_E2E_DISPLAYS=$FIRST-$LAST gave the display '$got'"

# One number, held by this test: the other finds nothing free and names it.
mkdir -m 1777 "$E2E_DISPLAY_LOCKS" 2>/dev/null || true
held=
for ((n = FIRST; n <= LAST; n++)); do
    claim_display "$n" && { held=$n; break; }
done
[ -n "$held" ] || fail "no display of $FIRST-$LAST to hold"
if got=$(session "$held"); then
    fail "NORMFLIP_E2E_DISPLAYS=$held gave '$got' while this test holds it"
fi
grep -q "no free display between :$held and :$held" "$E2E_TMP/session.err" ||
    fail "the taken range was not named: $(cat "$E2E_TMP/session.err")"
release_display

# Values that are no range of display numbers.
for value in junk 6149-6100 70000 -5 6100- 6100-6149x '6100 6149'; do
    if got=$(session "$value"); then
        fail "NORMFLIP_E2E_DISPLAYS='$value' was taken (display '$got')"
    fi
    grep -q "NORMFLIP_E2E_DISPLAYS='$value' is not a range" "$E2E_TMP/session.err" ||
        fail "NORMFLIP_E2E_DISPLAYS='$value': $(cat "$E2E_TMP/session.err")"
done
echo "display_range: all passed"
