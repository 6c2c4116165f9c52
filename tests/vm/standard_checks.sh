# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# TV systems as they are broadcast, on vivid's TV input, with v4l2-ctl as
# referee: a switch between PAL and SECAM keeps the sound system and the
# line count, every standard is named as v4l2-ctl names it, and the
# standard and "SECAM on startup" are switched from the shell as from the
# window. The numbers are V4L2's standard masks.

PAL_DK=0x000000e0
PAL_BG=0x00000007
PAL_I=0x00000010
PAL_M=0x00000100
SECAM_DK=0x00320000
SECAM_BG=0x00050000
SECAM_L=0x00400000

# The capture node's standard is exactly this mask.
standard_is() { # MASK
    local standard
    standard=$(video_standard)
    ((${standard:-0} == $1))
}

expect_standard() { # MASK WHAT
    standard_is "$1" || fail "$2: v4l2-ctl says $(video_standard), expected $1"
}

# Presses a key in normflip's window, then asks whether it had its effect.
press_until() { # KEY PREDICATE...
    local key=$1
    shift
    xdotool key --clearmodifiers "$key"
    "$@"
}

# From each standard, set, and set back, as cardi2c set does it.
check_video_switch_keeps_sound() {
    video --set-input 0
    local from to
    for from in pal-dk:$PAL_DK:$SECAM_DK pal-bg:$PAL_BG:$SECAM_BG pal-i:$PAL_I:$SECAM_L; do
        IFS=: read -r name pal secam <<<"$from"
        video --set-standard "$name"
        tool_on "$(video_bus)" set -y 0x01 0x06
        expect_code 0
        expect_standard "$secam" "set 1 6 from $name"
        tool_on "$(video_bus)" set -y 0x01 0x03
        expect_code 0
        expect_standard "$pal" "set 1 3 back from $name"
    done
    # Already SECAM-L: a switch to SECAM keeps it, and says nothing.
    video --set-standard secam-l
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_code 0
    expect_standard "$SECAM_L" "set 1 6 on SECAM-L"
    [ -z "$ERR" ] || fail "set 1 6 on SECAM-L says something: $(said)"
}

# Where there is no counterpart the tool says what it chose, and why.
check_video_switch_says_why() {
    video --set-input 0
    video --set-standard pal-i
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_code 0
    expect_err_has "PAL-I"
    expect_err_has "SECAM-L"
    video --set-standard pal
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_code 0
    expect_err_has "spans"
}

# PAL-M is PAL: register 0x01 reads 3, and a switch to SECAM, which has no
# standard of 525 lines, is refused in words and leaves it.
check_video_pal_m() {
    video --set-input 0
    video --set-standard pal-m
    tool_on "$(video_bus)" get 0x01
    expect_code 0
    expect_format_code 3
    tool_on "$(video_bus)" set -y 0x01 0x06
    expect_code 1
    expect_err_has "525 lines"
    expect_standard "$PAL_M" "set 1 6 on PAL-M"
    tool_on "$(video_bus)" set -y 0x01 0x03
    expect_code 0
    expect_standard "$PAL_M" "set 1 3 on PAL-M"
    tool_on "$(video_bus)" standard
    expect_code 0
    expect_out $'PAL-M\nthe signal: PAL-M'
}

list_names_as_v4l2_ctl() { # NODE NAME
    local line
    line=$(grep "^$1"$'\t' <<<"$OUT") || fail "no line for $1: $OUT"
    [ "$(cut -f3 <<<"$line")" = "$2" ] ||
        fail "$1: the list says '$(cut -f3 <<<"$line")', v4l2-ctl '$2'"
    ! grep -q "0x[0-9a-f]" <<<"$line" || fail "a number in the list: $line"
}

# Sets the standard of that index in the node's list, and says how v4l2-ctl
# names it then.
set_standard_named() { # NODE INDEX
    v4l2-ctl -d "$1" --set-standard "$2" --get-standard | sed -n 's/^[[:space:]]\{1,\}\([A-Z].*\)$/\1/p'
}

# Two cards of one make (vivid loaded again with two), told apart in the
# list by their buses; every standard that vivid's TV input offers named
# in it as v4l2-ctl names it, never as a number, two at a time, one on each
# card. vivid's cards share one platform device: their /dev/v4l/by-path
# links are one name, and only the bus tells them apart. One card again at
# the end, as the other checks have it.
# The node of that name (sysfs's), as guest.sh finds them.
node_named() { # NAME
    local dir
    for dir in /sys/class/video4linux/video*; do
        [ "$(cat "$dir/name")" = "$1" ] && { echo "/dev/${dir##*/}"; return 0; }
    done
    return 1
}

load_vivid() { # CARDS
    local nodes inputs
    nodes=$(printf '0x101,%.0s' $(seq "$1"))
    inputs=$(printf '0xe1,%.0s' $(seq "$1"))
    rmmod vivid || return
    modprobe vivid n_devs="$1" node_types="${nodes%,}" input_types="${inputs%,}" || return
    udevadm settle --timeout=30
}

