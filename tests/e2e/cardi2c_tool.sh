#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The cardi2c tool as a user types it.
set -euo pipefail
CARDI2C=$1
export CARDI2C_SHM="/normflip-tool-$$-$RANDOM"
export CARDI2C_BUS=sim
TOOL_TMP=$(mktemp -d /tmp/normflip-tool.XXXXXX)
export WINDIR="$TOOL_TMP/windows" HOME="$TOOL_TMP/home"
mkdir -p "$WINDIR" "$HOME"
STDERR="$TOOL_TMP/stderr"
trap 'rm -f "/dev/shm$CARDI2C_SHM" "/dev/shm$CARDI2C_SHM.undo" "/dev/shm$CARDI2C_SHM.lock"; rm -rf "$TOOL_TMP"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the tool; checks exit code and, when given, the standard output.
expect() {
    local code=$1 out=$2
    shift 2
    local got=0
    printed=$("$CARDI2C" "$@" 2>"$STDERR") || got=$?
    [ "$got" = "$code" ] || fail "cardi2c $*: exit $got, expected $code ($(cat $STDERR))"
    [ "$out" = "-" ] || [ "$printed" = "$out" ] || fail "cardi2c $*: printed '$printed', expected '$out'"
}

# A usage error: exit 2, the reason in one line, then the way to the usage.
usage_error() { # REASON ARGUMENTS...
    local reason=$1
    shift
    expect 2 "" "$@"
    [ "$(wc -l <"$STDERR")" = 2 ] || fail "cardi2c $*: not two lines: $(cat "$STDERR")"
    [ "$(head -n1 "$STDERR")" = "cardi2c: $reason" ] ||
        fail "cardi2c $*: said '$(head -n1 "$STDERR")', expected 'cardi2c: $reason'"
    [ "$(tail -n1 "$STDERR")" = "Run 'cardi2c help' for the usage." ] ||
        fail "cardi2c $*: no hint to the usage: $(cat "$STDERR")"
}
usage_error "no command given"
usage_error "get: missing register" get
usage_error "register 256 out of range 0..255" get 256
usage_error "register 0x100 out of range 0..255" get 0x100
usage_error "register -1 out of range 0..255" get -1
usage_error "register '1f' is not a number (decimal, or hexadecimal after 0x)" get 1f
usage_error "register 'x' is not a number (decimal, or hexadecimal after 0x)" get x
usage_error "register '0x' has no hexadecimal digits after 0x" get 0x
usage_error "register '0x0x5' is not a number (decimal, or hexadecimal after 0x)" get 0x0x5
usage_error "register '\\x091' is not a number (decimal, or hexadecimal after 0x)" get "$(printf '\t1')"
usage_error "register ' 1' is not a number (decimal, or hexadecimal after 0x)" get " 1"
usage_error "register '1 ' is not a number (decimal, or hexadecimal after 0x)" get "1 "
usage_error "register '' is not a number (decimal, or hexadecimal after 0x)" get ""
usage_error "set: missing value" set 1
usage_error "value 300 out of range 0..255" set 1 300
usage_error "value '+6' is not a number (decimal, or hexadecimal after 0x)" set 0x01 +6
usage_error "set: unexpected '3'" set 1 2 3
usage_error "fail: missing status" fail
usage_error "status 70000 out of range 0..65535" fail 70000
usage_error "version: missing version" version
usage_error "version '1x' is not a number (decimal, or hexadecimal after 0x)" version 1x
usage_error "rules: unexpected '1'" rules 1
usage_error "unknown command 'frobnicate'" frobnicate
usage_error "unknown option '-z'" get -z 1
usage_error "option -b needs a bus" get 1 -b
usage_error "get takes no -q: only scan probes" get -q 1
usage_error "standard: 'ntsc' is none of pal, secam, auto" standard ntsc
usage_error "startup: 'on' is neither secam nor off" startup on
usage_error "startup takes no -b: the rules file holds for every bus" startup -b sim off
# -y where nothing is asked is no fault: i2c-tools' users type it.
expect 0 0x03 get -y 1
usage_error "buses takes no -b: it looks at every bus" buses -b 1
usage_error "bus '0x' has no hexadecimal digits after 0x" get -b 0x 1
usage_error "scan: no i2c bus given (-b BUS; 'cardi2c buses' lists them)" scan -y
usage_error "scan: no i2c bus given (-b BUS; 'cardi2c buses' lists them)" scan
usage_error "scan: sim is no i2c bus; scan probes i2c adapters (/dev/i2c-N)" scan -y -b sim

