#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The virtual machine's first process, from the initramfs that run.sh packs:
# the host's root file system, read-only over 9p, under a RAM overlay
# becomes the root, and the guest side of the suite (guest.sh, from the
# source tree on that root) takes over. Nothing here writes to the host but
# the run folder that the host shares for this one run.
set -Eeuo pipefail

BB=/bin/busybox

say() { echo "normflip-vm: $*" >/dev/console; }

# PID 1 must never just end: the kernel would panic without a word. Any
# failure here says where, then powers the machine off, so that QEMU ends.
died() {
    local status=$? line=$1
    say "init failed at line $line (status $status)"
    $BB poweroff -f
    sleep 5
}
trap 'died $LINENO' ERR

mount_early() {
    $BB mount -t proc proc /proc
    $BB mount -t sysfs sysfs /sys
    $BB mount -t devtmpfs devtmpfs /dev
}

# virtio-pci, 9p and overlayfs are modules in Debian's kernel; run.sh put
# them here in the order that modprobe --show-depends gave.
load_modules() {
    local module
    while read -r module; do
        $BB insmod "/modules/$module"
    done </modules/order
}

# The share appears once virtio-pci has probed its device, which may come a
# moment after insmod has returned.
mount_9p() { # TAG DIR OPTIONS
    local tag=$1 dir=$2 options=$3
    for _ in $($BB seq 50); do
        $BB mount -t 9p -o "trans=virtio,version=9p2000.L,msize=512000,$options" "$tag" "$dir" \
            2>/dev/null && return 0
        $BB sleep 0.1
    done
    $BB mount -t 9p -o "trans=virtio,version=9p2000.L,msize=512000,$options" "$tag" "$dir"
}

# The root: the host's, read-only, with every change kept in RAM.
build_root() {
    mount_9p hostroot /lower ro,cache=loose
    $BB mount -t tmpfs -o mode=0755 overlay-rw /rw
    $BB mkdir -p /rw/upper /rw/work
    $BB mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work overlay /newroot
}

# Folders of its own where the guest writes: nothing of the host's /tmp,
# /run or /dev/shm is seen. The source and build trees stay visible (read-
# only) where they lie under one of them on the host.
fresh_folders() {
    local dir
    for dir in tmp run var/tmp; do
        $BB mount -t tmpfs -o mode=1777 "guest-$(echo "$dir" | $BB tr / -)" "/newroot/$dir"
    done
    $BB chmod 0755 /newroot/run
    for dir in "${VM_BIND[@]}"; do
        case $dir in
        /tmp/* | /run/* | /var/tmp/*)
            $BB mkdir -p "/newroot$dir"
            $BB mount -o bind "/lower$dir" "/newroot$dir"
            ;;
        esac
    done
}

move_system_mounts() {
    $BB mount --move /proc /newroot/proc
    $BB mount --move /sys /newroot/sys
    $BB mount --move /dev /newroot/dev
    $BB mkdir -p /newroot/dev/shm /newroot/dev/pts
    $BB mount -t tmpfs -o mode=1777 shm /newroot/dev/shm
    $BB mount -t devpts devpts /newroot/dev/pts
    # What udev would link: bash's process substitution needs /dev/fd.
    $BB ln -sf /proc/self/fd /newroot/dev/fd
    $BB ln -sf /proc/self/fd/0 /newroot/dev/stdin
    $BB ln -sf /proc/self/fd/1 /newroot/dev/stdout
    $BB ln -sf /proc/self/fd/2 /newroot/dev/stderr
}

main() {
    mount_early
    say "init started"
    load_modules
    build_root
    # The run folder: what the host asks for (job), and where results go.
    $BB mkdir -p /newroot/vmrun
    mount_9p vmrun /newroot/vmrun rw,cache=none
    # shellcheck source=/dev/null
    . /newroot/vmrun/job
    fresh_folders
    $BB cut -d' ' -f1 /proc/uptime >/newroot/vmrun/booted
    say "root ready"
    move_system_mounts
    trap - ERR
    exec $BB switch_root /newroot /bin/bash "$VM_SOURCE/tests/vm/guest.sh"
}

main
