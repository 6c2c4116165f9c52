# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# A card that comes and goes: its driver unbound and bound again, its module
# removed and loaded again, the adapters numbered anew. The programs hold
# no node between transfers, find the card by a name that lasts, and
# cardi2c-watch puts "SECAM on startup" back whenever the card appears.

VIVID=/sys/bus/platform/drivers/vivid
RADEONFB=/sys/bus/pci/drivers/radeonfb
STUB_NAME="SMBus stub driver"

# How long a command took, in seconds with a fraction, into TOOK.
timed() {
    local start
    start=$(uptime_seconds)
    "$@"
    TOOK=$(awk -v a="$start" -v b="$(uptime_seconds)" 'BEGIN { printf "%.2f", b - a }')
}
uptime_seconds() { cut -d' ' -f1 /proc/uptime; }

# The command returns: while a program of ours held the card's node, an
# unbind or rmmod waited for it for good. How long it took goes to
# latency.txt beside the benchmark's figures (run.sh prints them); a user
# expects well under a second. The bound here only tells a hang from a
# slow machine: timings are reported, never asserted.
expect_returns() { # WHAT COMMAND...
    local what=$1
    shift
    timed timeout 10 "$@" || fail "$what did not return within 10 s (exit $?)"
    echo "$what took ${TOOK}s" | tee -a "$VM_RESULTS/latency.txt"
}