# A leading zero is decimal: 010 is register 10.
expect 0 "" poke 10 0x5a
expect 0 0x5a get 010
expect 0 0x5a get 0x0a
expect 0 "" reset

# Help and version on standard output, whatever else the line holds.
for words in help -h --help "get -h" "frobnicate --help" "-b sim help"; do
    # shellcheck disable=SC2086
    expect 0 - $words
    grep -q "^usage: cardi2c" <<<"$printed" || fail "cardi2c $words: no usage on stdout"
    [ -s "$STDERR" ] && fail "cardi2c $words: wrote to stderr: $(cat "$STDERR")"
done
grep -q "leading zero does not mean octal" <<<"$printed" || fail "the usage does not say how numbers read"
for words in -V --version "get -V"; do
    # shellcheck disable=SC2086
    expect 0 - $words
    grep -Eq "^cardi2c [0-9]+\.[0-9]+\.[0-9]+ " <<<"$printed" || fail "cardi2c $words: printed '$printed'"
done

# Output that cannot be written fails the command, as in coreutils.
for words in "get 1" "help" "--version" "rules" "dump" "buses"; do
    code=0
    # shellcheck disable=SC2086
    "$CARDI2C" $words >/dev/full 2>"$STDERR" || code=$?
    [ "$code" = 1 ] || fail "cardi2c $words >/dev/full: exit $code, expected 1"
    grep -q "cannot write the output" "$STDERR" || fail "cardi2c $words >/dev/full: no reason given"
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
grep -q "as 'cardi2c fail' asked" "$STDERR" || fail "an injected status is not said to be one: $(cat "$STDERR")"
grep -q "Argument list too long" "$STDERR" && fail "an injected status is read as the system's error"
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

# A block that the library refuses (open to others) is not CARDI2C_SHM=none.
refused="/normflip-tool-refused-$$"
: >"/dev/shm$refused"
chmod 644 "/dev/shm$refused"
CARDI2C_SHM=$refused expect 0 0x03 get 1
grep -q "is open to group or others" "$STDERR" || fail "the refused block is not named"
grep -q "CARDI2C_SHM=none" "$STDERR" && fail "a refused block is said to be CARDI2C_SHM=none"
grep -q "could not use it" "$STDERR" || fail "get without the refused block does not say so"
CARDI2C_SHM=$refused expect 1 "" reset
grep -q "CARDI2C_SHM=none" "$STDERR" && fail "a refused block is said to be CARDI2C_SHM=none"
rm -f "/dev/shm$refused"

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


# The bus on the command line: -b wins over CARDI2C_BUS, in every form.
expect 0 "" reset
CARDI2C_BUS=/nonexistent/i2c-9 expect 0 0x03 get -b sim 1
CARDI2C_BUS=/nonexistent/i2c-9 expect 0 0x03 -b sim get 1
CARDI2C_BUS=/nonexistent/i2c-9 expect 0 0x03 get --bus=sim 1
for form in "-b 9" "-b i2c-9" "-b 0x9" "-bi2c-9" "-b /dev/i2c-9"; do
    # shellcheck disable=SC2086
    expect 1 "" get $form 1
    grep -q "^cardi2c: transfer failed: /dev/i2c-9: there is no such bus device" "$STDERR" ||
        fail "get $form did not go to /dev/i2c-9: $(cat "$STDERR")"
done
expect 1 "" get -b v4l2:/nonexistent/video9 1
grep -q "^cardi2c: transfer failed: v4l2:/nonexistent/video9: there is no such video device" "$STDERR" ||
    fail "-b v4l2: did not reach the video backend: $(cat "$STDERR")"
usage_error "no i2c adapter is named 'no such adapter'; 'cardi2c buses' lists them" get -b "no such adapter" 1
expect 0 - buses
grep -q "^sim	" <<<"$printed" || fail "buses does not list the simulated card: $printed"

