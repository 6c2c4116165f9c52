# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The i2c-dev backend on two adapters of the kernel's: i2c-stub, which
# speaks SMBus only, with a chip at the decoder's 0x44; and the DDC bus of
# the emulated ATI card (radeonfb), plain I2C, with an EEPROM at 0x50 and
# nothing at 0x44. i2c-tools say what the chips hold.

# The adapter can or cannot carry plain I2C, as i2cdetect -F says.
expect_plain_i2c() { # NUMBER yes|no
    local functions
    functions=$(i2cdetect -F "$1")
    grep -q "^I2C  *$2\$" <<<"$functions" || fail "i2cdetect -F $1 does not say 'I2C $2': $functions"
}

# On an SMBus-only adapter a read of one register goes as "read byte data".
check_stub_get() {
    expect_plain_i2c "$VM_STUB_NUMBER" no
    local value
    for value in 0x5a 0xa3; do
        stub_put 0x01 "$value"
        tool_on "$VM_STUB" get 0x01
        expect_code 0
        expect_out "$value"
    done
}

# ... and a write of one as "write byte data".
check_stub_set() {
    stub_put 0x01 0x03
    stub_put 0x10 0x00
    tool_on "$VM_STUB" set -y 0x01 0x06
    expect_code 0
    expect_stub_register 0x01 0x06
    tool_on "$VM_STUB" set -y 0x10 0xa5
    expect_code 0
    expect_stub_register 0x10 0xa5
    expect_stub_register 0x01 0x06
}

# A longer write goes as "write I2C block": the bytes land in consecutive
# registers, and no further.
check_stub_block_write() {
    local reg
    for reg in 0x20 0x21 0x22 0x23; do
        stub_put "$reg" 0x00
    done
    transfer_on "$VM_STUB" 0x88 0x20 0x11 0x22 0x33
    expect_out "status 0"
    expect_stub_register 0x20 0x11
    expect_stub_register 0x21 0x22
    expect_stub_register 0x22 0x33
    expect_stub_register 0x23 0x00
}

# A read of several registers goes as "read I2C block".
check_stub_block_read() {
    stub_put 0x30 0xc1
    stub_put 0x31 0xc2
    stub_put 0x32 0xc3
    transfer_on "$VM_STUB" 0x88 0x30 -r 2
    expect_out "status 0
read c1 c2"
}

# What SMBus has no transaction for gets the library's own status, not the
# kernel's bare EOPNOTSUPP: two bytes read without a register, and a
# write of two bytes followed by a read.
check_stub_cannot_carry() {
    transfer_on "$VM_STUB" 0x88 -r 2
    [[ $OUT == "status "*" (unsupported)" ]] || fail "a two-byte read: $(said)"
    transfer_on "$VM_STUB" 0x88 0x01 0x02 -r 1
    [[ $OUT == "status "*" (unsupported)" ]] || fail "a write and a read: $(said)"
}

# The scan's grid is i2cdetect's, probe for probe.
expect_scan_like_i2cdetect() { # BUS NUMBER
    capture "$VM_CARDI2C" scan -y "$1"
    expect_code 0
    local referee grid
    referee=$(i2cdetect -y -r "$2")
    grid=$(scan_grid "$OUT")
    [ "$grid" = "$(scan_grid "$referee")" ] ||
        fail "the scan of $1 is not i2cdetect's:
$grid
i2cdetect -y -r $2:
$referee"
}

check_stub_scan() {
    expect_scan_like_i2cdetect "$VM_STUB" "$VM_STUB_NUMBER"
    grep -q "^40: -- -- -- -- 44 " <<<"$OUT" || fail "the scan does not show 44: $OUT"
    grep -qF 'cardi2c use "SMBus stub driver"' <<<"$OUT" || fail "the scan does not suggest the use line: $OUT"
}

