#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# normflip on a Wayland compositor: a headless Weston of the test's own.
# The program itself: what it asks of the compositor (its design size,
# fixed; its title; the desktop entry behind its icon) and the first frame
# it shows. Then the window's keys on that compositor, through QtTest, as a
# headless Weston has no keyboard to type on.
NORMFLIP=$1
WAYLAND_TESTS=$2
. "$(dirname "$0")/lib.sh"

command -v weston >/dev/null || fail "weston is not installed (./dev installs it)"
SOCKET="normflip-wayland-$$"
weston --backend=headless-backend.so --no-config --idle-time=0 --socket="$SOCKET" \
    >"$E2E_TMP/weston.log" 2>&1 &
WESTON_PID=$!
# The compositor goes before lib.sh's cleanup, which gets the test's status.
trap 'status=$?; stop_process "$WESTON_PID"; (exit "$status"); cleanup' EXIT
until [ -S "$XDG_RUNTIME_DIR/$SOCKET" ]; do
    kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended: $(tail -n 5 "$E2E_TMP/weston.log")"
    time_left || fail "weston made no socket: $(tail -n 5 "$E2E_TMP/weston.log")"
    sleep 0.05
done
unset DISPLAY
export WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland
win_ini 1

# The program, its requests to the compositor traced by libwayland.
TRACE="$E2E_TMP/wayland.trace"
WAYLAND_DEBUG=client "$NORMFLIP" 2>"$TRACE" &
PROGRAM_PID=$!
shown() { grep -q -- '-> wl_surface@[0-9]*\.attach(wl_buffer@' "$TRACE" && grep -q -- '-> wl_surface@[0-9]*\.commit()' "$TRACE"; }
eventually shown || fail "no frame reached the compositor: $(grep -v '^\[' "$TRACE" | tail -n 5)"
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "normflip ended on Wayland"
requests=$(grep -- '-> xdg_toplevel@' "$TRACE")
for request in 'set_min_size(113, 73)' 'set_max_size(113, 73)' 'set_title("NORMFLIP switcher")' \
    'set_app_id("normflip")'; do
    grep -qF ".$request" <<<"$requests" || fail "normflip did not ask for $request: $requests"
done
grep -q -- '-> xdg_toplevel@[0-9]*\.set_min_size(0, 0)' "$TRACE" && fail "the size is not fixed"
stop_process "$PROGRAM_PID"
PROGRAM_PID=

# The window's keys, and its exit code, on the same compositor.
# Under the sanitizers, leaks are told by whole stacks, so that those of
# Qt's Wayland platform can be known by it (tests/lsan.supp).
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0" \
    "$WAYLAND_TESTS" >"$E2E_TMP/wayland-tests.log" 2>&1 ||
    fail "the window on Wayland: $(tail -n 30 "$E2E_TMP/wayland-tests.log")"
echo "wayland: all passed"
