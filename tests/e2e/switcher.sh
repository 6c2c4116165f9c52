#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The switcher as a user drives it on a real X server: clicks, keys, the
# check box, the error boxes, the window's size hints and Esc. The program
# runs from an installed layout, so that a broken install shows here.
set -euo pipefail
BUILD=$1
. "$(dirname "$0")/lib.sh"

DESTDIR="$E2E_TMP/root" cmake --install "$BUILD" >/dev/null
NORMFLIP=$(find "$E2E_TMP/root" -path '*/bin/normflip')
CARDI2C=$(find "$E2E_TMP/root" -path '*/bin/cardi2c')
[ -x "$NORMFLIP" ] && [ -x "$CARDI2C" ] || fail "the install has no programs"
RULES="$WINDIR/busrules.ini"

start_session

open_switcher
window=$WINDOW

click() { # x y, in the window's client area
    xdotool mousemove --window "$window" "$1" "$2" click 1
}
format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
expect_format() {
    eventually format_is "$1" || fail "register 0x01 is $("$CARDI2C" get 1), expected $1"
}
rule_or_is() { # the one NORMFLIP rule's first entry has this OR value
    local rules
    rules=$("$CARDI2C" rules)
    [ "$(head -n1 <<<"$rules")" = "count 1" ] &&
        grep -q "^  entry 1 0x0001 0x0001 0x00F8 $1\$" <<<"$rules"
}
expect_rule_or() {
    eventually rule_or_is "$1" || fail "the shared rule is not as expected: $("$CARDI2C" rules)"
}
rules_file_is() { [ "$(cat "$RULES" 2>/dev/null)" = "$(printf '%b' "$1")" ]; }
button() { click 56 20; }
checkbox() { click 10 60; }
CHECKED='[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n'
UNCHECKED='[Rules]\r\nNORMFLIP=\r\n'

# A click switches PAL to SECAM and leaves the SECAM rule; a second goes back.
expect_format 0x03
button
expect_format 0x06
expect_rule_or 0x0006

# Size hints: 113 x 73, fixed. Asked only now: the window may still change
# its size once it is shown, and a handled click comes after that.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "minimum size: 113 by 73" <<<"$hints" || fail "size hints: $hints"
grep -q "maximum size: 113 by 73" <<<"$hints" || fail "size hints: $hints"
# Its own icon, for window managers and task bars.
icons=$(xprop -id "$window" -notype _NET_WM_ICON)
for size in 16 32 48; do
    grep -q "Icon ($size x $size)" <<<"$icons" || fail "no $size-pixel window icon: $icons"
done
if [ -n "${NORMFLIP_SCREENSHOT:-}" ]; then
    import -window "$window" "$NORMFLIP_SCREENSHOT"
fi

button
expect_format 0x03
expect_rule_or 0x0003

# P does nothing while the caption is "&SECAM". The program takes input in
# the order it was sent: once the click on the check box after the key has
# written its file, the key has been handled too.
keys_to "$window" p
checkbox
eventually rules_file_is "$CHECKED" || fail "the rules file after checking: $(cat -A "$RULES")"
format_is 0x03 || fail "P switched the standard: register 0x01 is $("$CARDI2C" get 1)"
rule_or_is 0x0003 || fail "P changed the shared rule: $("$CARDI2C" rules)"
# "SECAM on startup" off again: the rule is deleted.
checkbox
eventually rules_file_is "$UNCHECKED" || fail "after unchecking: $(cat -A "$RULES")"

# The accelerator: S while the caption is "&SECAM", P after it.
keys_to "$window" s
expect_format 0x06
expect_rule_or 0x0006
keys_to "$window" alt+p
expect_format 0x03

# A failing transfer: the I2C box with its text and, under it, what failed
# in words; then the program goes on. The click ends with that one box and
# writes nothing: the program is left on SECAM with the SECAM rule and the
# decoder is put to PAL with other top bits behind its back, which a write
# built from the failed read's 0 would have lost, with the PAL rule.
button
expect_format 0x06
expect_rule_or 0x0006
"$CARDI2C" poke 1 0xa3
# The look that keeps the caption fresh takes failures too: every transfer
# fails until the click has shown its box.
"$CARDI2C" fail 7 1000
button
wait_window "I2C"
expect_log "caption: I2C" "icon: 3" "text: Error #7 occured while reading from port 0x88 of I2C device." \
    "detail: the simulated card: a failure that 'cardi2c fail' asked for (status 7); 'cardi2c fail 0' clears it"
"$CARDI2C" fail 0
keys_to "$WINDOW" Return
eventually sh -c "! xdotool search --onlyvisible --name '^I2C\$' >/dev/null" || fail "the box stayed"
format_is 0xa3 || fail "the click wrote after its read failed: register 0x01 is $("$CARDI2C" get 1)"
rule_or_is 0x0006 || fail "the click changed the shared rule after its read failed: $("$CARDI2C" rules)"
# The caption follows the decoder (PAL): S switches to SECAM, keeping the top bits.
s_switches_to_secam() {
    keys_to "$window" s
    format_is 0xa6
}
eventually s_switches_to_secam || fail "S did not switch to SECAM: register 0x01 is $("$CARDI2C" get 1)"
expect_rule_or 0x0006

# A read-only rules file: the box, and nothing of the file is lost.
chmod 444 "$RULES"
before=$(cat "$RULES")
checkbox
wait_window "Normflip"
expect_log "caption: Normflip" "icon: 3" "text: Unable to write to busrules.ini."
[ "$(cat "$RULES")" = "$before" ] || fail "the read-only file changed"
keys_to "$WINDOW" Return
eventually sh -c "! xdotool search --onlyvisible --name '^Normflip\$' >/dev/null" || fail "the box stayed"
button
expect_format 0xa3

# Esc ends the program with 0.
keys_to "$window" Escape
expect_exit 0
expect_no_box
[ "$(cat "$RULES")" = "$before" ] || fail "the read-only file changed after all"
echo "switcher: all passed"
