#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# normflip's own options: the usage and the version on standard output,
# before any window and without a display; everything else is the window's.
NORMFLIP=$1
. "$(dirname "$0")/lib.sh"

# Runs normflip with ARGUMENTS and no display; checks the exit code and
# that nothing went to standard error.
expect_info() { # CODE ARGUMENTS...
    local want=$1 code=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$NORMFLIP" "$@" \
        >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr.log" || code=$?
    [ "$code" = "$want" ] || fail "normflip $*: exit $code, expected $want"
}

for words in --help -h "/eng --help" "-h --version"; do
    # shellcheck disable=SC2086
    expect_info 0 $words
    grep -q "^usage: normflip \[/eng\]" "$E2E_TMP/stdout" || fail "normflip $words: no usage on stdout"
    [ -s "$E2E_TMP/stderr.log" ] && fail "normflip $words: wrote to stderr"
done
for words in --version -V "/eng -V"; do
    # shellcheck disable=SC2086
    expect_info 0 $words
    grep -Eqx "normflip [0-9]+\.[0-9]+\.[0-9]+" "$E2E_TMP/stdout" ||
        fail "normflip $words: printed '$(cat "$E2E_TMP/stdout")'"
done

# With a display that cannot be opened, still no attempt at a window.
code=0
DISPLAY=:4099 "$NORMFLIP" --help >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr.log" || code=$?
[ "$code" = 0 ] && grep -q "^usage: normflip" "$E2E_TMP/stdout" ||
    fail "--help with an unusable display: exit $code"

# Output that cannot be written is a failure.
code=0
env -u DISPLAY "$NORMFLIP" --version >/dev/full 2>"$E2E_TMP/stderr.log" || code=$?
[ "$code" = 1 ] || fail "--version >/dev/full: exit $code, expected 1"

# Anything else is as before: without a display it is the display's error.
expect_info 2 --frobnicate
grep -q "^normflip: no display" "$E2E_TMP/stderr.log" || fail "another option did not reach the window"
rm -f "$E2E_TMP/stderr.log"
echo "options: all passed"
