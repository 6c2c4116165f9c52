#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The window and the card agree: another program switches the standard
# behind the focused window, and the caption follows without the window
# leaving the front, while the key of the old caption changes nothing; a
# failing read shows exactly one box, with the failure's words under the
# fixed text, and writes nothing; a card that is not plugged in gives one
# box at start and one a click, in Czech in Czech mode.
#   caption_follows.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

start_session
open_switcher
window=$WINDOW

format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
secam_rule() { "$CARDI2C" rules | grep -q "entry 1 0x0001 0x0001 0x00F8 0x0006"; }
# P clicks the button only once its caption is "&PAL".
p_switches_to_pal() {
    xdotool key --clearmodifiers p
    format_is 0x03
}
boxes() {
    if [ -f "$NORMFLIP_MESSAGE_LOG" ]; then grep -c '^caption: ' "$NORMFLIP_MESSAGE_LOG"; else echo 0; fi
}
box_gone() { ! xdotool search --onlyvisible --name '^I2C$' >/dev/null 2>&1; }

# The window has the focus and offers SECAM; a script switches to SECAM.
keys_to "$window" Tab Tab # the focus on the button again
format_is 0x03 || fail "the decoder is not on PAL at the start"
started=$(date +%s%N)
[ "$("$CARDI2C" standard secam)" = SECAM ] || fail "standard secam did not say SECAM"
# P switches only once the caption offers PAL: without the window leaving
# the front, and without a key of the old caption, it follows.
eventually p_switches_to_pal || fail "the caption did not follow the switch to SECAM"
followed=$((($(date +%s%N) - started) / 1000000))
secam_rule && fail "the shared rule is still SECAM's after P: $("$CARDI2C" rules)"
echo "caption_follows: the caption followed another program's switch after ${followed} ms"
# Again, and S, the old caption's key, changes nothing, whether the
# caption has followed yet or not; then P switches.
[ "$("$CARDI2C" standard secam)" = SECAM ] || fail "standard secam did not say SECAM"
xdotool key --clearmodifiers s
eventually p_switches_to_pal || fail "the caption did not follow the second switch to SECAM"
# S clicked nothing: its click would have left the PAL rule and P none.
"$CARDI2C" rules | grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" || fail "no PAL rule: $("$CARDI2C" rules)"
[ "$(boxes)" = 0 ] || fail "a box appeared: $(cat "$NORMFLIP_MESSAGE_LOG")"

# A read that fails: one box, and nothing written. The decoder is put to PAL
# with other top bits, which a write from the failed read would lose. The
# look that keeps the caption fresh takes failures too: every transfer
# fails until the click has shown its box.
"$CARDI2C" poke 1 0xa3
"$CARDI2C" fail 13 1000
keys_to "$window" s
wait_window "I2C"
"$CARDI2C" fail 0
expect_log "caption: I2C" "icon: 3" "text: Error #13 occured while reading from port 0x88 of I2C device." \
    "detail: the simulated card: a failure that 'cardi2c fail' asked for (status 13); 'cardi2c fail 0' clears it"
keys_to "$WINDOW" Return
eventually box_gone || fail "the box stayed"
format_is 0xa3 || fail "the click wrote after its read failed: register 0x01 is $("$CARDI2C" get 1)"
keys_to "$window" Escape
expect_exit 0
expect_no_box

# A card that is not plugged in: one box at start, and one for a click,
# whose read fails first: nothing else is tried. In Czech, each with the
# fixed text first and the failure's words in Czech under it.
for language in 1 420; do
    win_ini "$language"
    CARDI2C_BUS="i2c:normflip test card $$" start_program "$NORMFLIP"
    wait_window "I2C"
    [ "$(boxes)" = 1 ] || fail "more than one box at start: $(cat "$NORMFLIP_MESSAGE_LOG")"
    if [ "$language" = 1 ]; then
        first="text: Error #264 occured while reading from port 0x88 of I2C device."
        detail="detail: i2c:normflip test card $$: the card is not plugged in (status 264); "
    else
        first="text: Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 264."
        detail="detail: i2c:normflip test card $$: karta není zapojena (stav 264); "
    fi
    [ "$(sed -n 3p "$NORMFLIP_MESSAGE_LOG")" = "$first" ] ||
        fail "the box's first line: $(cat "$NORMFLIP_MESSAGE_LOG")"
    line=$(sed -n 4p "$NORMFLIP_MESSAGE_LOG")
    [[ "$line" == "$detail"* ]] ||
        fail "the box's detail: $(cat "$NORMFLIP_MESSAGE_LOG")"
    rm -f "$NORMFLIP_MESSAGE_LOG"
    keys_to "$WINDOW" Return
    eventually box_gone || fail "the box stayed"
    wait_window "NORMFLIP switcher"
    window=$WINDOW
    # The caption comes from the failed read's 0: "&PAL".
    keys_to "$window" p
    wait_window "I2C"
    [ "$(boxes)" = 1 ] || fail "more than one box for the click: $(cat "$NORMFLIP_MESSAGE_LOG")"
    [ "$(sed -n 3p "$NORMFLIP_MESSAGE_LOG")" = "$first" ] ||
        fail "the click's box: $(cat "$NORMFLIP_MESSAGE_LOG")"
    rm -f "$NORMFLIP_MESSAGE_LOG"
    keys_to "$WINDOW" Return
    eventually box_gone || fail "the box stayed"
    # While the window is up, the looks that keep it fresh fail without a box.
    sleep 2.5
    keys_to "$window" Escape
    expect_exit 0
    expect_no_box
done
echo "caption_follows: all passed"