# Plain I2C: the same bytes as i2ctransfer's for the same transfer.
check_ddc_read() {
    expect_plain_i2c "$VM_DDC_NUMBER" yes
    local referee
    referee=$(i2ctransfer -y "$VM_DDC_NUMBER" w1@0x50 0x00 r8)
    transfer_on "$VM_DDC" 0xA0 0x00 -r 8
    expect_out "status 0
read ${referee//0x/}"
}

# A write alone moves the EEPROM's pointer; a read alone reads from there.
check_ddc_write_then_read() {
    local start referee
    start=$(i2ctransfer -y "$VM_DDC_NUMBER" w1@0x50 0x00 r2)
    i2ctransfer -y "$VM_DDC_NUMBER" w1@0x50 0x08
    referee=$(i2ctransfer -y "$VM_DDC_NUMBER" r2@0x50)
    # Otherwise this could not tell a moved pointer from one that stayed.
    [ "$referee" != "$start" ] || fail "the EEPROM reads $start at 0x00 and at 0x08"
    transfer_on "$VM_DDC" 0xA0 0x00
    expect_out "status 0"
    transfer_on "$VM_DDC" 0xA0 0x08
    expect_out "status 0"
    transfer_on "$VM_DDC" 0xA0 -r 2
    expect_out "status 0
read ${referee//0x/}"
}

# Nothing at 0x44 on this bus: one of the statuses that say so, in words.
check_ddc_nothing_answers() {
    ! i2cget -y "$VM_DDC_NUMBER" 0x44 0x01 >/dev/null 2>&1 || fail "i2cget finds a chip at 0x44"
    tool_on "$VM_DDC" get 0x01
    expect_code 1
    grep -qE "\(status (6|121)\)" <<<"$ERR" || fail "the status is neither ENXIO nor EREMOTEIO: $(said)"
    expect_err_has "no device answers at 0x88"
}

check_ddc_scan() {
    expect_scan_like_i2cdetect "$VM_DDC" "$VM_DDC_NUMBER"
    grep -q "^50: 50 " <<<"$OUT" || fail "the scan does not show the EEPROM at 50: $OUT"
}

# A kernel driver (at24) takes the stub's chip, as a card's driver holds its
# decoder. guest.sh lets it go after the check.
bind_driver_to_stub_chip() {
    echo 24c02 0x44 >"/sys/bus/i2c/devices/i2c-$VM_STUB_NUMBER/new_device"
    eventually test -e "/sys/bus/i2c/devices/$VM_STUB_NUMBER-0044/driver" ||
        fail "at24 did not take the stub's chip"
    local driver
    driver=$(readlink "/sys/bus/i2c/devices/$VM_STUB_NUMBER-0044/driver")
    [ "${driver##*/}" = at24 ] || fail "the stub's chip went to $driver"
    capture i2cget -y "$VM_STUB_NUMBER" 0x44 0x01
    [ "$CODE" != 0 ] && grep -qi busy <<<"$ERR" || fail "i2cget is not refused: $(said)"
}

expect_refused_for_at24() {
    expect_code 1
    expect_err_has "status 16"
    expect_err_has "at24"
}

# The address is claimed before the transfer, and a driver's chip refused
# with the driver's name; nothing reaches the chip.
check_stub_busy_refused() {
    stub_put 0x01 0x03
    bind_driver_to_stub_chip
    tool_on "$VM_STUB" set -y 0x01 0x06
    expect_refused_for_at24
    [ "$(i2cget -f -y "$VM_STUB_NUMBER" 0x44 0x01)" = 0x03 ] || fail "the refused write reached the chip"
    tool_on "$VM_STUB" get 0x01
    expect_refused_for_at24
}

check_stub_busy_scan() {
    bind_driver_to_stub_chip
    expect_scan_like_i2cdetect "$VM_STUB" "$VM_STUB_NUMBER"
    grep -q "^40: -- -- -- -- UU " <<<"$OUT" || fail "the scan does not show UU at 44: $OUT"
}

# -f and CARDI2C_FORCE=1 claim it all the same, as i2c-tools' -f.
check_stub_busy_forced() {
    stub_put 0x01 0x03
    bind_driver_to_stub_chip
    tool_on "$VM_STUB" -f set -y 0x01 0x06
    expect_code 0
    [ "$(i2cget -f -y "$VM_STUB_NUMBER" 0x44 0x01)" = 0x06 ] || fail "the forced write did not reach the chip"
    capture env CARDI2C_BUS="$VM_STUB" CARDI2C_FORCE=1 "$VM_CARDI2C" get 0x01
    expect_code 0
    expect_out 0x06
}
