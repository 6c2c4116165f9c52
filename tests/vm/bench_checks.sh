# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The benchmark: what the library adds to a register read and write on the
# DDC bus and on i2c-stub, and to a change of standard on vivid, against a
# bare ioctl in the same run (vm_transfer_bench). It prints ratios and
# asserts none; it fails only when a transfer fails.

check_transfer_bench() {
    video --set-input 0
    local failed=0
    # The lines go to the run folder too, for run.sh's report.
    {
        "$VM_BENCH" i2c "$VM_DDC" 0xA0 0x00 || failed=1
        "$VM_BENCH" i2c "$VM_STUB" 0x88 0x40 || failed=1
        "$VM_BENCH" video "$VM_CAPTURE" || failed=1
    } >"$VM_RESULTS/bench.txt"
    cat "$VM_RESULTS/bench.txt"
    [ "$failed" = 0 ] || fail "a transfer of the benchmark failed"
}
