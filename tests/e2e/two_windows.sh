#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Two normflips on one card: what a button says is what its click does,
# whichever window switched the decoder last. And after an
# error box the keyboard is the main window's again, with no window
# manager to see to it.
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_session

start_program "$NORMFLIP"
FIRST=$PROGRAM_PID
wait_window "NORMFLIP switcher"
first=$WINDOW
start_program "$NORMFLIP"
SECOND=$PROGRAM_PID
PROGRAM_PID=$FIRST
# The second program goes too, whatever way the test ends.
stop_second() { stop_process "$SECOND"; }
at_cleanup stop_second
second_window() {
    second=$(xdotool search --onlyvisible --name "^NORMFLIP switcher\$" | grep -vx "$first" | head -n1 || true)
    [ -n "$second" ]
}
eventually second_window || fail "the second window did not appear"
# Without a window manager both open at one place: side by side, each can be clicked.
xdotool windowmove "$second" 300 0

# Between two programs, Qt makes a window active again a moment after the
# focus change reaches it: keys typed right behind it can arrive first.
# Here, where the focus moves from program to program, the keys wait a
# little after the focus.
keys_to() {
    local id=$1
    shift
    { x_server_lives && program_lives; } || fail "no one to send $* to"
    timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    sleep 0.5
    xdotool key --clearmodifiers "$@"
}

format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
expect_format() {
    eventually format_is "$1" || fail "register 0x01 is $("$CARDI2C" get 1), expected $1"
}

# Nothing was configured: the simulated card, and each says so once at start.
[ "$(grep -c "on the simulated card" "$E2E_TMP/stderr.log")" = 2 ] ||
    fail "the simulated card was not named at start"

# Both start on PAL, their buttons saying SECAM. The first switches to SECAM.
expect_format 0x03
keys_to "$first" s
expect_format 0x06
# The second comes to the front: its button now says PAL, so P switches.
keys_to "$second" p
expect_format 0x03
# An error box in the first window; once it is closed, a key typed with no
# window named reaches the main window again: Esc closes it.
# Coming to the front, and while it is shown, the window looks at the
# decoder quietly: those reads fail without a box and the caption stays as
# it was ("&PAL"); the click's read then fails with the box.
"$CARDI2C" fail 7 1000
keys_to "$first" p
wait_window "I2C"
box=$WINDOW
"$CARDI2C" fail 0
keys_to "$box" Return
focus_is_first() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$first" ]; }
eventually focus_is_first || fail "the keyboard did not come back to the main window"
xdotool key Escape
expect_exit 0
echo "two_windows: all passed"
