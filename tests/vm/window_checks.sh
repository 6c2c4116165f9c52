# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# normflip's window on an X server inside the machine, clicked with
# xdotool: the switch and "SECAM on startup" (kept in the rules file, put
# into effect by cardi2c apply) on the i2c-dev and the V4L2 backend.

# Starts normflip on this bus, or with no CARDI2C_BUS at all when the bus
# is empty, and waits for its window.
start_normflip() { # BUS
    [ -n "$XVFB_PID" ] || start_x
    if [ -n "$1" ]; then
        start_program env CARDI2C_BUS="$1" "$VM_NORMFLIP" /eng
    else
        start_program env -u CARDI2C_BUS "$VM_NORMFLIP" /eng
    fi
    eventually window_unless_box "NORMFLIP switcher" || fail "no window \"NORMFLIP switcher\" appeared"
    NORMFLIP_WINDOW=$WINDOW
}

# A message box on a real bus is a failed transfer: the check fails at once,
# with the box's text, instead of waiting for what can no longer come.
no_box() {
    [ ! -s "$NORMFLIP_MESSAGE_LOG" ] || fail "a message box appeared"
}

window_unless_box() { # TITLE
    no_box
    window_named "$1"
}

# The predicate holds; fails at once when a box has come instead.
until_box() {
    no_box
    "$@"
}

click() { xdotool mousemove --window "$NORMFLIP_WINDOW" "$1" "$2" click 1; }
click_button() { click 56 20; }
click_checkbox() { click 10 60; }
# A click, then PREDICATE within 3 s, for a click that may come before the
# caption has followed a change made behind the window (it looks once a
# second): such a click only puts the caption right, and the next switches.
click_then() { # PREDICATE...
    click_button
    local tries
    for tries in $(seq 30); do
        "$@" && return 0
        [ "$tries" -lt 30 ] || break
        sleep 0.1
    done
    return 1
}

# Esc ends it with 0, and no message box came on the way.
close_normflip() {
    keys_to "$NORMFLIP_WINDOW" Escape
    expect_exit 0
    expect_no_box
}

stub_is() { [ "$(stub_register "$1")" = "$2" ]; }
video_is() { # FAMILY
    local standard
    standard=$(video_standard)
    in_family "${standard:-0}" "$1"
}

startup_secam_kept() {
    tr -d '\r' <"$WINDIR/busrules.ini" 2>/dev/null | grep -qx "NORMFLIP=1"
}

check_window_click_stub() {
    stub_put 0x01 0x03
    start_normflip "$VM_STUB"
    click_button
    eventually until_box stub_is 0x01 0x06 || fail "the click did not switch the stub's chip to SECAM: $(stub_register 0x01)"
    click_button
    eventually until_box stub_is 0x01 0x03 || fail "the second click did not switch back to PAL: $(stub_register 0x01)"
    close_normflip
}

check_window_startup_secam_stub() {
    stub_put 0x01 0x03
    start_normflip "$VM_STUB"
    click_checkbox
    eventually until_box startup_secam_kept || fail "the check box did not keep the SECAM rule"
    close_normflip
    # The decoder as at power-on; the login entry's cardi2c apply sets SECAM.
    stub_put 0x01 0x03
    tool_on "$VM_STUB" apply
    expect_code 0
    expect_out "applied 1 rule"
    expect_stub_register 0x01 0x06
}

check_window_click_video() {
    video --set-input 0
    video --set-standard pal
    start_normflip "v4l2:$VM_CAPTURE"
    click_button
    eventually until_box video_is "$V4L2_STD_SECAM" || fail "the click did not switch vivid to SECAM: $(video_standard)"
    click_button
    eventually until_box video_is "$V4L2_STD_PAL" || fail "the second click did not switch back to PAL: $(video_standard)"
    close_normflip
}

check_window_startup_secam_video() {
    video --set-input 0
    video --set-standard pal
    start_normflip "v4l2:$VM_CAPTURE"
    click_checkbox
    eventually until_box startup_secam_kept || fail "the check box did not keep the SECAM rule"
    close_normflip
    video --set-standard pal
    tool_on "v4l2:$VM_CAPTURE" apply
    expect_code 0
    expect_out "applied 1 rule"
    expect_video_family SECAM "$V4L2_STD_SECAM"
}