# set and dump ask only about a bus that is there: a missing one is said
# to be missing, in the words of a failed transfer, before any question.
asked() { # ANSWER ARGUMENTS...: the tool on a terminal that types ANSWER
    local answer=$1
    shift
    printf '%s\n' "$answer" | script -qec "$(printf '%q ' "$CARDI2C" "$@")" /dev/null >"$STDERR" 2>&1 || true
}
for command in "set -b /nonexistent/i2c-9 1 3" "set -y -b /nonexistent/i2c-9 1 3" "dump -b /nonexistent/i2c-9"; do
    # shellcheck disable=SC2086
    expect 1 "" $command </dev/null
    grep -q "^cardi2c: /nonexistent/i2c-9: there is no such bus device (status 2)" "$STDERR" ||
        fail "$command on a missing bus does not say so: $(cat "$STDERR")"
    grep -qE "give -y|WARNING" "$STDERR" && fail "$command asked about a missing bus"
    # shellcheck disable=SC2086
    asked y $command
    grep -q "WARNING" "$STDERR" && fail "$command asked on a terminal about a missing bus"
done

# set reads back; a watch rule that rewrote the byte is named, with exit 0.
expect 0 "" reset
expect 0 "" set 0x01 0x03 </dev/null
[ -s "$STDERR" ] && fail "a plain set said something: $(cat "$STDERR")"
cp "$(dirname "$0")/../fixtures/secam_rule.ini" "$WINDIR/busrules.ini"
expect 0 "applied 1 rule" apply
expect 0 "" set 0x01 0x03
[ "$(cat "$STDERR")" = "cardi2c: warning: register 0x01 reads back 0x06, not 0x03: the watch rule \"NORMFLIP\" changed the write ('cardi2c rules' lists them)
cardi2c: to switch the standard as normflip's button does, its rule with it: cardi2c standard pal" ] ||
    fail "the rule behind a changed write is not named, or how to switch instead: $(cat "$STDERR")"
# As the button does: the rule replaced, then the register.
expect 0 PAL standard pal
[ ! -s "$STDERR" ] || fail "standard pal said something: $(cat "$STDERR")"
expect 0 0x03 get 1
expect 0 - rules
grep -q "entry 1 0x0001 0x0001 0x00F8 0x0003" <<<"$printed" || fail "standard pal left no PAL rule: $printed"
expect 0 "" set 0x01 0x06
grep -q "cardi2c standard secam" "$STDERR" || fail "set 1 6 under the PAL rule does not say how to switch: $(cat "$STDERR")"
expect 0 PAL standard
expect 0 SECAM standard SECAM
expect 0 SECAM standard
expect 0 0x06 get 1
expect 0 "" set 0x19 0x11
grep -q "reads back 0xa0, not 0x11" "$STDERR" || fail "register 0x19 under the rule: $(cat "$STDERR")"
expect 0 "" set 0x02 0x11
[ -s "$STDERR" ] && fail "a register no rule watches said something: $(cat "$STDERR")"
rm "$WINDIR/busrules.ini"
expect 0 "" reset

# dump: i2cdump's grid of all 256 registers, failed reads as XX.
expect 0 "" poke 0x41 0x4e
expect 0 "" poke 0xff 0x7f
expect 0 - dump
[ "$(wc -l <<<"$printed")" = 17 ] || fail "dump is not a header and 16 rows: $printed"
[ "$(head -n1 <<<"$printed")" = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef" ] ||
    fail "dump's header: $(head -n1 <<<"$printed")"
[ "$(sed -n 2p <<<"$printed")" = "00: 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00    .?.............." ] ||
    fail "dump's first row: $(sed -n 2p <<<"$printed")"
[ "$(sed -n 6p <<<"$printed")" = "40: 00 4e 00 00 00 00 00 00 00 00 00 00 00 00 00 00    .N.............." ] ||
    fail "dump's row 0x40: $(sed -n 6p <<<"$printed")"
[ "$(tail -n1 <<<"$printed")" = "f0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f    ...............?" ] ||
    fail "dump's last row: $(tail -n1 <<<"$printed")"
expect 0 "" fail 9 2
expect 1 - dump
[ "$(sed -n 2p <<<"$printed" | cut -c 1-13)" = "00: XX XX 00 " ] || fail "failed reads are not XX: $(sed -n 2p <<<"$printed")"
grep -q "2 registers could not be read" "$STDERR" || fail "dump does not count its failed reads"

# "SECAM on startup" from the shell: the check box's rule, byte for byte.
expect 0 off startup
expect 0 "" startup secam
cmp -s "$WINDIR/busrules.ini" "$(dirname "$0")/../fixtures/secam_rule.ini" ||
    fail "startup secam did not write the check box's rule: $(cat -A "$WINDIR/busrules.ini")"
expect 0 secam startup
expect 0 "" startup off
[ "$(cat "$WINDIR/busrules.ini")" = "$(printf '[Rules]\r\nNORMFLIP=\r')" ] ||
    fail "startup off did not delete the rule: $(cat -A "$WINDIR/busrules.ini")"
expect 0 off startup
# A read-only folder (even to root) is said, in the writer's words.
chmod a-w "$WINDIR"
expect 1 "" startup secam
chmod u+w "$WINDIR"
grep -q "Unable to write to busrules.ini" "$STDERR" || fail "a failed write is not said: $(cat "$STDERR")"
CARDI2C_SHM=none expect 1 "" startup secam
grep -q "no shared block" "$STDERR" || fail "startup without a block: $(cat "$STDERR")"
rm "$WINDIR/busrules.ini"

# A failed transfer on the simulated card says it was one.
expect 0 "" fail 7
expect 1 "" get 1
grep -q "(simulated card)" "$STDERR" || fail "a failure did not say it was simulated"

# The bus chosen once, for every program started without CARDI2C_BUS.
export XDG_CONFIG_HOME="$WINDIR/config"
CARDI2C_BUS= expect 0 "sim (from the built-in default)" use
usage_error "no i2c adapter is named 'nonsense'; 'cardi2c buses' lists them" use nonsense
# use keeps only what a program could drive; -f one that is not plugged in.
for bus in /etc/passwd /dev/null v4l2:/dev/null v4l2:/etc/passwd /nonexistent/i2c-9 9 \
    v4l2:/nonexistent/video9; do
    expect 1 "" use "$bus"
    grep -qE "no device node|no i2c-dev node|no Video4Linux node|there is no such" "$STDERR" ||
        fail "use $bus is not refused in words: $(cat "$STDERR")"
    grep -q "from now on" <<<"$printed" && fail "use $bus was kept"
done
[ ! -e "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf" ] || fail "a refused use wrote the settings"
grep -q "use -f BUS" <(env -u CARDI2C_BUS "$CARDI2C" use 9 2>&1) ||
    fail "use of an absent bus does not point to -f"
expect 0 - use -f /nonexistent/i2c-9
grep -q "not plugged in now" <<<"$printed" || fail "use -f does not say the bus is absent: $printed"
[ "$(cat "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")" = "$(printf '[cardi2c]\r\nbus=/nonexistent/i2c-9\r')" ] ||
    fail "the choice was not kept: $(cat -A "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")"
CARDI2C_BUS= expect 0 - use
grep -q "^/nonexistent/i2c-9 (from $XDG_CONFIG_HOME/cardi2c/cardi2c.conf); " <<<"$printed" ||
    fail "use does not name the chosen bus and its source: $printed"
env -u CARDI2C_BUS "$CARDI2C" get 1 2>"$STDERR" && fail "the chosen bus was not used"
grep -q "/nonexistent/i2c-9" "$STDERR" || fail "the chosen bus was not named"
expect 0 - get 1  # the variable still wins
# -b wins over the settings too, and a set on the chosen bus says it is missing.
env -u CARDI2C_BUS "$CARDI2C" get -b sim 1 >/dev/null 2>"$STDERR" || fail "-b did not win over the settings"
code=0
env -u CARDI2C_BUS "$CARDI2C" set 1 3 </dev/null 2>"$STDERR" || code=$?
[ "$code" = 1 ] && grep -q "no such bus device" "$STDERR" || fail "set on the chosen missing bus did not say so"
expect 0 - use -f 9  # a bus number, kept as its device while it has no adapter
[ "$(sed -n 's/^bus=//p' "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf" | tr -d '\r')" = /dev/i2c-9 ] ||
    fail "use 9 kept $(cat -A "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")"
# A video device kept with an input: said with it; a kept input that is no
# number is a usage error.
expect 0 - use -f v4l2:/nonexistent/video9#input=1
[ "$(sed -n 's/^bus=//p' "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf" | tr -d '\r')" = "v4l2:/nonexistent/video9#input=1" ] ||
    fail "use kept $(cat -A "$XDG_CONFIG_HOME/cardi2c/cardi2c.conf")"
CARDI2C_BUS= expect 0 - use
grep -q "^v4l2:/nonexistent/video9#input=1 (from " <<<"$printed" || fail "use does not name the kept input: $printed"
usage_error "use: keep an input as v4l2:PATH#input=N, N its number ('cardi2c input' lists them)" \
    use -f "v4l2:/nonexistent/video9#input=x"
# The user's own values reach the terminal escaped, as card names do: a
# bus in CARDI2C_BUS, and one kept by use -f, which every later use prints.
esc=$'\e'
for hostile in $'/nonexistent/\e[31mi2c-9' $'v4l2:/dev/\e]0;title\avideo9' $'i2c:\e[2Jcard' \
    $'\e[31mnone'; do
    for command in use "get 1" standard "scan -b HOSTILE" "dump -y"; do
        # shellcheck disable=SC2086
        said=$(CARDI2C_BUS=$hostile "$CARDI2C" ${command//HOSTILE/"$hostile"} 2>&1 </dev/null) || true
        [[ $said != *$esc* ]] || fail "CARDI2C_BUS=$(printf %q "$hostile") $command: $(cat -A <<<"$said")"
        [[ $said == *'\x1B'* ]] || fail "CARDI2C_BUS=$(printf %q "$hostile") $command names no bus: $said"
    done
done
CARDI2C_BUS= expect 0 - use -f $'/nonexistent/\e[31mi2c-9'
[[ $printed != *$esc* && $printed == '/nonexistent/\x1B[31mi2c-9 is the bus'* ]] ||
    fail "use -f printed $(cat -A <<<"$printed")"
for command in use "get 1"; do
    # shellcheck disable=SC2086
    said=$(env -u CARDI2C_BUS "$CARDI2C" $command 2>&1) || true
    [[ $said != *$esc* && $said == *'/nonexistent/\x1B[31mi2c-9'* ]] ||
        fail "the kept bus reached $command raw: $(cat -A <<<"$said")"
done
said=$(CARDI2C_BUS=$'\e[31msim' "$CARDI2C" use -f sim 2>&1)
[[ $said != *$esc* && $said == *'CARDI2C_BUS=\x1B[31msim still wins'* ]] ||
    fail "CARDI2C_BUS's note: $(cat -A <<<"$said")"
expect 0 - use sim
unset XDG_CONFIG_HOME

# standard and standard secam word a missing bus alike.
code=0
"$CARDI2C" standard -b /nonexistent/i2c-9 2>"$STDERR" >/dev/null || code=$?
[ "$code" = 1 ] || fail "standard on a missing bus: exit $code"
shown=$(cat "$STDERR")
"$CARDI2C" standard -y secam -b /nonexistent/i2c-9 2>"$STDERR" >/dev/null && fail "standard secam on a missing bus"
[ "$(cat "$STDERR")" = "$shown" ] || fail "standard said '$shown', standard secam '$(cat "$STDERR")'"
# Only a video driver can tell the signal: auto on the simulated card
# changes nothing and says why; standard alone says nothing of it.
expect 0 SECAM standard secam
expect 1 "" standard auto
grep -q "changed nothing: sim is no video device" "$STDERR" || fail "auto on sim: $(cat "$STDERR")"
expect 0 SECAM standard
expect 1 "" input
grep -q "sim is no video device" "$STDERR" || fail "input on sim: $(cat "$STDERR")"

# The output and the errors keep the order they were written in where
# they go to one place (the watcher's journal): a rule that could not be
# applied, the count, then the failure's line.
cp "$(dirname "$0")/../fixtures/secam_rule.ini" "$WINDIR/busrules.ini"
order=$("$CARDI2C" apply -b /nonexistent/i2c-9 2>&1 | cat) && fail "apply on a missing bus"
[ "$(grep -n "applied 0 rules" <<<"$order" | cut -d: -f1)" = 2 ] ||
    fail "the count is not the second line: $order"
[ "$(tail -n1 <<<"$order")" = "cardi2c: 1 rule could not be applied" ] || fail "the order: $order"
rm -f "$WINDIR/busrules.ini"

echo "cardi2c tool: all passed"
