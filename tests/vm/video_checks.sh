# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The V4L2 backend on vivid: a capture node whose inputs are a webcam (no
# standards), a TV tuner and S-Video (standards) and HDMI (none), and an
# output node. v4l2-ctl says what the device has.

video_bus() { echo "v4l2:$VM_CAPTURE"; }

# Register 0x01 reads the device's standard every time, whoever set it:
# PAL 3, SECAM 6, any other 0 in the low three bits.
check_video_get_follows_standard() {
    video --set-input 0
    local standard code
    for standard in pal:3 secam:6 ntsc:0 pal:3; do
        code=${standard#*:}
        video --set-standard "${standard%:*}"
        tool_on "$(video_bus)" get 0x01
        expect_code 0
        expect_format_code "$code"
    done
}

# A write of PAL's or SECAM's code sets the device's standard; the other
# bits of the register are kept.
check_video_set_standard() {
    video --set-input 0
    video --set-standard pal
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_code 0
    expect_video_family SECAM "$V4L2_STD_SECAM"
    grep -q SECAM <<<"$(v4l2-ctl -d "$VM_CAPTURE" --get-standard)" || fail "v4l2-ctl does not say SECAM"
    tool_on "$(video_bus)" set -y 0x01 0x03
    expect_code 0
    expect_video_family PAL "$V4L2_STD_PAL"
    tool_on "$(video_bus)" set -y 0x01 0xa6
    expect_code 0
    expect_video_family SECAM "$V4L2_STD_SECAM"
    tool_on "$(video_bus)" get 0x01
    expect_out 0xa6
}

# A code that names neither leaves the device as it was, and the read says
# what the device has, not what was written.
check_video_set_other_code() {
    video --set-input 0
    video --set-standard pal
    tool_on "$(video_bus)" set -y 0x01 0x05
    expect_video_family PAL "$V4L2_STD_PAL"
    tool_on "$(video_bus)" get 0x01
    expect_code 0
    expect_format_code 3
}

# The output node has standards too, but changing them would change nothing
# that the card captures: refused, in words, and left alone.
check_video_output_refused() {
    v4l2-ctl -d "$VM_OUTPUT" --set-standard pal >/dev/null
    local before
    before=$(v4l2-ctl -d "$VM_OUTPUT" --get-standard)
    tool_on "v4l2:$VM_OUTPUT" set -y 0x01 0x06
    expect_code 1
    expect_err_has "capture"
    [ "$(v4l2-ctl -d "$VM_OUTPUT" --get-standard)" = "$before" ] ||
        fail "the output node's standard changed: $(v4l2-ctl -d "$VM_OUTPUT" --get-standard)"
    tool_on "v4l2:$VM_OUTPUT" get 0x01
    expect_code 1
    expect_err_has "capture"
}

# On an input without standards the error names the inputs that have them
# and the v4l2-ctl line that selects one; the input stays as it was.
expect_inputs_named() {
    expect_code 1
    expect_err_has '"TV 0"'
    expect_err_has '"S-Video 0"'
    expect_err_has "v4l2-ctl -d $VM_CAPTURE --set-input"
}

current_input() {
    v4l2-ctl -d "$VM_CAPTURE" --get-input | sed -n 's/^Video input *: *\([0-9]*\).*$/\1/p'
}

check_video_input_without_standards() {
    video --set-input 1
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_inputs_named
    [ "$(current_input)" = 1 ] || fail "the input changed to $(current_input)"
    video --set-input 3
    tool_on "$(video_bus)" get 0x01
    expect_inputs_named
    [ "$(current_input)" = 3 ] || fail "the input changed to $(current_input)"
}

# What a list line says of one input: from its quoted name up
# to the next one.
input_text() { # LINE NAME
    grep -o "\"$2\"[^\"]*" <<<"$1"
}

# The capture node with its card, its current standard and its inputs, which
# of them carry standards; the output node not at all; and the use line.
check_video_list() {
    video --set-input 0
    video --set-standard secam
    capture "$VM_CARDI2C" list
    expect_code 0
    local line name
    line=$(grep "^$VM_CAPTURE"$'\t' <<<"$OUT") || fail "no line for $VM_CAPTURE: $OUT"
    ! grep -q "^$VM_OUTPUT"$'\t' <<<"$OUT" || fail "the output node is listed: $OUT"
    grep -q vivid <<<"$line" || fail "the card is not named: $line"
    grep -q SECAM <<<"$line" || fail "the standard is not SECAM: $line"
    for name in "TV 0" "S-Video 0"; do
        grep -q "with standards" <<<"$(input_text "$line" "$name")" ||
            fail "$name is not listed as an input with standards: $line"
    done
    for name in "Webcam 0" "HDMI 0"; do
        local text
        text=$(input_text "$line" "$name") || fail "$name is not listed: $line"
        ! grep -q "with standards" <<<"$text" || fail "$name is listed with standards: $line"
    done
    # The use line names the card by its link, which stays the card's.
    grep -qF "cardi2c use v4l2:$VM_CAPTURE_LINK" <<<"$OUT" || fail "no use line: $OUT"
}
