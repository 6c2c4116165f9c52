#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# What a screen reader hears of the window, through AT-SPI on a D-Bus
# session of the test's own: the window as a dialog with its caption, and
# the button's name and tooltip in the language of the messages.
#   accessibility.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

# Debian's Python, which its python3-pyatspi is installed for, whatever
# python3 comes first on the PATH.
PYTHON=/usr/bin/python3
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "pyatspi is not installed (./dev installs python3-pyatspi)"
command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed (./dev installs dbus)"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed (./dev installs it)"
CHECK="$(dirname "$0")/accessibility.py"

start_x
"$CARDI2C" reset

# The session bus; it starts the accessibility bus when asked for it, and
# that one ends with it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_TMP/bus.address" \
    >"$E2E_TMP/dbus.log" 2>&1 &
BUS_PID=$!
stop_bus() {
    stop_process "$PROGRAM_PID"
    stop_process "$BUS_PID"
}
at_cleanup stop_bus
bus_up() { [ -s "$E2E_TMP/bus.address" ]; }
eventually bus_up || fail "the session bus did not start: $(cat "$E2E_TMP/dbus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus.address")
export DBUS_SESSION_BUS_ADDRESS
# Qt speaks to the accessibility bus whether or not a screen reader has
# asked for it yet.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

hears() { # ARGUMENTS -- ROLE BUTTON CHECK_BOX TOOLTIP AFTER_PRESS
    local arguments=()
    while [ "$1" != -- ]; do
        arguments+=("$1")
        shift
    done
    shift
    "$CARDI2C" poke 1 0x03
    start_program "$NORMFLIP" "${arguments[@]}"
    wait_window "NORMFLIP switcher"
    timeout 90 "$PYTHON" "$CHECK" "$@" >"$E2E_TMP/check.log" 2>&1 ||
        fail "$(cat "$E2E_TMP/check.log")"
    cat "$E2E_TMP/check.log"
    [ "$("$CARDI2C" get 1)" = 0x06 ] || fail "the press did not switch the decoder"
    keys_to "$WINDOW" Escape
    expect_exit 0
}

# Czech, as the country code chooses; the tooltip is the simulated card's note.
win_ini 420
hears -- dialog "Přepnout na SECAM" "SECAM on startup" \
    "Simulovaná karta: žádná TV karta se nepřepíná. Svou kartu zvolte příkazem 'cardi2c use'." \
    "Přepnout na PAL"
# English, by /eng.
hears /eng -- dialog "Switch to SECAM" "SECAM on startup" \
    "Simulated card: no TV card is switched. Choose yours with 'cardi2c use'." \
    "Switch to PAL"
# One control reads focused at a time, with the events that say so: after
# Tab, while an error box is up, and after it.
"$CARDI2C" poke 1 0x03
start_program "$NORMFLIP" /eng
wait_window "NORMFLIP switcher"
"$CARDI2C" fail 7
timeout 90 "$PYTHON" "$(dirname "$0")/accessibility_focus.py" "$WINDOW" >"$E2E_TMP/check.log" 2>&1 ||
    fail "$(cat "$E2E_TMP/check.log")"
cat "$E2E_TMP/check.log"
rm -f "$NORMFLIP_MESSAGE_LOG"
keys_to "$WINDOW" Escape
expect_exit 0
echo "accessibility: all passed"
