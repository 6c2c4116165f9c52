# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# What the checks share: running a program and looking at what it did, and
# the referees (i2c-tools, v4l2-ctl) that say what the devices hold.

# Runs a command; its exit code, standard output and standard error land in
# CODE, OUT and ERR, and WHAT names it for the messages.
capture() {
    WHAT="$*"
    CODE=0
    "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err" || CODE=$?
    OUT=$(cat "$E2E_TMP/out")
    ERR=$(cat "$E2E_TMP/err")
}

said() { printf '%s\n  exit %s\n  stdout: %s\n  stderr: %s' "$WHAT" "$CODE" "$OUT" "$ERR"; }

expect_code() { # CODE
    [ "$CODE" = "$1" ] || fail "exit code $CODE, expected $1: $(said)"
}

expect_out() { # TEXT
    [ "$OUT" = "$1" ] || fail "printed '$OUT', expected '$1': $(said)"
}

# The standard error has this text, in any case.
expect_err_has() { # TEXT
    grep -qiF -- "$1" <<<"$ERR" || fail "the error does not say '$1': $(said)"
}

expect_err_lacks() { # TEXT
    ! grep -qiF -- "$1" <<<"$ERR" || fail "the error says '$1': $(said)"
}

# The tool on a bus, and without one named (the bus comes from the settings).
tool_on() { # BUS ARGS...
    local bus=$1
    shift
    capture env CARDI2C_BUS="$bus" "$VM_CARDI2C" "$@"
}
tool() { capture env -u CARDI2C_BUS "$VM_CARDI2C" "$@"; }
transfer_on() { # BUS PORT [BYTE...] [-r COUNT]
    local bus=$1
    shift
    capture env CARDI2C_BUS="$bus" "$VM_TRANSFER" "$@"
}

# i2c-tools on the stub's chip at 0x44, the decoder's 7-bit address.
stub_register() { i2cget -y "$VM_STUB_NUMBER" 0x44 "$1"; }
stub_put() { i2cset -y "$VM_STUB_NUMBER" 0x44 "$1" "$2"; }

expect_stub_register() { # REG VALUE
    local value
    value=$(stub_register "$1")
    [ "$value" = "$2" ] || fail "i2cget says register $1 of the stub's chip is $value, expected $2"
}

# The grid of an i2cdetect-style scan: its header and rows, without blanks
# at the ends of lines, and nothing after it.
scan_grid() { # TEXT
    sed -n '1,9p' <<<"$1" | sed 's/[[:space:]]*$//'
}

# v4l2-ctl on vivid's capture node.
video() { v4l2-ctl -d "$VM_CAPTURE" "$@" >/dev/null; }

# The capture node's standard as v4l2-ctl reads it, a number.
video_standard() {
    local said
    said=$(v4l2-ctl -d "$VM_CAPTURE" --get-standard)
    sed -n 's/^Video Standard = \(0x[0-9a-fA-F]*\)$/\1/p' <<<"$said"
}

# A standard of one family: not 0, and no bit outside the family's.
V4L2_STD_PAL=0x000000ff
V4L2_STD_SECAM=0x00ff0000
in_family() { # STANDARD FAMILY
    (($1 != 0 && ($1 & ~$2) == 0))
}

expect_video_family() { # NAME FAMILY
    local standard
    standard=$(video_standard)
    in_family "${standard:-0}" "$2" ||
        fail "v4l2-ctl says the standard is ${standard:-none}, expected $1 ($2)"
}

# The low three bits of the register 0x01 that the tool read.
expect_format_code() { # CODE
    [[ $OUT =~ ^0x[0-9a-f]{2}$ ]] && (((OUT & 7) == $1)) ||
        fail "register 0x01's low bits are not $1: $(said)"
}
