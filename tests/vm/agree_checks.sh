# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The window and the card agree, on vivid: the caption follows another
# program's switch (v4l2-ctl -s) and an unbind and bind while the window is
# up; a switch while another program streams fails whole, in the window
# and in cardi2c standard alike (the rule table as before, a later plain
# write of PAL gives PAL); a click on a card that is gone or on an input
# without a standard shows exactly one box, with the failure's words under
# the fixed text, and writes nothing.

# How many boxes the program has shown since the log was last removed.
boxes_shown() {
    if [ -f "$NORMFLIP_MESSAGE_LOG" ]; then grep -c '^caption: ' "$NORMFLIP_MESSAGE_LOG"; else echo 0; fi
}

# Waits for the box, checks that it is the only one, with this first line
# and a detail that holds this text, closes it, and sees no other come.
expect_one_box() { # TEXT DETAIL_PART
    eventually window_named I2C || fail "no box came"
    [ "$(boxes_shown)" = 1 ] || fail "not exactly one box: $(cat "$NORMFLIP_MESSAGE_LOG")"
    [ "$(sed -n 3p "$NORMFLIP_MESSAGE_LOG")" = "text: $1" ] ||
        fail "the box's first line: $(cat "$NORMFLIP_MESSAGE_LOG")"
    sed -n 4p "$NORMFLIP_MESSAGE_LOG" | grep -q "^detail: .*$2" ||
        fail "the box's detail: $(cat "$NORMFLIP_MESSAGE_LOG")"
    keys_to "$WINDOW" Return
    rm -f "$NORMFLIP_MESSAGE_LOG"
    eventually sh -c "! xdotool search --onlyvisible --name '^I2C\$' >/dev/null" || fail "the box stayed"
    # No second box follows it (the click's later steps are not tried).
    sleep 1.5
    [ "$(boxes_shown)" = 0 ] || fail "another box followed: $(cat "$NORMFLIP_MESSAGE_LOG")"
}

rules_file_written() { [ -s "$WINDIR/busrules.ini" ]; }

# v4l2-ctl -s behind the focused window: S, the old caption's key, changes
# nothing (once a click on the check box after it has written its file, the
# key has been handled), and P switches once the caption has followed,
# without the window leaving the front.
check_window_follows_other_programs() {
    video --set-input 0
    video --set-standard pal-dk
    start_normflip "v4l2:$VM_CAPTURE"
    keys_to "$NORMFLIP_WINDOW" Tab Tab
    video --set-standard secam-dk
    xdotool key --clearmodifiers s
    click_checkbox
    eventually until_box rules_file_written || fail "the check box wrote no rule"
    expect_standard "$SECAM_DK" "S after v4l2-ctl -s secam-dk"
    eventually until_box press_until p standard_is "$PAL_DK" ||
        fail "P did not switch to PAL-D/K: $(video_standard)"
    close_normflip
}

# Unbound while the window is up: a click shows one box, that the card is
# not plugged in, and nothing else; bound again, the caption follows the
# card as it comes back (PAL-D/K set on it): S switches to SECAM-D/K.
check_window_follows_rebind() {
    video --set-input 0
    video --set-standard secam-dk
    start_normflip "v4l2:$VM_CAPTURE_LINK"
    echo vivid.0 >"$VIVID/unbind"
    udevadm settle
    keys_to "$NORMFLIP_WINDOW" p
    expect_one_box "Error #264 occured while reading from port 0x88 of I2C device." \
        "the card is not plugged in (status 264)"
    # The looks that keep the caption fresh say nothing.
    sleep 2.5
    [ "$(boxes_shown)" = 0 ] || fail "a box came while the card was gone: $(cat "$NORMFLIP_MESSAGE_LOG")"
    echo vivid.0 >"$VIVID/bind"
    udevadm settle
    video --set-input 0
    video --set-standard pal-dk
    eventually until_box press_until s standard_is "$SECAM_DK" ||
        fail "S did not switch to SECAM-D/K after the bind: $(video_standard)"
    close_normflip
}