check_video_list_two_cards() {
    load_vivid 2 || fail "vivid did not load with two cards"
    local first second count index name1 name2 line1 line2
    first=$(node_named vivid-000-vid-cap) || fail "no first card"
    second=$(node_named vivid-001-vid-cap) || fail "no second card"
    count=$(v4l2-ctl -d "$first" --set-input 0 --list-standards | grep -c '^[[:space:]]*ID')
    ((count > 10)) || fail "vivid's TV input lists $count standards"
    v4l2-ctl -d "$second" --set-input 0 >/dev/null
    for ((index = 0; index < count; index += 2)); do
        name1=$(set_standard_named "$first" "$index")
        name2=$(set_standard_named "$second" "$(((index + 1) % count))")
        [ -n "$name1" ] && [ -n "$name2" ] || fail "v4l2-ctl names no standard $index"
        capture "$VM_CARDI2C" list
        expect_code 0
        list_names_as_v4l2_ctl "$first" "$name1"
        list_names_as_v4l2_ctl "$second" "$name2"
    done
    line1=$(grep "^$first"$'\t' <<<"$OUT")
    line2=$(grep "^$second"$'\t' <<<"$OUT")
    grep -qF "vivid (platform:vivid-000)" <<<"$line1" || fail "the first card's bus is not named: $line1"
    grep -qF "vivid (platform:vivid-001)" <<<"$line2" || fail "the second card's bus is not named: $line2"
    load_vivid 1 || fail "vivid did not load again with one card"
    [ "$(node_named vivid-000-vid-cap)" = "$VM_CAPTURE" ] ||
        fail "vivid's capture node came back as $(node_named vivid-000-vid-cap)"
}

# normflip's click keeps the sound system both ways. Each click reads the
# register again, so that one window sees a standard set meanwhile.
check_window_click_keeps_sound() {
    video --set-input 0
    video --set-standard pal-dk
    start_normflip "v4l2:$VM_CAPTURE"
    click_button
    eventually until_box standard_is "$SECAM_DK" || fail "the click gave $(video_standard), not SECAM-D/K"
    click_button
    eventually until_box standard_is "$PAL_DK" || fail "the second click gave $(video_standard), not PAL-D/K"
    video --set-standard pal-bg
    click_button
    eventually until_box standard_is "$SECAM_BG" || fail "the click gave $(video_standard), not SECAM-B/G"
    close_normflip
}

# On PAL-M the button offers SECAM (it is PAL), and a click says in a box
# that it cannot be done; PAL-M stays.
check_window_click_pal_m() {
    video --set-input 0
    video --set-standard pal-m
    start_normflip "v4l2:$VM_CAPTURE"
    click_button
    eventually window_named I2C || fail "no box came"
    grep -q "Error #266 " "$NORMFLIP_MESSAGE_LOG" || fail "the box is not status 266: $(cat "$NORMFLIP_MESSAGE_LOG")"
    expect_standard "$PAL_M" "a click on PAL-M"
    keys_to "$WINDOW" Return
    rm -f "$NORMFLIP_MESSAGE_LOG"
    close_normflip
}

# The tool's switch is the window's: the same standards, the same rule, and
# the window's button follows when it comes to the front. "SECAM on
# startup" cleared from the shell is shown by the window too: its next
# click on the box sets the rule again rather than clearing it.
check_standard_and_startup_from_shell() {
    video --set-input 0
    video --set-standard pal-dk
    tool_on "$(video_bus)" standard
    expect_code 0
    expect_out $'PAL-D/K\nthe signal: PAL-D/K'
    tool_on "$(video_bus)" startup secam
    expect_code 0
    start_normflip "v4l2:$VM_CAPTURE"
    tool_on "$(video_bus)" standard secam
    expect_code 0
    expect_out SECAM-D/K
    expect_standard "$SECAM_DK" "standard secam"
    tool_on "$(video_bus)" rules
    grep -q "entry 1 0x0001 0x0001 0x00F8 0x0006" <<<"$OUT" || fail "no SECAM rule: $(said)"
    tool_on "$(video_bus)" startup off
    expect_code 0
    tool_on "$(video_bus)" startup
    expect_out off
    ! startup_secam_kept || fail "startup off left the rule"
    # Come to the front: the caption is now "&PAL", so P clicks it (a P
    # that comes before the window has followed does nothing); the box
    # has followed the file by then too.
    come_back_until "$NORMFLIP_WINDOW" until_box press_until p standard_is "$PAL_DK" ||
        fail "P did not switch back to PAL-D/K: $(video_standard)"
    tool_on "$(video_bus)" standard
    expect_out $'PAL-D/K\nthe signal: PAL-D/K'
    tool_on "$(video_bus)" rules
    grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" <<<"$OUT" || fail "no PAL rule: $(said)"
    click_checkbox
    eventually until_box startup_secam_kept || fail "the click cleared the box it showed set"
    close_normflip
    tool_on "$(video_bus)" startup
    expect_out secam
}

# On an i2c bus the tool asks before it writes, and takes the answer from a
# pipe as i2cset does; standard there switches as the button does.
piped() { # ANSWER ARGUMENTS...
    local answer=$1
    shift
    capture bash -c 'answer=$1; shift; if [ "$answer" = none ]; then "$@" </dev/null; else
        yes "$answer" | "$@"; fi' _ "$answer" env CARDI2C_BUS="$VM_STUB" "$VM_CARDI2C" "$@"
}

check_stub_answers_from_a_pipe() {
    stub_put 0x01 0x03
    piped n set 0x01 0x06
    expect_code 1
    expect_err_has "Aborting"
    expect_stub_register 0x01 0x03
    piped none set 0x01 0x06
    expect_code 1
    expect_err_has "give -y to set"
    expect_stub_register 0x01 0x03
    piped y set 0x01 0x06
    expect_code 0
    expect_stub_register 0x01 0x06
    piped y standard pal
    expect_code 0
    expect_out PAL
    expect_stub_register 0x01 0x03
    tool_on "$VM_STUB" rules
    grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" <<<"$OUT" || fail "no PAL rule: $(said)"
    tool_on "$VM_STUB" standard -y secam
    expect_code 0
    expect_out SECAM
    expect_stub_register 0x01 0x06
}
