#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# normflip on an X server without a window manager (a kiosk, a bare
# session): nobody gives the window the keyboard, so it takes it when it is
# mapped, and keys typed with the pointer elsewhere reach it. So does an
# error box, and after it the window again.
#   no_window_manager.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_session
format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
expect_format() {
    eventually format_is "$1" || fail "register 0x01 is $("$CARDI2C" get 1), expected $1"
}
# The window that has the keyboard, as the X server says.
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# The pointer far from where the window will be (without a window manager
# it opens at the top left), and the keyboard on the root window.
xdotool mousemove 1000 700
open_switcher
eventually focus_is "$WINDOW" ||
    fail "the window did not take the keyboard: it is on $(xdotool getwindowfocus 2>/dev/null)"
# Typed on the keyboard, to whichever window has it.
xdotool key --clearmodifiers s
expect_format 0x06

# An error box takes the keyboard, Enter closes it, and the keys are the
# window's again. The look that keeps the caption fresh takes failures too:
# every transfer fails until the click has shown its box, which a click
# whose read failed shows with nothing written.
"$CARDI2C" fail 7 1000
xdotool key --clearmodifiers p
wait_window "I2C"
box=$WINDOW
"$CARDI2C" fail 0
eventually focus_is "$box" || fail "the box did not take the keyboard"
xdotool key --clearmodifiers Return
rm -f "$NORMFLIP_MESSAGE_LOG"
window_named "NORMFLIP switcher"
eventually focus_is "$WINDOW" || fail "the keyboard did not come back to the window after the box"
expect_format 0x06
xdotool key --clearmodifiers p
expect_format 0x03
xdotool key --clearmodifiers s
expect_format 0x06
xdotool key --clearmodifiers Escape
expect_exit 0
expect_no_box
echo "no window manager: all passed"
