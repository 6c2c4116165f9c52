# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# What the signal is, the card's inputs and who holds the card, against
# vivid: its "Standard Signal Mode" control makes its TV input's signal a
# standard of the check's choice, no signal or no lock, and
# VIDIOC_QUERYSTD says so. Every check sets the mode back to the current
# standard, as the other checks expect it.

# vivid's menus: the signal mode, and its list of standards.
SIGNAL_NONE=1
SIGNAL_NO_LOCK=2
SIGNAL_SELECTED=4
VIVID_NTSC_M=0
VIVID_SECAM_DK=12

signal_mode() { # MODE [STANDARD]
    video -c "standard_signal_mode=$1" ${2:+-c "standard=$2"}
}
# Back to the current standard (mode 0) on the TV input.
signal_back() { v4l2-ctl -d "$VM_CAPTURE" --set-input 0 -c standard_signal_mode=0 >/dev/null 2>&1 || true; }

# The signal named after the standard, the command that switches to it,
# standard auto switching PAL-D/K to SECAM-D/K through the rule, and the
# window's button following: its caption offers PAL again.
check_signal_named_and_followed() {
    at_cleanup signal_back
    video --set-input 0
    video --set-standard pal-dk
    signal_mode "$SIGNAL_SELECTED" "$VIVID_SECAM_DK"
    tool_on "$(video_bus)" standard
    expect_code 0
    expect_out $'PAL-D/K\nthe signal: SECAM-D/K; \'cardi2c standard secam\' switches to it'
    start_normflip "v4l2:$VM_CAPTURE"
    tool_on "$(video_bus)" standard auto
    expect_code 0
    expect_out SECAM-D/K
    expect_err_has "the signal is SECAM-D/K"
    expect_standard "$SECAM_DK" "standard auto"
    tool_on "$(video_bus)" rules
    grep -q "entry 1 0x0001 0x0001 0x00F8 0x0006" <<<"$OUT" || fail "no SECAM rule: $(said)"
    tool_on "$(video_bus)" standard
    expect_out "SECAM-D/K"$'\n'"the signal: SECAM-D/K"
    # The caption is "&PAL" once the window has followed: P switches back.
    come_back_until "$NORMFLIP_WINDOW" until_box press_until p standard_is "$PAL_DK" ||
        fail "the window did not follow standard auto: $(video_standard)"
    close_normflip
}

