#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Inside the virtual machine, as its first process once init.sh has made
# the root: loads the kernel's drivers, finds their devices, runs each
# check in a process of its own (check.sh) and the benchmark, writes the
# results to the run folder that the host shares, and powers off.
set -Eeuo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8
RESULTS=/vmrun
# Each check gets this long; a hang shows as that check's failure, and the
# others still run.
CHECK_LIMIT=150

# shellcheck source=/dev/null
. "$RESULTS/job"
VM_RESULTS=$RESULTS
export VM_SOURCE VM_CARDI2C VM_NORMFLIP VM_TRANSFER VM_BENCH VM_WATCH VM_RESULTS

say() { echo "normflip-vm: $*" >/dev/console; }

power_off() {
    sync
    echo o >/proc/sysrq-trigger
    sleep 30
}

# As the first process this shell must not end: say where it failed, and
# power off, so that the host sees an unfinished run at once.
trap 'say "guest.sh failed at line $LINENO"; power_off' ERR

uptime_now() { cut -d' ' -f1 /proc/uptime; }

# The devices of the drivers, found by the names the drivers give them.
i2c_bus_named() { # NAME
    local dir
    for dir in /sys/class/i2c-dev/i2c-*; do
        [ "$(cat "$dir/name")" = "$1" ] && { echo "/dev/${dir##*/}"; return 0; }
    done
    return 1
}

# The link that udev made under /dev/v4l/by-path for a node.
video_link_of() { # NODE
    local link
    for link in /dev/v4l/by-path/*; do
        [ "$(readlink -f "$link")" = "$1" ] && { echo "$link"; return 0; }
    done
    return 1
}

video_node_named() { # NAME
    local dir
    for dir in /sys/class/video4linux/video*; do
        [ "$(cat "$dir/name")" = "$1" ] && { echo "/dev/${dir##*/}"; return 0; }
    done
    return 1
}

# i2c-stub: an SMBus-only adapter with one chip, at the decoder's 0x44.
# radeonfb: the emulated card's DDC buses (plain I2C, bit-banged); its DVI
# bus has QEMU's EDID EEPROM at 0x50. vivid: one card with a capture node
# (TV, webcam, S-Video and HDMI inputs: the TV input first, current after
# every bind, as a TV card's tuner) and an output node, nothing else (the
# check of two cards of one make loads two for itself, and one again after).
# at24 is there for the checks that bind a driver to an address.
# (Each step says when it fails: this runs where set -e does not hold.)
load_drivers() {
    start_udev || return
    modprobe i2c-dev || return
    modprobe i2c-stub chip_addr=0x44 || return
    modprobe at24 || return
    modprobe radeonfb || return
    modprobe vivid n_devs=1 node_types=0x101 input_types=0xe1 || return
    udevadm settle --timeout=30
}

# The host's udev, as on a desktop: it makes the nodes' links under
# /dev/v4l and tells the watcher of every device that comes and goes. It
# loads no drivers here (an empty rule file in the place of the one that
# does), so that the checks alone say which are there.
start_udev() {
    mkdir -p /etc/udev/rules.d
    : >/etc/udev/rules.d/80-drivers.rules
    /lib/systemd/systemd-udevd --daemon --resolve-names=never || return
    udevadm settle --timeout=30
}