# Streams vivid's capture into nothing; returns once the first frame came.
STREAM_PID=
start_streaming() {
    mkfifo "$E2E_TMP/frames"
    v4l2-ctl -d "$VM_CAPTURE" --stream-mmap --stream-to="$E2E_TMP/frames" 2>/dev/null &
    STREAM_PID=$!
    { head -c 1 >"$E2E_TMP/first-frame" && cat >/dev/null; } <"$E2E_TMP/frames" &
    at_cleanup stop_streaming
    eventually test -s "$E2E_TMP/first-frame" || fail "vivid did not stream"
}
stop_streaming() {
    [ -z "$STREAM_PID" ] || stop_process "$STREAM_PID"
    STREAM_PID=
}

check_switch_while_streaming() {
    video --set-input 0
    video --set-standard pal-dk
    tool_on "$(video_bus)" standard pal
    expect_code 0
    tool_on "$(video_bus)" rules
    local before=$OUT
    grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" <<<"$before" || fail "no PAL rule: $(said)"
    start_streaming
    tool_on "$(video_bus)" standard secam
    expect_code 1
    expect_err_has "is streaming from"
    tool_on "$(video_bus)" rules
    [ "$OUT" = "$before" ] || fail "the failed switch changed the rules: $(said)"
    # The window's click alike: one box, the write's, with what to do.
    start_normflip "v4l2:$VM_CAPTURE"
    click_button
    expect_one_box "Error #16 occured while sending commands [0x01 0x06] to I2C device." \
        "stop it, or change the standard there"
    tool_on "$(video_bus)" rules
    [ "$OUT" = "$before" ] || fail "the window's failed switch changed the rules: $(said)"
    expect_standard "$PAL_DK" "a switch while streaming"
    close_normflip
    stop_streaming
    tool_on "$(video_bus)" set -y 0x01 0x03
    expect_code 0
    expect_standard "$PAL_DK" "set 1 3 after the failed switches"
}

# On an input without standards the click's first read fails: one box, with
# the inputs that have standards and the line that chooses one.
check_window_click_without_standards() {
    video --set-input 0
    start_normflip "v4l2:$VM_CAPTURE"
    video --set-input 1
    click_button
    expect_one_box "Error #61 occured while reading from port 0x88 of I2C device." \
        "set-input N"
    [ "$(current_input)" = 1 ] || fail "the input changed to $(current_input)"
    close_normflip
    # In Czech mode the words under the fixed text are Czech.
    video --set-input 0
    win_ini 420
    start_program env CARDI2C_BUS="v4l2:$VM_CAPTURE" "$VM_NORMFLIP"
    eventually window_unless_box "NORMFLIP switcher" || fail "no window \"NORMFLIP switcher\" appeared"
    NORMFLIP_WINDOW=$WINDOW
    video --set-input 1
    click_button
    expect_one_box "Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 61." \
        "nynější vstup nemá žádnou videonormu.*zvolte vstup s normami: v4l2-ctl -d $VM_CAPTURE --set-input N"
    close_normflip
    video --set-input 0
}

# Without permission on the node (root without CAP_DAC_OVERRIDE, as a user
# outside group i2c): a click shows one box, whose words name the group to
# join, and nothing is written: the stub's register keeps top bits that a
# write from the failed read's 0 would have lost.
check_window_click_without_permission() {
    stub_put 0x01 0xa3
    [ -n "$XVFB_PID" ] || start_x
    start_program setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search \
        env CARDI2C_BUS="$VM_STUB" "$VM_NORMFLIP" /eng
    eventually window_unless_box "NORMFLIP switcher" || fail "no window \"NORMFLIP switcher\" appeared"
    NORMFLIP_WINDOW=$WINDOW
    local mode
    mode=$(stat -c %a "$VM_STUB")
    chmod 000 "$VM_STUB"
    click_button
    expect_one_box "Error #13 occured while reading from port 0x88 of I2C device." \
        "permission denied (status 13); add your user to group i2c"
    chmod "$mode" "$VM_STUB"
    expect_stub_register 0x01 0xa3
    close_normflip
}
