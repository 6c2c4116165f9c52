#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# cardi2c's manual pages in step with the tool: every command that
# cardi2c help lists has its entry under COMMANDS of the English page, and
# nothing else does (help itself is the -h under OPTIONS); every entry and
# every section of the English page has its counterpart in the Czech page,
# so that a command or a section added to the English page shows here as
# missing from the Czech one until it is written there too.
#   man_commands.sh CARDI2C ENGLISH_SCD CZECH_SCD
set -euo pipefail
CARDI2C=$1
ENGLISH=$2
CZECH=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The entries of a section: its lines that start with a word in bold.
entries() { # SCD HEADING
    sed -n "/^# $2\$/,/^# /p" "$1" | sed -n 's/^\*\([^*]*\)\*.*/\1/p' | sort
}
headings() { grep -c '^# ' "$1"; }
words() { tr '\n' ' ' <<<"$1" | sed 's/ $//'; }

helped=$(CARDI2C_SHM=none "$CARDI2C" help |
    sed -n '/^usage:/,/^Options:/s/^  \([a-z][a-z]*\) .*/\1/p' | grep -vx help | sort)
[ -n "$helped" ] || fail "no commands in cardi2c help"
english=$(entries "$ENGLISH" COMMANDS)
czech=$(entries "$CZECH" PŘÍKAZY)
[ -n "$english" ] || fail "$ENGLISH: no entries under COMMANDS"

missing=$(comm -23 <(echo "$helped") <(echo "$english"))
[ -z "$missing" ] || fail "$ENGLISH has no entry under COMMANDS for: $(words "$missing")"
extra=$(comm -13 <(echo "$helped") <(echo "$english"))
[ -z "$extra" ] || fail "$ENGLISH has entries under COMMANDS that cardi2c help lacks: $(words "$extra")"
missing=$(comm -23 <(echo "$english") <(echo "$czech"))
[ -z "$missing" ] || fail "$CZECH has no section under PŘÍKAZY for: $(words "$missing")"
extra=$(comm -13 <(echo "$english") <(echo "$czech"))
[ -z "$extra" ] || fail "$CZECH has sections under PŘÍKAZY that $ENGLISH lacks: $(words "$extra")"
# The options and the backends alike, and one heading for each.
for pair in "OPTIONS VOLBY" "BACKENDS SBĚRNICE" "ENVIRONMENT PROSTŘEDÍ"; do
    read -r from to <<<"$pair"
    [ "$(entries "$ENGLISH" "$from")" = "$(entries "$CZECH" "$to")" ] ||
        fail "$CZECH: $to has not the entries of $from: $(words "$(entries "$ENGLISH" "$from")")"
done
[ "$(headings "$ENGLISH")" = "$(headings "$CZECH")" ] ||
    fail "$CZECH has $(headings "$CZECH") sections, $ENGLISH $(headings "$ENGLISH")"
echo "man commands: $(wc -l <<<"$english") commands, in both pages"