# The stub's adapter wherever the kernel numbered it now.
find_stub() {
    local dir
    for dir in /sys/class/i2c-dev/i2c-*; do
        if [ "$(cat "$dir/name")" = "$STUB_NAME" ]; then
            VM_STUB=/dev/${dir##*/}
            VM_STUB_NUMBER=${VM_STUB#/dev/i2c-}
            return 0
        fi
    done
    return 1
}

reload_stub() {
    rmmod i2c_stub || fail "rmmod i2c_stub failed"
    modprobe i2c-stub chip_addr=0x44
    udevadm settle
    find_stub || fail "the stub's adapter did not come back"
}

rebind_video() {
    echo vivid.0 >"$VIVID/unbind"
    echo vivid.0 >"$VIVID/bind"
    udevadm settle
    [ -e "$VM_CAPTURE_LINK" ] || fail "vivid's capture node did not come back"
}

choose() { # BUS
    tool use "$1"
    expect_code 0
}

keep_startup_secam() {
    cp "$VM_SOURCE/tests/fixtures/secam_rule.ini" "$WINDIR/busrules.ini"
}

# The watcher as the login starts it, for this check's user; its lines (and
# those of the cardi2c apply it runs) go to the program log.
start_watch() {
    start_program sh -c 'exec "$0" >&2' "$VM_WATCH"
    eventually grep -q "watching for the chosen card" "$E2E_TMP/stderr.log" ||
        fail "the watcher did not start: $(cat "$E2E_TMP/stderr.log")"
}

watch_log() { cat "$E2E_TMP/stderr.log"; }

# Waits for a state of the card's and reports how long it took from SINCE
# (latency.txt); fails when it has not come within ten seconds, which no
# working watcher needs (its goal is two).
expect_back() { # SINCE WHAT PREDICATE...
    local since=$1 what=$2
    shift 2
    local give_up=$((SECONDS + 10))
    until "$@"; do
        [ "$SECONDS" -lt "$give_up" ] || fail "$what did not come back within 10 s: $(watch_log)"
        sleep 0.05
    done
    local took
    took=$(awk -v a="$since" -v b="$(uptime_seconds)" 'BEGIN { printf "%.2f", b - a }')
    echo "$what back after ${took}s" | tee -a "$VM_RESULTS/latency.txt"
}

stub_is_secam() { [ "$(stub_register 0x01)" = 0x06 ]; }
video_is_secam() { video_is "$V4L2_STD_SECAM"; }

# use keeps only what a program could drive, and says why it does not.
check_use_refusals() {
    local bus
    for bus in /etc/passwd "v4l2:/dev/video9" /dev/video0 "v4l2:$VM_OUTPUT" /dev/null "v4l2:/dev/null"; do
        tool use "$bus"
        expect_code 1
        [ -n "$ERR" ] || fail "use $bus is refused without a word: $(said)"
        ! grep -q "from now on" <<<"$OUT" || fail "use $bus was kept: $(said)"
    done
    tool use /dev/video0
    expect_err_has "v4l2:/dev/video0"
    tool use "v4l2:$VM_OUTPUT"
    expect_err_has "capture"
    tool use "v4l2:/dev/video9"
    expect_err_has "use -f"
    [ ! -e "$(user_choice)" ] || fail "a refused use wrote the settings"
    tool use -f "v4l2:/dev/video9"
    expect_code 0
    grep -q "not plugged in now" <<<"$OUT" || fail "use -f does not say it is absent: $(said)"
    tool use "$STUB_NAME"
    expect_code 0
    grep -qF "i2c:$STUB_NAME is the bus of every program" <<<"$OUT" || fail "not kept by its name: $(said)"
    grep -qF "It is $VM_STUB now." <<<"$OUT" || fail "use does not say what it reaches: $(said)"
    tool use "$VM_STUB"
    grep -qF "i2c:$STUB_NAME is the bus" <<<"$OUT" || fail "a number is not kept by its name: $(said)"
}

# A rule that cannot be applied is no rule applied: exit 1, the device and
# the cause named in the words of get.
check_apply_names_the_device() {
    keep_startup_secam
    tool_on /dev/i2c-9 apply
    expect_code 1
    expect_out "applied 0 rules"
    expect_err_has "/dev/i2c-9: there is no such bus device"
    tool_on "$VM_DDC" apply
    expect_code 1
    expect_err_has "no device answers at 0x88"
    tool_on "$VM_DDC" get 0x01
    expect_err_has "no device answers at 0x88"
    tool_on "i2c:$STUB_NAME" apply
    expect_code 0
    expect_out "applied 1 rule"
}

# After a resume the clock jumps; the watcher counts that as one, here
# with the clock set as a resume sets it.
check_watch_after_clock_jump() {
    video --set-input 0
    video --set-standard pal
    keep_startup_secam
    choose "v4l2:$VM_CAPTURE"
    start_watch
    local since
    since=$(uptime_seconds)
    date -s "@$(date +%s)" >/dev/null
    expect_back "$since" "SECAM after the clock jump" video_is_secam
}

check_watch_secam_after_video_rebind() {
    keep_startup_secam
    choose "v4l2:$VM_CAPTURE"
    start_watch
    echo vivid.0 >"$VIVID/unbind"
    # From the moment the card comes back.
    local since
    since=$(uptime_seconds)
    echo vivid.0 >"$VIVID/bind"
    expect_back "$since" "SECAM after vivid's unbind and bind" video_is_secam
    grep -q "appeared" <<<"$(watch_log)" || fail "the watcher did not say why: $(watch_log)"
}

check_watch_secam_after_stub_reload() {
    keep_startup_secam
    choose "$STUB_NAME"
    start_watch
    rmmod i2c_stub || fail "rmmod i2c_stub failed"
    local since
    since=$(uptime_seconds)
    modprobe i2c-stub chip_addr=0x44
    udevadm settle
    find_stub || fail "the stub's adapter did not come back"
    expect_back "$since" "SECAM after i2c-stub's rmmod and modprobe" stub_is_secam
}

# Without a rule nothing is written, and another card is never touched:
# vivid comes back on its own standard while the stub is the chosen card.
check_watch_nothing_without_rule() {
    choose "$STUB_NAME"
    start_watch
    video --set-standard pal
    rebind_video
    reload_stub
    eventually grep -q "applied 0 rules" "$E2E_TMP/stderr.log" ||
        fail "the watcher did not handle the stub's return: $(watch_log)"
    [ "$(stub_register 0x01)" = 0x00 ] || fail "register 0x01 was written: $(stub_register 0x01)"
    [ "$(grep -c appeared <<<"$(watch_log)")" = 1 ] || fail "the watcher acted on another card: $(watch_log)"
    ! grep -q video <<<"$(watch_log)" || fail "the watcher acted on vivid: $(watch_log)"
}

# normflip holds nothing between clicks: the driver lets the device go at
# once, and the first click after it is back works.
check_unbind_video_under_normflip() {
    video --set-input 0
    video --set-standard pal
    start_normflip "v4l2:$VM_CAPTURE_LINK"
    click_button
    eventually until_box video_is "$V4L2_STD_SECAM" || fail "the click did not reach vivid"
    expect_returns "vivid's unbind" sh -c "echo vivid.0 >$VIVID/unbind"
    echo vivid.0 >"$VIVID/bind"
    udevadm settle
    [ "$(readlink -f "$VM_CAPTURE_LINK")" = "$VM_CAPTURE" ] ||
        fail "the card came back as $(readlink -f "$VM_CAPTURE_LINK"), not $VM_CAPTURE"
    video --set-standard secam
    eventually until_box click_then video_is "$V4L2_STD_PAL" ||
        fail "the first click after the bind did not work: $(video_standard)"
    close_normflip
}

check_rmmod_stub_under_normflip() {
    stub_put 0x01 0x03
    start_normflip "i2c:$STUB_NAME"
    click_button
    eventually until_box stub_is 0x01 0x06 || fail "the click did not reach the stub"
    expect_returns "rmmod i2c_stub" rmmod i2c_stub
    modprobe i2c-stub chip_addr=0x44
    udevadm settle
    find_stub || fail "the stub did not come back"
    # The new stub's register put back on SECAM, where the window left it:
    # its button still offers PAL, and a click means what it says however
    # soon after it comes (a register changed behind the window only
    # corrects a caption that has not followed yet).
    stub_put 0x01 0x06
    click_button
    eventually until_box stub_is 0x01 0x03 || fail "the first click after modprobe did not work: $(stub_register 0x01)"
    close_normflip
}

# normflip on the DDC bus, where nothing answers at 0x44: its box, and one
# line on stderr that says in words what failed; the unbind still returns.
check_unbind_ddc_under_normflip() {
    [ -n "$XVFB_PID" ] || start_x
    start_program env CARDI2C_BUS="i2c:radeonfb dvi" "$VM_NORMFLIP" /eng
    eventually test -s "$NORMFLIP_MESSAGE_LOG" || fail "no box for the empty address"
    eventually grep -q "could not read register 0x01 of the device at 0x88: i2c:radeonfb dvi ($VM_DDC): no device answers at 0x88" \
        "$E2E_TMP/stderr.log" || fail "stderr does not say what failed: $(cat "$E2E_TMP/stderr.log")"
    local card
    card=$(find "$RADEONFB" -maxdepth 1 -name '0000:*' -printf '%f\n' | head -n 1)
    expect_returns "radeonfb's unbind" sh -c "echo $card >$RADEONFB/unbind"
    echo "$card" >"$RADEONFB/bind"
}

# The adapters numbered anew: the stub removed, another adapter in its
# number, the stub back under another. The stored name reaches it, and the
# adapter at the old number is not written.
check_renumbered_stub_reached_by_name() {
    choose "$STUB_NAME"
    local old=$VM_STUB
    rmmod i2c_stub
    modprobe i2c-piix4
    modprobe i2c-stub chip_addr=0x44
    udevadm settle
    find_stub || fail "the stub did not come back"
    [ "$VM_STUB" != "$old" ] || fail "the stub came back under its number $old"
    echo "the stub was $old, is $VM_STUB now; $old is $(cat "/sys/class/i2c-dev/${old#/dev/}/name")"
    stub_put 0x01 0x5a
    tool get 0x01
    expect_code 0
    expect_out 0x5a
    tool set -y 0x01 0x06
    expect_code 0
    expect_stub_register 0x01 0x06
    # The number alone goes where the kernel put it now: to the other adapter.
    tool_on "$old" get 0x01
    expect_code 1
    expect_err_has "no device answers at 0x88"
    stub_put 0x01 0x03
    start_normflip ""
    click_button
    eventually until_box stub_is 0x01 0x06 || fail "normflip's click did not reach the stub by its name"
    close_normflip
}
