#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# An end-to-end test that its deadline ends leaves nothing running and
# nothing behind: no X server, no normflip, no block, no folder, no
# display lock. The test that hangs is this script again ("hung"): a
# session of lib.sh with two normflips, one of them the test's own to stop.
# It is ended as CTest ends a test past its TIMEOUT (SIGKILL to its whole
# process group, no trap runs), as timeout(1) ends one (SIGTERM to the
# group, exit 124), and by SIGTERM to the script alone.
#   deadline.sh NORMFLIP CARDI2C
NORMFLIP=$1
CARDI2C=$2

if [ "${3:-}" = hung ]; then
    . "$(dirname "$0")/lib.sh"
    start_session
    open_switcher
    start_program "$NORMFLIP"
    OTHER=$PROGRAM_PID
    stop_other() { stop_process "$OTHER"; }
    at_cleanup stop_other
    eventually test -e "/dev/shm$CARDI2C_SHM" || fail "no block"
    echo "$CARDI2C_SHM $E2E_TMP $XVFB_PID ${DISPLAY#:}" >"$4.part"
    mv "$4.part" "$4"
    # Short steps, as a test's waits are: a trap runs between them.
    while true; do
        sleep 0.1
    done
fi

set -euo pipefail
OUT=$(mktemp -d /tmp/normflip-deadline.XXXXXX)
trap 'rm -rf "$OUT"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits (at most 30 s) until the check holds.
within() {
    local tries
    for ((tries = 0; tries < 600; tries++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# What still runs with the hung test's block name in its environment.
running_with() { # BLOCK
    local environ
    for environ in /proc/[0-9]*/environ; do
        if grep -qzx "CARDI2C_SHM=$1" "$environ" 2>/dev/null; then
            echo "${environ%/environ}"
        fi
    done
}

# Nothing of the hung test is left: no process, block, folder, or lock and
# socket of its X server (a later test may have taken the number since).
nothing_left() { # BLOCK FOLDER SERVER DISPLAY
    local owner=
    [ -z "$(running_with "$1")" ] && [ ! -e "/dev/shm$1" ] && [ ! -e "/dev/shm$1.undo" ] &&
        [ ! -e "$2" ] || return 1
    read -r owner 2>/dev/null <"/tmp/.X$4-lock" || return 0
    [ "$owner" != "$3" ]
}

# Runs the hung test in a process group of its own, ends it with WAY once
# it is up, and checks that nothing of it is left.
check() { # WAY
    local report="$OUT/$1" pid block folder server display code=0
    setsid bash "$0" "$NORMFLIP" "$CARDI2C" hung "$report" >"$OUT/$1.log" 2>&1 &
    pid=$!
    within test -e "$report" || {
        kill -KILL -- "-$pid" 2>/dev/null || true
        fail "$1: the hung test did not start: $(tail -n 20 "$OUT/$1.log")"
    }
    read -r block folder server display <"$report"
    [ -n "$(running_with "$block")" ] || fail "$1: nothing of the hung test runs"
    case $1 in
        ctest-timeout) kill -KILL -- "-$pid" ;;
        group-terminated) kill -TERM -- "-$pid" ;;
        script-terminated) kill -TERM "$pid" ;;
    esac
    wait "$pid" || code=$?
    within nothing_left "$block" "$folder" "$server" "$display" ||
        fail "$1 (exit $code): left behind: processes $(running_with "$block" | tr '\n' ' ')" \
            "$(ls -d "/dev/shm$block"* "$folder" 2>/dev/null | tr '\n' ' ')"
    echo "deadline: $1 (exit $code): nothing left"
}

check ctest-timeout
check group-terminated
check script-terminated

# timeout(1) itself, at a deadline that comes whenever it comes: exit 124,
# and nothing left.
code=0
timeout 3 bash "$0" "$NORMFLIP" "$CARDI2C" hung "$OUT/timeout" >"$OUT/timeout.log" 2>&1 || code=$?
[ "$code" = 124 ] || fail "timeout: exit $code, expected 124: $(tail -n 20 "$OUT/timeout.log")"
if [ -e "$OUT/timeout" ]; then
    read -r block folder server display <"$OUT/timeout"
    within nothing_left "$block" "$folder" "$server" "$display" ||
        fail "timeout: left behind: processes $(running_with "$block" | tr '\n' ' ')"
fi
echo "deadline: all passed"