# No signal, no lock and a 525-line signal: auto refuses, says why and
# changes nothing.
check_signal_auto_refuses() {
    at_cleanup signal_back
    video --set-input 0
    video --set-standard pal-dk
    local mode words
    for mode in "$SIGNAL_NONE:no signal" "$SIGNAL_NO_LOCK:lock" "$SIGNAL_SELECTED $VIVID_NTSC_M:525 lines"; do
        words=${mode#*:}
        # shellcheck disable=SC2086
        signal_mode ${mode%%:*}
        tool_on "$(video_bus)" standard auto
        expect_code 1
        expect_err_has "changed nothing"
        expect_err_has "$words"
        expect_standard "$PAL_DK" "standard auto with $words"
        tool_on "$(video_bus)" rules
        ! grep -q "0x00F8 0x0006" <<<"$OUT" || fail "standard auto with $words put a SECAM rule: $(said)"
    done
    signal_mode "$SIGNAL_NONE"
    tool_on "$(video_bus)" standard
    expect_code 0
    expect_out $'PAL-D/K\nno signal'
    # The webcam input has no standards: the driver cannot tell.
    video --set-input 1
    tool_on "$(video_bus)" standard auto
    expect_code 1
    expect_err_has "changed nothing"
}

# input lists the inputs; input N selects one and applies "SECAM on
# startup" to it; a name works too; one the device lacks is refused.
check_input_selects_and_applies() {
    keep_startup_secam
    video --set-input 0
    video --set-standard pal
    video --set-input 1
    tool_on "$(video_bus)" input
    expect_code 0
    [ "$(grep -c . <<<"$OUT")" = 4 ] || fail "not four inputs: $(said)"
    grep -q $'^1\tWebcam 0\tno standards\tcurrent$' <<<"$OUT" || fail "the webcam is not current: $(said)"
    grep -q $'^0\tTV 0\t.*SECAM' <<<"$OUT" || fail "the TV input's standards: $(said)"
    tool_on "$(video_bus)" input 0
    expect_code 0
    grep -qF 'input 0 "TV 0" selected' <<<"$OUT" || fail "no word of the selection: $(said)"
    grep -qF "applied 1 rule" <<<"$OUT" || fail "the rules were not applied: $(said)"
    [ "$(current_input)" = 0 ] || fail "the input is $(current_input), not 0"
    video_is "$V4L2_STD_SECAM" || fail "input 0 did not apply SECAM: $(video_standard)"
    tool_on "$(video_bus)" input "S-Video 0"
    expect_code 0
    [ "$(current_input)" = 2 ] || fail "input by name gave $(current_input), not 2"
    tool_on "$(video_bus)" input 7
    expect_code 1
    expect_err_has "has no input '7'"
    [ "$(current_input)" = 2 ] || fail "a refused input changed it to $(current_input)"
    video --set-input 0
}

on_input() { [ "$(current_input)" = "$1" ]; }

# A card kept with an input comes back on another after an unbind and a
# bind (vivid on its first, the TV input): the watcher selects the kept
# one, S-Video, and applies SECAM to it.
check_watch_selects_kept_input() {
    keep_startup_secam
    video --set-input 2
    video --set-standard pal
    video --set-input 0
    choose "v4l2:$VM_CAPTURE_LINK#input=2"
    tool use
    grep -qF "#input=2" <<<"$OUT" || fail "use does not show the kept input: $(said)"
    start_watch
    echo vivid.0 >"$VIVID/unbind"
    local since
    since=$(uptime_seconds)
    echo vivid.0 >"$VIVID/bind"
    expect_back "$since" "the kept input after vivid's unbind and bind" on_input 2
    expect_back "$since" "SECAM on the kept input" video_is_secam
    grep -q "appeared" <<<"$(watch_log)" || fail "the watcher did not say why: $(watch_log)"
    video --set-input 0
}

STREAMER=
stop_streamer() {
    [ -n "$STREAMER" ] || return 0
    kill "$STREAMER" 2>/dev/null
    wait "$STREAMER" 2>/dev/null || true
    STREAMER=
}

# A switch while v4l2-ctl streams names it and its PID.
check_busy_names_the_streamer() {
    video --set-input 0
    video --set-standard pal
    v4l2-ctl -d "$VM_CAPTURE" --stream-mmap >/dev/null 2>&1 &
    STREAMER=$!
    at_cleanup stop_streamer
    local tries=0
    until tool_on "$(video_bus)" standard secam; [ "$CODE" != 0 ] && grep -q "busy" <<<"$ERR"; do
        ((++tries < 50)) || fail "the switch never met the stream: $(said)"
        video --set-standard pal
        sleep 0.1
    done
    expect_err_has "v4l2-ctl (PID $STREAMER) is streaming from $VM_CAPTURE"
    stop_streamer
}

# -b with a video node and no v4l2: names the bus meant.
check_video_node_without_prefix() {
    capture "$VM_CARDI2C" -b "$VM_CAPTURE" get 0x01
    expect_code 2
    expect_err_has "give it as v4l2:$VM_CAPTURE"
}

# A user who may open no video node: list exits 1.
check_list_without_permission() {
    capture setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$HOME" "$VM_CARDI2C" list
    expect_code 1
    grep -q "permission denied" <<<"$OUT" || fail "the nodes are not said to be refused: $(said)"
    expect_err_has "no video node could be asked"
}

# Without udev (its control socket hidden) the watcher says once that it
# cannot see cards come and go.
check_watch_without_udev() {
    # shellcheck disable=SC2016 # $0 is the inner shell's
    capture timeout 3 unshare -m sh -c 'mount -t tmpfs none /run/udev && exec "$0"' "$VM_WATCH"
    [ "$(grep -c "cannot see cards come and go" <<<"$ERR")" = 1 ] ||
        fail "the watcher did not say once that udev is not running: $(said)"
    expect_err_has "udev is not running"
}

# The button's tooltip, which a screen reader hears as its description,
# names the signal in the language of the messages, Czech by the country
# code and English by /eng; a press switches and the name follows.
screen_reader_hears() { # ARGUMENTS -- BUTTON TOOLTIP AFTER_PRESS
    local arguments=()
    while [ "$1" != -- ]; do
        arguments+=("$1")
        shift
    done
    shift
    video --set-standard pal-dk
    start_program env CARDI2C_BUS="v4l2:$VM_CAPTURE" "$VM_NORMFLIP" "${arguments[@]}"
    wait_window "NORMFLIP switcher"
    timeout 90 /usr/bin/python3 "$VM_SOURCE/tests/e2e/accessibility.py" dialog "$1" \
        "SECAM on startup" "$2" "$3" >"$E2E_TMP/check.log" 2>&1 ||
        fail "$(cat "$E2E_TMP/check.log")"
    video_is "$V4L2_STD_SECAM" || fail "the press did not switch vivid: $(video_standard)"
    keys_to "$WINDOW" Escape
    expect_exit 0
}

check_window_tooltip_names_signal() {
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi is not installed"
    at_cleanup signal_back
    video --set-input 0
    signal_mode "$SIGNAL_SELECTED" "$VIVID_SECAM_DK"
    [ -n "$XVFB_PID" ] || start_x
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_TMP/bus.address" \
        >"$E2E_TMP/dbus.log" 2>&1 &
    BUS_PID=$!
    # shellcheck disable=SC2317 # called at the cleanup
    stop_bus() { stop_process "$BUS_PID"; }
    at_cleanup stop_bus
    # shellcheck disable=SC2317 # called by eventually
    bus_up() { [ -s "$E2E_TMP/bus.address" ]; }
    eventually bus_up || fail "the session bus did not start: $(cat "$E2E_TMP/dbus.log")"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    win_ini 420
    screen_reader_hears -- "Přepnout na SECAM" "Signál je SECAM" "Přepnout na PAL"
    screen_reader_hears /eng -- "Switch to SECAM" "The signal is SECAM" "Switch to PAL"
}
