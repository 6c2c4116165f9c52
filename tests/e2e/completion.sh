#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# cardi2c's bash completion, under bash-completion itself: the commands that
# cardi2c help lists, the options, the buses of cardi2c buses after -b, use
# and scan, the inputs of cardi2c input, and the words of standard and startup.
#   completion.sh COMPLETION CARDI2C
COMPLETION=$1
CARDI2C=$2
. "$(dirname "$0")/lib.sh"

BASH_COMPLETION=/usr/share/bash-completion/bash_completion
if [ ! -r "$BASH_COMPLETION" ]; then
    echo "completion: bash-completion is not installed; skipped"
    exit 77
fi
# The cardi2c under test, on the simulated card.
mkdir -p "$E2E_TMP/bin"
ln -sf "$CARDI2C" "$E2E_TMP/bin/cardi2c"
export PATH="$E2E_TMP/bin:$PATH"

# What the completion offers for a command line whose last word is being typed.
offered() { # WORDS...
    bash --norc --noprofile -c '
        . "$1"
        . "$2"
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _cardi2c cardi2c "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$BASH_COMPLETION" "$COMPLETION" "$@"
}

expect_offered() { # EXPECTED WORDS...
    local expected=$1 got
    shift
    got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "for '$*' the completion offers '$got', expected '$expected'"
}

# Every command of the help, and nothing else.
commands=$("$CARDI2C" help | sed -n '/^usage:/,/^Options:/s/^  \([a-z][a-z]*\) .*/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$commands" ] || fail "no commands in cardi2c help"
expect_offered "$commands" cardi2c ""
expect_offered "$commands" cardi2c -y ""
expect_offered "standard startup" cardi2c st
expect_offered "standard startup" cardi2c -b sim st
expect_offered "auto pal secam" cardi2c standard ""
expect_offered "auto pal secam" cardi2c -b sim standard ""
expect_offered "off secam" cardi2c startup ""
expect_offered "secam" cardi2c startup s
expect_offered "--bus" cardi2c --b
expect_offered "sim" cardi2c -b si
expect_offered "sim" cardi2c use si
expect_offered "" cardi2c get ""
# The inputs of the bus given: the simulated card has none.
expect_offered "" cardi2c -b sim input ""
expect_offered "input" cardi2c inp
echo "completion: all passed"
