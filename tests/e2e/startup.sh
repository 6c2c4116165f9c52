#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The program as a user starts it: the version check in both languages, the
# bus error report at start, the window, and the exit codes, also when the
# session ends it.
set -euo pipefail
NORMFLIP=$1
CARDI2C=$2
WM_CLOSE=$3
. "$(dirname "$0")/lib.sh"

start_x
"$CARDI2C" reset

run() {
    start_program "$NORMFLIP" "$@"
}

# A library that is too old: the box, no window, exit code 1.
"$CARDI2C" version 1
win_ini 420
run
wait_window "Version error"
expect_log "caption: Version error" "icon: 0" \
    "text: Tento program potřebuje knihovnu BusShim verze 2 nebo vyšší.\nMůžete si ji stáhnout z $NORMFLIP_TEST_DOWNLOAD_ADDRESS."
# The box is modal and comes before the window is made: a window made
# before it is there by now, one made after it keeps the program running.
xdotool search --name "^NORMFLIP switcher\$" >/dev/null 2>&1 && fail "the main window opened"
keys_to "$WINDOW" Return
expect_exit 1

win_ini 1
run
wait_window "Version error"
expect_log "caption: Version error" "icon: 0" \
    "text: This program needs BusShim library version 2 or higher.\nYou can download it from $NORMFLIP_TEST_DOWNLOAD_ADDRESS."
keys_to "$WINDOW" Return
expect_exit 1

# "/eng" wins over a Czech country code, even behind blanks.
win_ini 420
run " /eng"
wait_window "Version error"
grep -q "^text: This program needs" "$NORMFLIP_MESSAGE_LOG" || fail "/eng gave no English"
rm -f "$NORMFLIP_MESSAGE_LOG"
keys_to "$WINDOW" Return
expect_exit 1

# Version 2: the window opens, Esc ends the program with 0.
"$CARDI2C" version 2
run
wait_window "NORMFLIP switcher"
keys_to "$WINDOW" Escape
expect_exit 0
expect_no_box

# A failing transfer while the window is made: the I2C box first, then the window.
"$CARDI2C" fail 7
win_ini 420
run
wait_window "I2C"
expect_log "caption: I2C" "icon: 3" "text: Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 7." \
    "detail: simulovaná karta: selhání, o které požádal 'cardi2c fail' (stav 7); zruší ho 'cardi2c fail 0'"
keys_to "$WINDOW" Return
wait_window "NORMFLIP switcher"
keys_to "$WINDOW" Escape
expect_exit 0
expect_no_box

# The window manager's close button ends it the same way.
run
wait_window "NORMFLIP switcher"
"$WM_CLOSE" "$WINDOW"
expect_exit 0
expect_no_box

# No block at all: no check, the window opens.
CARDI2C_SHM=none run
wait_window "NORMFLIP switcher"
keys_to "$WINDOW" Escape
expect_exit 0
expect_no_box

# The session ends it (a logout's SIGTERM, a SIGHUP) as a close does: 0,
# with the window open and with a box up before it.
for signal in TERM HUP; do
    run
    wait_window "NORMFLIP switcher"
    # Caught, never blocked: no thread holds them back, so no child would.
    for task in /proc/"$PROGRAM_PID"/task/*/status; do
        blocked=$(awk '/^SigBlk:/ { print $2 }' "$task")
        (((16#$blocked & 0x4001) == 0)) || fail "a thread blocks SIGTERM or SIGHUP ($task: $blocked)"
    done
    kill -"$signal" "$PROGRAM_PID"
    expect_exit 0
    expect_no_box
done
"$CARDI2C" fail 7
run
wait_window "I2C"
rm -f "$NORMFLIP_MESSAGE_LOG"
kill -TERM "$PROGRAM_PID"
expect_exit 0

# A display that takes the connection and never answers: the program waits
# while it opens the display, before any event loop, and a SIGTERM ends it
# all the same, by the signal.
hang_port_file="$E2E_TMP/hang_port"
python3 -c '
import socket, sys, time
listener = socket.socket()
for number in range(150, 250):
    try:
        listener.bind(("127.0.0.1", 6000 + number))
        break
    except OSError:
        pass
listener.listen(4)
with open(sys.argv[1], "w") as out:
    out.write(str(number))
held = [listener.accept() for _ in range(2)]
time.sleep(600)
' "$hang_port_file" &
hang_server=$!
stop_hang_server() { kill "$hang_server" 2>/dev/null || true; }
at_cleanup stop_hang_server
until [ -s "$hang_port_file" ]; do
    time_left || fail "the display that never answers did not start"
    sleep 0.05
done
DISPLAY="127.0.0.1:$(cat "$hang_port_file")" QT_QPA_PLATFORM=xcb start_program "$NORMFLIP"
sleep 0.5 # long enough to be waiting in the display's opening
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program did not wait for the display"
kill -TERM "$PROGRAM_PID"
expect_exit 143
stop_hang_server

echo "startup: all passed"
