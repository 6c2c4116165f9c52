#!/usr/bin/env bash
# Two normflips on one card, and cardi2c beside them: what a button says is
# what its click does, whoever switched the decoder last. And after an
# error box the keyboard is the main window's again, with no window
# manager to see to it.
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_x
"$CARDI2C" reset
win_ini 1

"$NORMFLIP" 2>>"$E2E_TMP/stderr.log" &
FIRST=$!
first=$(wait_window "NORMFLIP switcher")
"$NORMFLIP" 2>>"$E2E_TMP/stderr.log" &
SECOND=$!
for _ in $(seq 200); do
    second=$(xdotool search --onlyvisible --name "^NORMFLIP switcher\$" | grep -vx "$first" | head -n1 || true)
    [ -n "$second" ] && break
    sleep 0.05
done
[ -n "$second" ] || fail "the second window did not appear"
cp "$E2E_TMP/stderr.log" /tmp/tw.log 2>/dev/null; trap 'cp "$E2E_TMP/stderr.log" /tmp/tw.log; kill $FIRST $SECOND 2>/dev/null || true; cleanup' EXIT

format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
expect_format() {
    eventually format_is "$1" || fail "register 0x01 is $("$CARDI2C" get 1), expected $1"
}

# Nothing was configured: the simulated card, and each says so once at start.
[ "$(grep -c "on the simulated card" "$E2E_TMP/stderr.log")" = 2 ] ||
    fail "the simulated card was not named at start"

# Both start on PAL, their buttons saying SECAM. The first switches to SECAM.
expect_format 0x03
keys_to "$first" s
expect_format 0x06
# The second comes to the front: its button now says PAL, so P switches.
keys_to "$second" p
expect_format 0x03
# A switch from the shell, then the first window: its button follows too.
"$CARDI2C" set 1 6 </dev/null
keys_to "$first" p
expect_format 0x03

# An error box in the first window; once it is closed, a key typed with no
# window named reaches the main window again: Esc closes it.
"$CARDI2C" fail 7
keys_to "$first" s
box=$(wait_window "I2C")
keys_to "$box" Return
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^I2C\$" >/dev/null 2>&1 || break
    sleep 0.05
done
sleep 0.2
xdotool key Escape
PROGRAM_PID=$FIRST
expect_exit 0
kill "$SECOND"
echo "two_windows: all passed"
