# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The bus chosen once, as the menu and login entries start the programs:
# with no CARDI2C_BUS. The user's settings file is the check's own
# (XDG_CONFIG_HOME from tests/e2e/lib.sh); the system's, /etc/cardi2c.conf,
# is the machine's overlay's, and guest.sh removes it after each check.

SYSTEM_CHOICE=/etc/cardi2c.conf

user_choice() { echo "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf"; }

expect_use_says() { # BUS SOURCE
    tool use
    expect_code 0
    grep -qF -- "$1" <<<"$OUT" && grep -qF -- "$2" <<<"$OUT" ||
        fail "'cardi2c use' does not name $1 and $2: $(said)"
}

# Built-in default, then the system's file, then the user's (cardi2c use),
# then the variable: each wins over those before it, and each reaches the
# device it names.
check_choice_reaches_cardi2c() {
    video --set-input 0
    video --set-standard secam
    stub_put 0x01 0x5a
    expect_use_says sim "default"
    tool get 0x01
    expect_out 0x03

    printf '[cardi2c]\nbus=%s\n' "$VM_STUB" >"$SYSTEM_CHOICE"
    expect_use_says "$VM_STUB" "$SYSTEM_CHOICE"
    tool get 0x01
    expect_code 0
    expect_out 0x5a

    tool use "v4l2:$VM_CAPTURE"
    expect_code 0
    # Kept by the link that names the card, whatever its number.
    tr -d '\r' <"$(user_choice)" | grep -qxF "bus=v4l2:$VM_CAPTURE_LINK" ||
        fail "the user's file does not hold the card's link: $(cat -A "$(user_choice)")"
    expect_use_says "v4l2:$VM_CAPTURE_LINK" "$(user_choice)"
    expect_use_says ", now $VM_CAPTURE" "$(user_choice)"
    tool get 0x01
    expect_code 0
    expect_format_code 6
    video --set-standard pal
    tool get 0x01
    expect_format_code 3

    video --set-standard secam
    tool_on sim get 0x01
    expect_out 0x03
    tool_on sim use
    grep -q "^sim .*CARDI2C_BUS" <<<"$OUT" || fail "'cardi2c use' does not say the variable chose: $(said)"
}

# normflip started as the menu entry starts it drives the chosen device,
# and does not say that it runs on the simulated card.
check_choice_reaches_normflip() {
    video --set-input 0
    video --set-standard pal
    tool use "v4l2:$VM_CAPTURE"
    expect_code 0
    start_normflip ""
    click_button
    eventually until_box video_is "$V4L2_STD_SECAM" || fail "the click did not reach vivid: $(video_standard)"
    close_normflip
    ! grep -qi simulated "$E2E_TMP/stderr.log" || fail "normflip says it is simulated: $(cat "$E2E_TMP/stderr.log")"
}
