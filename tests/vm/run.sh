#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The suite against the kernel's own drivers, host side. Boots Debian's
# kernel (linux-image-amd64) under QEMU's emulation with an initramfs of our
# own (busybox, bash and the modules that reach the root), the host's root
# read-only over virtio-9p under a RAM overlay, an emulated ATI card for its
# DDC bus, and no network; the guest (guest.sh) loads vivid, i2c-stub,
# i2c-dev and the card's driver and runs the checks and the benchmark with
# the programs of this build tree, then powers off. The results come back
# through a folder that only this run shares.
#
#   run.sh WORK CARDI2C NORMFLIP VM_TRANSFER VM_TRANSFER_BENCH CARDI2C_WATCH
#
# WORK keeps the unpacked kernel between runs and the last run's logs.
# Exits 0 when every check passed, 1 when one failed or the guest did not
# finish, 77 (skipped, with the reason) when this machine cannot start the
# virtual machine. VM_CHECKS="name ..." runs only those checks.
set -euo pipefail

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
WORK=$(absolute "$1")
CARDI2C=$(absolute "$2")
NORMFLIP=$(absolute "$3")
TRANSFER=$(absolute "$4")
BENCH=$(absolute "$5")
WATCH=$(absolute "$6")
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)

# Boot to a ready root takes about 4 s under emulation here; a machine
# that needs more than this cannot run the suite in useful time.
BOOT_LIMIT=${VM_BOOT_LIMIT:-120}
# The whole run, well inside CTest's TIMEOUT (tests/vm/CMakeLists.txt).
RUN_LIMIT=${VM_RUN_LIMIT:-780}

RUN=
QEMU_PID=

# CTest shows a skipped test's output nowhere: the reason also goes to a
# file, which ./dev test prints.
skip() {
    echo "SKIP: $*"
    echo "$*" >"$WORK/skipped.txt"
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    local status=$?
    if [ -n "$QEMU_PID" ]; then
        kill "$QEMU_PID" 2>/dev/null || true
        wait "$QEMU_PID" 2>/dev/null || true
    fi
    # The last run's folder stays for a look at its logs; an earlier one goes.
    if [ -n "$RUN" ] && [ -d "$RUN" ]; then
        rm -rf "$WORK/last"
        mv "$RUN" "$WORK/last"
    fi
    exit "$status"
}

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

find_qemu() {
    QEMU=$(command -v qemu-system-x86_64 || true)
    [ -n "$QEMU" ] || skip "no qemu-system-x86_64 (Debian package qemu-system-x86)"
}

# The kernel of the installed linux-image-amd64, which need not be the one
# the host runs: its version from the package's dependency.
find_kernel() {
    local depends
    depends=$(dpkg-query -W -f='${Depends}' linux-image-amd64 2>/dev/null || true)
    KERNEL_VERSION=$(sed -n 's/^.*linux-image-\([^ ,]*-amd64\).*$/\1/p' <<<"$depends")
    [ -n "$KERNEL_VERSION" ] || skip "linux-image-amd64 is not installed"
    VMLINUZ=/boot/vmlinuz-$KERNEL_VERSION
    MODULES=/lib/modules/$KERNEL_VERSION
    [ -r "$VMLINUZ" ] || skip "no readable $VMLINUZ"
    [ -r "$MODULES/modules.dep" ] || skip "no modules for $KERNEL_VERSION in $MODULES"
}

find_tools() {
    BUSYBOX=/bin/busybox
    [ -x "$BUSYBOX" ] || skip "no $BUSYBOX (Debian package busybox-static)"
    MODPROBE=$(PATH=$PATH:/usr/sbin:/sbin command -v modprobe || true)
    [ -n "$MODPROBE" ] || skip "no modprobe (Debian package kmod)"
    local tool
    for tool in cpio readelf ldd; do
        command -v "$tool" >/dev/null || skip "no $tool"
    done
}

# The compressed kernel's payload, unpacked: QEMU starts an ELF kernel
# through its PVH entry directly, which emulation boots far sooner than the
# compressed image with its own decompressor.
unpack_at() { # VMLINUZ OFFSET TOOL OUT
    tail -c +$(($2 + 1)) "$1" | $3 -dc 2>/dev/null >"$4" || true
    [ "$(head -c 4 "$4" | od -An -c | tr -d ' ')" = "177ELF" ]
}

