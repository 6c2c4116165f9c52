#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The display under normflip: none to open (exit 2, one line naming what it
# tried, never the plugin's abort), and one that goes away while the window
# is open (exit 3, not the version error's 1).
NORMFLIP=$1
. "$(dirname "$0")/lib.sh"

# Runs normflip without a usable display; checks exit code 2 and one line.
expect_no_display() {
    local code=0 want=$1
    shift
    env "$@" "$NORMFLIP" 2>"$E2E_TMP/nodisplay.log" || code=$?
    [ "$code" = 2 ] || fail "with $*: exit $code, expected 2: $(cat "$E2E_TMP/nodisplay.log")"
    [ "$(wc -l <"$E2E_TMP/nodisplay.log")" = 1 ] ||
        fail "with $*: not one line: $(cat "$E2E_TMP/nodisplay.log")"
    grep -q "^normflip: .*$want" "$E2E_TMP/nodisplay.log" ||
        fail "with $*: the line does not name $want: $(cat "$E2E_TMP/nodisplay.log")"
}

free=
for n in $(seq 4000 4100); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { free=$n; break; }
done
[ -n "$free" ] || fail "no free display number to try"
expect_no_display "DISPLAY=:$free" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$free"
expect_no_display "WAYLAND_DISPLAY=nowhere" -u DISPLAY -u QT_QPA_PLATFORM \
    WAYLAND_DISPLAY=nowhere QT_QPA_PLATFORM=wayland
expect_no_display "DISPLAY is not set" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
# The user's own value is named escaped: no control sequence reaches the terminal.
expect_no_display 'DISPLAY=:'"$free"'\\x1B\[31m' -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    DISPLAY=":$free"$'\e[31m'
! grep -q $'\e' "$E2E_TMP/nodisplay.log" || fail "DISPLAY reached stderr raw: $(cat -A "$E2E_TMP/nodisplay.log")"

# The X server goes away under the open window.
start_x
win_ini 1
open_switcher
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=
expect_exit 3
grep -q "the display went away" "$E2E_TMP/stderr.log" || fail "the lost display was not named"

echo "display: all passed"
