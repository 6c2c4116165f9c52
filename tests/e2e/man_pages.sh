#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The manual pages as installed (plain or compressed): each renders without
# a warning, names the release of NEWS's newest entry in its footer, is
# dated by that entry (or by the newest entry of a Debian changelog, which
# dates a package's build), shows cardi2c's examples one to a line, and
# names its peers under SEE ALSO.
#   man_pages.sh MAN1_FOLDER NEWS [CHANGELOG]
set -euo pipefail
FOLDER=$1
NEWS=$2
CHANGELOG=${3:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

heading=$(grep -m 1 '^normflip [0-9]' "$NEWS")
version=$(sed -n 's/^normflip \([^ ]*\) .*/\1/p' <<<"$heading")
if [ -n "$CHANGELOG" ]; then
    day=$(date -u -d "@$(dpkg-parsechangelog -l "$CHANGELOG" -STimestamp)" +%F)
else
    day=$(sed -n 's/.*(\([0-9-]*\))$/\1/p' <<<"$heading")
fi
[ -n "$version" ] && [ -n "$day" ] || fail "$NEWS: no heading 'normflip VERSION (YYYY-MM-DD)'"
for page in normflip cardi2c; do
    file=
    for candidate in "$FOLDER/$page.1" "$FOLDER/$page.1.gz"; do
        [ -f "$candidate" ] && file=$candidate
    done
    [ -n "$file" ] || fail "no manual page $page.1 in $FOLDER"
    source=$(zcat -f "$file")
    warnings=$(groff -man -Tutf8 -ww -z <<<"$source" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    grep -qxF ".TH \"$page\" \"1\" \"$day\" \"normflip $version\"" <<<"$source" ||
        fail "$page.1 is not of normflip $version, dated $day: $(grep '^\.TH' <<<"$source")"
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
    grep -q "^NAME" <<<"$text" || fail "$page.1 does not render"
    section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$text"; }
    case $page in
    cardi2c)
        examples=$(section EXAMPLES | grep -E '^ +(CARDI2C_BUS=[^ ]+ )?cardi2c ' || true)
        [ "$(wc -l <<<"$examples")" -ge 5 ] || fail "cardi2c.1: too few examples: $examples"
        ! grep -E 'cardi2c .* cardi2c ' <<<"$examples" || fail "cardi2c.1: examples run together"
        for peer in 'i2cdetect(8)' 'i2cget(8)' 'i2cset(8)' 'v4l2-ctl(1)' 'normflip(1)'; do
            grep -qF "$peer" <<<"$(section 'SEE ALSO')" || fail "cardi2c.1: SEE ALSO lacks $peer"
        done
        grep -q 'groupadd --force --system i2c' <<<"$(section PERMISSIONS)" ||
            fail "cardi2c.1: no group commands under PERMISSIONS"
        ;;
    normflip)
        grep -qF 'cardi2c(1)' <<<"$(section 'SEE ALSO')" || fail "normflip.1: SEE ALSO lacks cardi2c(1)"
        ;;
    esac
done
echo "man pages: both render, of normflip $version, dated $day"
