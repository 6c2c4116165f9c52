#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The tests that a package build ran, as its log shows CTest's lines, held
# to the plain build's list of the same tests (those outside the label
# system, which debian/rules leaves out): each of them ran there and passed.
# Only the tests of build_tests.txt may skip, or be missing, and only on the
# architectures that it names, each for the reason that it gives. A test
# that a build root cannot run (a program or a locale that it lacks), or
# that the build no longer registers, fails here.
#   build_tests.sh LOG PLAIN_BUILD ARCH
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
LOG=$1 PLAIN=$2 ARCH=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# NAME STATUS for each test that the build ran.
ran=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .]*(\*\*\*)?([A-Za-z]+).*/\1 \3/p' "$LOG")
[ -n "$ran" ] || fail "$LOG shows no test that ran"
wanted=$(ctest --test-dir "$PLAIN" -N -LE system | sed -nE 's/^ *Test +#[0-9]+: ([^ ]+)$/\1/p')
[ -n "$wanted" ] || fail "the plain build $PLAIN lists no tests"

# The exceptions that apply here: KIND NAME-PATTERN, for this architecture.
exceptions=$(awk -v arch="$ARCH" '!/^#/ && NF >= 4 && ($2 == "any" || $2 == arch) {print $1, $3}' \
    "$HERE/build_tests.txt")
excused() { # KIND NAME
    local kind pattern
    while read -r kind pattern; do
        # shellcheck disable=SC2053
        [ "$kind" = "$1" ] && [[ $2 == $pattern ]] && return 0
    done <<<"$exceptions"
    return 1
}

faults=()
skipped=0
declare -A status
while read -r name state; do
    status[$name]=$state
    case $state in
    Passed) ;;
    Skipped)
        if excused skipped "$name"; then
            skipped=$((skipped + 1))
        else
            faults+=("$name skipped")
        fi
        ;;
    *) faults+=("$name: $state") ;;
    esac
    grep -qxF "$name" <<<"$wanted" || excused extra "$name" || faults+=("$name ran, but the plain build has no such test")
done <<<"$ran"
missing=0
while read -r name; do
    [ -z "${status[$name]+set}" ] || continue
    if excused missing "$name"; then
        missing=$((missing + 1))
    else
        faults+=("$name did not run")
    fi
done <<<"$wanted"
[ ${#faults[@]} = 0 ] || fail "the tests of the package build ($ARCH) against the plain build's $(wc -l <<<"$wanted"):
$(printf '  %s\n' "${faults[@]}")
(the exceptions are in $HERE/build_tests.txt; the log is $LOG)"
echo "$(grep -c ' Passed$' <<<"$ran") tests passed, $skipped skipped as build_tests.txt allows; $missing of the plain build's $(wc -l <<<"$wanted") not on $ARCH as it allows"