find_devices() {
    VM_STUB=$(i2c_bus_named "SMBus stub driver") || { echo "no i2c-stub bus"; return 1; }
    VM_DDC=$(i2c_bus_named "radeonfb dvi") || { echo "no DDC bus of the ATI card"; return 1; }
    VM_CAPTURE=$(video_node_named "vivid-000-vid-cap") || { echo "no vivid capture node"; return 1; }
    VM_OUTPUT=$(video_node_named "vivid-000-vid-out") || { echo "no vivid output node"; return 1; }
    VM_CAPTURE_LINK=$(video_link_of "$VM_CAPTURE") || { echo "udev made no /dev/v4l link"; return 1; }
    VM_STUB_NUMBER=${VM_STUB#/dev/i2c-}
    VM_DDC_NUMBER=${VM_DDC#/dev/i2c-}
    export VM_STUB VM_DDC VM_CAPTURE VM_OUTPUT VM_STUB_NUMBER VM_DDC_NUMBER VM_CAPTURE_LINK
    echo "i2c-stub $VM_STUB, DDC $VM_DDC, capture $VM_CAPTURE ($VM_CAPTURE_LINK), output $VM_OUTPUT"
}

record() { # STATUS NAME SECONDS
    echo "$1 $2 $3" >>"$RESULTS/results"
}

# A check that binds a driver to the stub's chip leaves it bound if it fails
# half way; the next check must find the chip free.
release_stub_chip() {
    [ -n "${VM_STUB_NUMBER:-}" ] || return 0
    if [ -e "/sys/bus/i2c/devices/$VM_STUB_NUMBER-0044" ]; then
        echo 0x44 >"/sys/bus/i2c/devices/i2c-$VM_STUB_NUMBER/delete_device"
    fi
}

# The system's choice of bus is the machine's own (its overlay's): none
# unless a check writes one, and none after it.
forget_system_choice() {
    rm -f /etc/cardi2c.conf
}

run_check() { # NAME
    local name=$1 start code=0
    echo "$name" >"$RESULTS/current"
    say "check $name"
    start=$(uptime_now)
    timeout -k 5 "$CHECK_LIMIT" bash "$VM_SOURCE/tests/vm/check.sh" "$name" \
        </dev/null >"$RESULTS/logs/$name.log" 2>&1 || code=$?
    [ "$code" != 124 ] || echo "FAIL: no end after ${CHECK_LIMIT}s" >>"$RESULTS/logs/$name.log"
    record "$([ "$code" = 0 ] && echo PASS || echo FAIL)" "$name" \
        "$(awk -v a="$start" -v b="$(uptime_now)" 'BEGIN { printf "%.1f", b - a }')"
    release_stub_chip
    forget_system_choice
}

# In the order they run. The checks that bind a driver to the stub's chip
# come after those that need it free; then the benchmark; last those that
# take the devices away and bring them back (under new numbers, then vivid
# loaded with two cards and again with one).
CHECKS=(
    stub_get stub_set stub_block_write stub_block_read stub_cannot_carry stub_scan
    ddc_read ddc_write_then_read ddc_nothing_answers ddc_scan
    video_get_follows_standard video_set_standard video_set_other_code video_output_refused
    video_input_without_standards video_list
    window_click_stub window_startup_secam_stub window_click_video window_startup_secam_video
    choice_reaches_cardi2c choice_reaches_normflip
    video_switch_keeps_sound video_switch_says_why video_pal_m
    window_click_keeps_sound window_click_pal_m standard_and_startup_from_shell
    window_follows_other_programs switch_while_streaming window_click_without_standards
    window_click_without_permission
    stub_answers_from_a_pipe
    signal_named_and_followed signal_auto_refuses input_selects_and_applies
    busy_names_the_streamer video_node_without_prefix list_without_permission watch_without_udev
    window_tooltip_names_signal
    stub_busy_refused stub_busy_scan stub_busy_forced
    transfer_bench
    use_refusals apply_names_the_device
    watch_after_clock_jump watch_secam_after_video_rebind watch_secam_after_stub_reload
    watch_nothing_without_rule watch_selects_kept_input
    unbind_video_under_normflip rmmod_stub_under_normflip unbind_ddc_under_normflip
    window_follows_rebind
    renumbered_stub_reached_by_name
    video_list_two_cards
)

main() {
    say "guest started"
    forget_system_choice
    local setup_start
    setup_start=$(uptime_now)
    if ! { load_drivers && find_devices; } >"$RESULTS/logs/setup.log" 2>&1; then
        record FAIL setup "$(awk -v a="$setup_start" -v b="$(uptime_now)" 'BEGIN { printf "%.1f", b - a }')"
    else
        record PASS setup "$(awk -v a="$setup_start" -v b="$(uptime_now)" 'BEGIN { printf "%.1f", b - a }')"
        local name
        for name in "${CHECKS[@]}"; do
            if [ -z "$VM_CHECKS" ] || [[ " $VM_CHECKS " == *" $name "* ]]; then
                run_check "$name"
            fi
        done
    fi
    uptime_now >"$RESULTS/done"
    say "guest done"
    power_off
}

main
