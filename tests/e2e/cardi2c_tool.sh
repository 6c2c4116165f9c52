#!/usr/bin/env bash
# The cardi2c tool as a user types it.
set -euo pipefail
CARDI2C=$1
export CARDI2C_SHM="/normflip-tool-$$-$RANDOM"
export CARDI2C_BUS=sim
TOOL_TMP=$(mktemp -d /tmp/normflip-tool.XXXXXX)
export WINDIR="$TOOL_TMP/windows" HOME="$TOOL_TMP/home"
mkdir -p "$WINDIR" "$HOME"
STDERR="$TOOL_TMP/stderr"
trap 'rm -f "/dev/shm$CARDI2C_SHM"; rm -rf "$TOOL_TMP"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the tool; checks exit code and, when given, the standard output.
expect() {
    local code=$1 out=$2
    shift 2
    local got=0 printed
    printed=$("$CARDI2C" "$@" 2>"$STDERR") || got=$?
    [ "$got" = "$code" ] || fail "cardi2c $*: exit $got, expected $code ($(cat "$STDERR"))"
    [ "$out" = "-" ] || [ "$printed" = "$out" ] || fail "cardi2c $*: printed '$printed', expected '$out'"
}

for bad in "" "get" "get 256" "get x" "get 0x" "set 1" "set 1 2 3" "fail" "fail 70000" \
    "version" "version 1x" "rules 1" "frobnicate" "get -1" "set 0x01 +6"; do
    # shellcheck disable=SC2086
    expect 2 "" $bad
    grep -q "^usage: cardi2c" "$STDERR" || fail "no usage for '$bad'"
done

expect 0 0x03 get 1
expect 0 "" set 0x01 0xA6
expect 0 0xa6 get 0x01
expect 0 "" poke 1 5
expect 0 0x05 get 1
expect 0 "count 0" rules

expect 0 "" fail 7 2
expect 1 "" get 1
grep -q "status 7" "$STDERR" || fail "the status is not named"
expect 1 "" set 1 3
expect 0 0x05 get 1
expect 0 "" fail 9 5
expect 0 "" fail 0
expect 0 0x05 get 1

expect 0 "" version 1
expect 0 "" version 0x80000000
expect 0 "" reset
expect 0 0x03 get 1
expect 0 "count 0" rules

# Another address answers nothing on the simulated card.
CARDI2C_BUS=/nonexistent/i2c-9 expect 1 "" get 1
grep -q "status 2" "$STDERR" || fail "a missing device is not reported"

# Without a block, what needs it says so.
CARDI2C_SHM=none expect 1 "" version 2
CARDI2C_SHM=none expect 1 "" rules
CARDI2C_SHM=none expect 0 0x03 get 1
grep -q "of this command's own" "$STDERR" || fail "get without a block does not say so"
for command in "set 1 6" "poke 1 6" "fail 7" "apply" "reset"; do
    # shellcheck disable=SC2086
    CARDI2C_SHM=none expect 1 "" $command
    grep -q "shared block" "$STDERR" || fail "'$command' without a block does not say so"
done

# Rules from the file: applied as written, an unreadable file says why.
printf '[Rules]\r\nNORMFLIP=1\r\nOTHER=1\r\n' >"$WINDIR/busrules.ini"
tail -c +22 "$(dirname "$0")/../fixtures/secam_rule.ini" >>"$WINDIR/busrules.ini"
printf '[OTHER]\r\nWatchPort=90\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs=\r\n' >>"$WINDIR/busrules.ini"
expect 0 "applied 2 rules" apply
expect 0 "" poke 1 3
expect 0 "applied 2 rules" apply
expect 0 0x06 get 1
rm "$WINDIR/busrules.ini"
mkdir "$WINDIR/busrules.ini"
expect 1 "" apply
grep -q "cannot read" "$STDERR" || fail "an unreadable rules file gives no reason"
rmdir "$WINDIR/busrules.ini"

# A failed transfer on the simulated card says it was one.
expect 0 "" fail 7
expect 1 "" get 1
grep -q "(simulated card)" "$STDERR" || fail "a failure did not say it was simulated"

# The bus chosen once, for every program started without CARDI2C_BUS.
export XDG_CONFIG_HOME="$WINDIR/config"
CARDI2C_BUS= expect 0 "sim (from the built-in default)" use
expect 2 "" use nonsense
expect 0 - use /nonexistent/i2c-9
[ "$(cat "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")" = "$(printf '[cardi2c]\r\nbus=/nonexistent/i2c-9\r')" ] ||
    fail "the choice was not kept: $(cat -A "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")"
CARDI2C_BUS= expect 0 "/nonexistent/i2c-9 (from $XDG_CONFIG_HOME/cardi2c/cardi2c.conf)" use
env -u CARDI2C_BUS "$CARDI2C" get 1 2>"$STDERR" && fail "the chosen bus was not used"
grep -q "/nonexistent/i2c-9" "$STDERR" || fail "the chosen bus was not named"
expect 0 - get 1  # the variable still wins
expect 0 - use sim

echo "cardi2c tool: all passed"
