#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The standard and "SECAM on startup" switched from the shell while a
# window is open on the same block: cardi2c standard and startup do what
# the window's button and check box do, and the window, when it comes to
# the front again, shows what they did.
#   standard_from_shell.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_session
RULES="$WINDIR/busrules.ini"

open_switcher
window=$WINDOW

format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
rules_file_says() { tr -d '\r' <"$RULES" 2>/dev/null | grep -qx "NORMFLIP=$1"; }
# P clicks the button only while its caption is "&PAL": pressed until it
# switches to PAL, it shows that the window has followed a switch to SECAM.
p_switches_to_pal() {
    xdotool key --clearmodifiers p
    format_is 0x03
}
# The window loses the focus and gets it back; once it has followed the
# switch to SECAM made meanwhile (P then switches back), it has read the
# rules file too.
come_back_after_secam() {
    [ "$("$CARDI2C" standard secam)" = SECAM ] || fail "standard secam did not say SECAM"
    come_back_until "$window" p_switches_to_pal || fail "the window did not follow the switch to SECAM"
}

# The button says "&SECAM"; the shell switches to SECAM with the rule.
[ "$("$CARDI2C" standard)" = PAL ] || fail "standard does not say PAL at the start"
[ "$("$CARDI2C" standard secam)" = SECAM ] || fail "standard secam did not say SECAM"
"$CARDI2C" rules | grep -q "entry 1 0x0001 0x0001 0x00F8 0x0006" || fail "no SECAM rule: $("$CARDI2C" rules)"
# Back at the front, the window offers PAL: P switches, the PAL rule with it.
come_back_until "$window" p_switches_to_pal || fail "the window's caption did not follow standard secam"
"$CARDI2C" rules | grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" || fail "no PAL rule: $("$CARDI2C" rules)"

# Set from the shell: the box shows it set, so that a click clears it.
"$CARDI2C" startup secam
come_back_after_secam
xdotool mousemove --window "$window" 10 60 click 1
eventually rules_file_says "" || fail "the click did not clear \"SECAM on startup\": $(cat "$RULES")"
[ "$("$CARDI2C" startup)" = off ] || fail "startup does not say off after the click"
# Cleared from the shell: the box shows it clear, so that a click sets it.
"$CARDI2C" startup secam
come_back_after_secam
"$CARDI2C" startup off
come_back_after_secam
xdotool mousemove --window "$window" 10 60 click 1
eventually rules_file_says 1 || fail "the click did not set \"SECAM on startup\": $(cat "$RULES")"
[ "$("$CARDI2C" startup)" = secam ] || fail "startup does not say secam after the click"

keys_to "$window" Escape
expect_exit 0
expect_no_box
echo "standard_from_shell: all passed"
