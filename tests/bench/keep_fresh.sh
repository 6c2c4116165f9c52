#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# What keeping the window's caption fresh costs: normflip on the simulated
# card, on Xvfb with openbox, its I2CACCESS calls counted and its processor
# time read (transfer_counter.so) over SECONDS seconds in each state:
# shown, minimised (iconified by the window manager), shown again, and
# unmapped behind the program's back. The floor is the minimised window's
# processor time, measured in the same run: what the program costs when it
# does not look. A cardi2c command, for comparison, makes the transfers it
# is asked for and no more.
#   tests/bench/keep_fresh.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SPAN=${2:-20}
NORMFLIP=$BUILD/normflip
CARDI2C=$BUILD/cardi2c
COUNTER=$BUILD/tests/transfer_counter.so
. "$(dirname "$0")/../e2e/lib.sh"
E2E_GIVE_UP_AT=$((SECONDS + 100 + 6 * SPAN))

command -v openbox >/dev/null || fail "openbox is not installed (./dev installs it)"
start_session
openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
WM_PID=$!
at_cleanup stop_window_manager
stop_window_manager() { stop_process "$WM_PID"; }
eventually sh -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
    fail "openbox did not start"

COUNTS="$E2E_TMP/counts"
export TRANSFER_COUNTER_OUT=$COUNTS
LD_PRELOAD=$COUNTER start_program "$NORMFLIP"
wait_window "NORMFLIP switcher"
window=$WINDOW
sleep 1

# The count and processor time now, as "TRANSFERS CPU_MS".
sample() {
    rm -f "$COUNTS"
    kill -USR1 "$PROGRAM_PID"
    eventually test -s "$COUNTS" || fail "the counter did not answer"
    sed -n 's/^transfers=\([0-9]*\) cpu_ms=\([0-9.]*\)$/\1 \2/p' "$COUNTS"
}
# The transfers and processor milliseconds over SPAN seconds, as "T CPU_MS".
measure() {
    local t0 c0 t1 c1
    read -r t0 c0 <<<"$(sample)"
    sleep "$SPAN"
    read -r t1 c1 <<<"$(sample)"
    awk -v t="$((t1 - t0))" -v c0="$c0" -v c1="$c1" 'BEGIN { printf "%d %.2f\n", t, c1 - c0 }'
}
say() { # NAME T CPU_MS FLOOR_MS
    awk -v n="$1" -v t="$2" -v c="$3" -v f="$4" -v s="$SPAN" 'BEGIN {
        printf "%-12s %5d transfers (%.3f/s), cpu %.2f ms/s; over the floor %+.2f ms/s, ratio %.2f\n",
            n, t, t / s, c / s, (c - f) / s, (f > 0 ? c / f : 0) }'
}
state_is() { xprop -id "$window" WM_STATE 2>/dev/null | grep -q "window state: $1"; }

read -r shown_t shown_c <<<"$(measure)"
xdotool windowminimize "$window"
eventually state_is Iconic || fail "openbox did not iconify the window"
sleep 1
read -r minimised_t minimised_c <<<"$(measure)"
xdotool windowactivate "$window"
eventually state_is Normal || fail "the window did not come back"
sleep 1
read -r again_t again_c <<<"$(measure)"
xdotool windowunmap "$window"
sleep 1
read -r unmapped_t unmapped_c <<<"$(measure)"
xdotool windowmap "$window"

echo "over ${SPAN} s each; the floor is the minimised window's processor time"
say shown "$shown_t" "$shown_c" "$minimised_c"
say minimised "$minimised_t" "$minimised_c" "$minimised_c"
say "shown again" "$again_t" "$again_c" "$minimised_c"
say unmapped "$unmapped_t" "$unmapped_c" "$minimised_c"
[ "$minimised_t" = 0 ] || fail "$minimised_t transfers while minimised"
[ "$unmapped_t" = 0 ] || fail "$unmapped_t transfers while unmapped"
keys_to "$window" Escape
expect_exit 0
expect_no_box

# A command of the tool makes the transfers it is asked for and no more.
for command in "get 1" "standard" "standard secam"; do
    rm -f "$COUNTS"
    # shellcheck disable=SC2086
    LD_PRELOAD=$COUNTER "$CARDI2C" $command >/dev/null
    echo "cardi2c $command: $(sed -n 's/^transfers=\([0-9]*\).*/\1/p' "$COUNTS") transfers"
done