unpack_kernel() {
    VMLINUX=$WORK/cache/vmlinux-$KERNEL_VERSION
    [ -s "$VMLINUX" ] && [ "$VMLINUX" -nt "$VMLINUZ" ] && return 0
    mkdir -p "$WORK/cache"
    local partial=$VMLINUX.partial.$$ magic tool offset notes
    for magic in $'\xfd7zXZ\x00':xz $'\x28\xb5\x2f\xfd':zstd $'\x1f\x8b\x08':gzip; do
        tool=${magic##*:}
        command -v "$tool" >/dev/null || continue
        for offset in $(LC_ALL=C grep -abo "${magic%:*}" "$VMLINUZ" | cut -d: -f1 | head -n 5); do
            if unpack_at "$VMLINUZ" "$offset" "$tool" "$partial"; then
                # The Xen note of type 18 is the PVH entry point.
                notes=$(readelf -n "$partial")
                grep -qE "Xen.*(\(0x00000012\)|PHYS32)" <<<"$notes" ||
                    { rm -f "$partial"; skip "$VMLINUZ has no PVH entry to start it unpacked"; }
                mv "$partial" "$VMLINUX"
                return 0
            fi
        done
    done
    rm -f "$partial"
    skip "cannot unpack $VMLINUZ (xz, zstd or gzip)"
}

# A program and the libraries it loads, at their own paths in the image.
copy_program() { # PROGRAM IMAGE
    local library
    mkdir -p "$2$(dirname "$1")"
    cp -L "$1" "$2$1"
    for library in $(ldd "$1" 2>/dev/null | grep -o '/[^ ]*' || true); do
        mkdir -p "$2$(dirname "$library")"
        cp -L "$library" "$2$library"
    done
}

# The initramfs: init.sh as /init, bash to run it, busybox for the rest, and
# the modules for virtio-pci, 9p and overlayfs in the order they load.
make_initramfs() {
    local image=$RUN/initramfs module
    mkdir -p "$image"/{bin,dev,proc,sys,lower,rw,newroot,modules}
    copy_program "$BUSYBOX" "$image"
    copy_program /bin/bash "$image"
    [ "$BUSYBOX" = /bin/busybox ] || cp -L "$BUSYBOX" "$image/bin/busybox"
    cp "$HERE/init.sh" "$image/init"
    chmod 755 "$image/init"
    for module in virtio_pci 9pnet_virtio 9p overlay; do
        "$MODPROBE" -S "$KERNEL_VERSION" --show-depends "$module"
    done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$RUN/modules.txt"
    [ -s "$RUN/modules.txt" ] || skip "modprobe names no modules for 9p and overlayfs"
    while read -r module; do
        cp "$module" "$image/modules/"
        basename "$module" >>"$image/modules/order"
    done <"$RUN/modules.txt"
    (cd "$image" && find . | cpio -o -H newc -R 0:0 --quiet) >"$RUN/initramfs.cpio"
}

# What the guest is to run, read by init.sh and guest.sh.
write_job() {
    local program bind=("$SOURCE")
    for program in "$CARDI2C" "$NORMFLIP" "$TRANSFER" "$BENCH" "$WATCH"; do
        bind+=("$(cd "$(dirname "$program")" && pwd)")
    done
    {
        printf 'VM_SOURCE=%q\n' "$SOURCE"
        printf 'VM_CARDI2C=%q\nVM_NORMFLIP=%q\n' "$CARDI2C" "$NORMFLIP"
        printf 'VM_TRANSFER=%q\nVM_BENCH=%q\nVM_WATCH=%q\n' "$TRANSFER" "$BENCH" "$WATCH"
        printf 'VM_BIND=(%s)\n' "$(printf '%q ' "${bind[@]}")"
        printf 'VM_CHECKS=%q\n' "${VM_CHECKS:-}"
    } >"$RUN/job"
}

# Emulation only (no KVM: here it is paravirtual and boots nothing in
# useful time), no network, no display, the console in a file. One
# processor: a second makes the run no shorter and takes a host core.
# -no-reboot: a guest that panics ends QEMU as well.
start_qemu() {
    timeout -k 10 "$RUN_LIMIT" "$QEMU" -machine pc -accel tcg -smp "${VM_CPUS:-1}" -m 1536 \
        -nodefaults -no-user-config -nographic -monitor none -nic none -no-reboot \
        -serial "file:$RUN/console.log" \
        -kernel "$VMLINUX" -initrd "$RUN/initramfs.cpio" \
        -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
        -device ati-vga,model=rv100 \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$RUN,mount_tag=vmrun,security_model=none" \
        </dev/null >"$RUN/qemu.log" 2>&1 &
    QEMU_PID=$!
}

console_tail() {
    tail -n 40 "$RUN/console.log" 2>/dev/null | sed 's/^/  console: /'
    sed 's/^/  qemu: /' "$RUN/qemu.log" 2>/dev/null
}

# Until the guest's root is ready. A machine that cannot get that far has
# the suite skipped; an init of ours that started and then failed, fails.
wait_for_boot() {
    local started=$1
    until [ -e "$RUN/booted" ]; do
        if ! kill -0 "$QEMU_PID" 2>/dev/null; then
            wait "$QEMU_PID" || true
            QEMU_PID=
            grep -q "normflip-vm: init started" "$RUN/console.log" 2>/dev/null &&
                fail "the guest's init failed:
$(console_tail)"
            skip "QEMU did not start a machine:
$(console_tail)"
        fi
        if awk -v a="$started" -v b="$(now)" -v limit="$BOOT_LIMIT" 'BEGIN { exit !(b - a > limit) }'; then
            grep -q "normflip-vm: init started" "$RUN/console.log" 2>/dev/null &&
                fail "the guest's init did not make its root in ${BOOT_LIMIT}s:
$(console_tail)"
            skip "the virtual machine did not boot within ${BOOT_LIMIT}s:
$(console_tail)"
        fi
        sleep 0.1
    done
    BOOT_SECONDS=$(seconds_since "$started")
}

wait_for_guest() {
    local code=0
    wait "$QEMU_PID" || code=$?
    QEMU_PID=
    [ "$code" != 124 ] || fail "the guest did not finish in ${RUN_LIMIT}s (last check: $(cat "$RUN/current" 2>/dev/null || echo none)):
$(console_tail)"
    [ -e "$RUN/done" ] || fail "the guest ended before it finished (QEMU exit $code, last check: $(cat "$RUN/current" 2>/dev/null || echo none)):
$(console_tail)"
}

# Every check's line, the log of each that failed, and the benchmark.
report() {
    local status name seconds passed=0 failed=0
    [ -s "$RUN/results" ] || fail "the guest ran no check:
$(console_tail)"
    while read -r status name seconds; do
        echo "$status $name (${seconds}s)"
        if [ "$status" = PASS ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            sed 's/^/    /' "$RUN/logs/$name.log"
        fi
    done <"$RUN/results"
    if [ -s "$RUN/bench.txt" ]; then
        echo "benchmark (under emulation: see tests/vm/README.md for what the ratios mean):"
        cp "$RUN/bench.txt" "$WORK/bench.txt"
        sed 's/^/    /' "$RUN/bench.txt"
    fi
    if [ -s "$RUN/latency.txt" ]; then
        echo "how long the card's comings and goings took (the goals: under 1 s, SECAM back within 2 s):"
        cp "$RUN/latency.txt" "$WORK/latency.txt"
        sed 's/^/    /' "$RUN/latency.txt"
    fi
    echo "kernel $KERNEL_VERSION; root ready after ${BOOT_SECONDS}s (guest uptime $(cat "$RUN/booted")s);" \
        "whole run ${RUN_SECONDS}s"
    echo "vm: $passed passed, $failed failed"
    [ "$failed" = 0 ]
}

main() {
    mkdir -p "$WORK"
    rm -f "$WORK/skipped.txt"
    find_qemu
    find_kernel
    find_tools
    unpack_kernel
    trap cleanup EXIT
    # A signal ends the run through the EXIT trap, which stops QEMU.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    RUN=$(mktemp -d "$WORK/run.XXXXXX")
    mkdir -p "$RUN/logs"
    make_initramfs
    write_job
    local started
    started=$(now)
    start_qemu
    wait_for_boot "$started"
    wait_for_guest
    RUN_SECONDS=$(seconds_since "$started")
    report
}

main
