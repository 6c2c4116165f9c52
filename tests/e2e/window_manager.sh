#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Two normflips under a window manager (openbox): an error box belongs to
# the window it came from, and the window manager puts it over that window,
# also when the key that led to it reached a window that was not yet the
# active one.
#   window_manager.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

command -v openbox >/dev/null || fail "openbox is not installed (./dev installs it)"
start_session

openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
WM_PID=$!
stop_window_manager() {
    stop_process "$SECOND"
    stop_process "$WM_PID"
}
at_cleanup stop_window_manager
SECOND=
wm_running() {
    kill -0 "$WM_PID" 2>/dev/null || fail "openbox ended: $(tail -n 5 "$E2E_TMP/openbox.log")"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
eventually wm_running || fail "openbox did not start"

start_program "$NORMFLIP"
FIRST=$PROGRAM_PID
wait_window "NORMFLIP switcher"
first=$WINDOW
start_program "$NORMFLIP"
SECOND=$PROGRAM_PID
second_window() {
    second=$(xdotool search --onlyvisible --name "^NORMFLIP switcher\$" | grep -vx "$first" | head -n1 || true)
    [ -n "$second" ]
}
eventually second_window || fail "the second window did not appear"
PROGRAM_PID=$FIRST
# The second in the middle of the screen, where a box centred over it fits.
xdotool windowmove --sync "$second" 450 350
xdotool windowactivate --sync "$first"

# A key that reaches the second window while the first is the active one
# (sent to it directly, as happens when it arrives before the window system
# has moved the focus): the box it leads to is the second window's.
# The look that keeps the caption fresh takes failures too: every transfer
# fails until the click has shown its box.
"$CARDI2C" fail 7 1000
xdotool key --window "$second" s
wait_window "I2C"
box=$WINDOW
"$CARDI2C" fail 0
transient=$(xprop -id "$box" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
[ -n "$transient" ] && [ $((transient)) = $((second)) ] ||
    fail "the box belongs to ${transient:-no window}, not to its window $(printf '0x%x' "$second")"
geometry() { # WINDOW: its middle and top, on the screen, as X Y TOP
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2)) $Y"
}
over_its_window() {
    read -r box_x box_y _ <<<"$(geometry "$box")"
    read -r window_x window_y _ <<<"$(geometry "$second")"
    [ $((box_x - window_x)) -le 40 ] && [ $((window_x - box_x)) -le 40 ] &&
        [ $((box_y - window_y)) -le 80 ] && [ $((window_y - box_y)) -le 80 ]
}
eventually over_its_window ||
    fail "the box is not over its window: the box's middle at $box_x,$box_y, the window's at $window_x,$window_y"
expect_log "caption: I2C" "icon: 3" "text: Error #7 occured while reading from port 0x88 of I2C device." \
    "detail: the simulated card: a failure that 'cardi2c fail' asked for (status 7); 'cardi2c fail 0' clears it"
keys_to "$box" Return

# A box that the window manager minimizes (its frame offers no minimize
# box, but a window manager's keys or menu may) is answered: its window
# is not left disabled under a box nobody sees.
"$CARDI2C" fail 7
keys_to "$second" s p
wait_window "I2C"
box=$WINDOW
motif=$(xprop -id "$box" _MOTIF_WM_HINTS 2>/dev/null || true)
xdotool windowminimize --sync "$box"
# Answered, not merely out of sight: its window destroyed.
box_gone() { ! xwininfo -id "$box" >/dev/null 2>&1; }
eventually box_gone || fail "the minimized box is still up, out of sight"
rm -f "$NORMFLIP_MESSAGE_LOG"
# The window takes keys again: Esc below closes it, once it is back on the
# screen (openbox minimizes a dialog's window with it).
xdotool windowactivate --sync "$second"
# The box's frame, as the window manager reads it: decorations without the
# minimize and maximize buttons (_MOTIF_WM_HINTS: functions, decorations).
read -r _ _ _ functions decorations _ <<<"${motif//,/ }"
[ -n "$decorations" ] && [ $((functions & (8 | 16))) = 0 ] && [ $((decorations & (32 | 64))) = 0 ] ||
    fail "the box asks the window manager for minimize or maximize: $motif"
[ "$motif" = "$(xprop -id "$second" _MOTIF_WM_HINTS 2>/dev/null)" ] ||
    fail "the box's frame is not its window's: $motif"

keys_to "$second" Escape
PROGRAM_PID=$SECOND
expect_exit 0
SECOND=
PROGRAM_PID=$FIRST
keys_to "$first" Escape
expect_exit 0
expect_no_box
echo "window_manager: all passed"
