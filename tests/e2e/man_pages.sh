#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The manual pages as installed (plain or compressed): each renders without
# a warning, names the release of NEWS's newest entry in its footer, is
# dated by that entry (or by the newest entry of a Debian changelog, which
# dates a package's build, or by @SECONDS, the SOURCE_DATE_EPOCH that the
# build was given), shows cardi2c's examples one to a line, and names its
# peers under SEE ALSO. With a Czech folder, the Czech pages in it likewise,
# as man -L cs finds them.
#   man_pages.sh MAN1_FOLDER NEWS [CHANGELOG|@SECONDS|-] [CZECH_MAN1_FOLDER]
set -euo pipefail
FOLDER=$1
NEWS=$2
CHANGELOG=${3:-}
[ "$CHANGELOG" != - ] || CHANGELOG=
CZECH=${4:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

heading=$(grep -m 1 '^normflip [0-9]' "$NEWS")
version=$(sed -n 's/^normflip \([^ ]*\) .*/\1/p' <<<"$heading")
if [[ $CHANGELOG == @* ]]; then
    day=$(date -u -d "$CHANGELOG" +%F)
elif [ -n "$CHANGELOG" ]; then
    day=$(date -u -d "@$(dpkg-parsechangelog -l "$CHANGELOG" -STimestamp)" +%F)
else
    day=$(sed -n 's/.*(\([0-9-]*\))$/\1/p' <<<"$heading")
fi
[ -n "$version" ] && [ -n "$day" ] || fail "$NEWS: no heading 'normflip VERSION (YYYY-MM-DD)'"
# A page's title line, with the hyphens that newer scdoc writes as \- (the
# minus sign) as plain ones.
title() { grep '^\.TH' <<<"$1" | sed 's/\\-/-/g'; }
for page in normflip cardi2c; do
    file=
    for candidate in "$FOLDER/$page.1" "$FOLDER/$page.1.gz"; do
        [ -f "$candidate" ] && file=$candidate
    done
    [ -n "$file" ] || fail "no manual page $page.1 in $FOLDER"
    source=$(zcat -f "$file")
    warnings=$(groff -man -Tutf8 -ww -z <<<"$source" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    grep -qxF ".TH \"$page\" \"1\" \"$day\" \"normflip $version\"" <<<"$(title "$source")" ||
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

# The Czech page: UTF-8 (groff reads it through preconv, as man does), and
# what man -L cs shows.
if [ -n "$CZECH" ]; then
    file=
    for candidate in "$CZECH/normflip.1" "$CZECH/normflip.1.gz"; do
        [ -f "$candidate" ] && file=$candidate
    done
    [ -n "$file" ] || fail "no Czech manual page normflip.1 in $CZECH"
    source=$(zcat -f "$file")
    warnings=$(groff -k -man -Tutf8 -ww -z <<<"$source" 2>&1)
    [ -z "$warnings" ] || fail "cs/normflip.1: $warnings"
    grep -qxF ".TH \"normflip\" \"1\" \"$day\" \"normflip $version\"" <<<"$(title "$source")" ||
        fail "cs/normflip.1 is not of normflip $version, dated $day: $(grep '^\.TH' <<<"$source")"
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/cs/man1" "$tree/man1"
    cp "$file" "$tree/cs/man1/"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH=$tree man -L cs normflip 2>/dev/null)
    for heading in "JMÉNO" "POUŽITÍ" "POPIS" "NÁVRATOVÝ KÓD" "VIZ TÉŽ"; do
        grep -qx "$heading" <<<"$text" || fail "man -L cs normflip has no $heading: $(head -n 5 <<<"$text")"
    done
    grep -q "Přepnout na SECAM" <<<"$text" || fail "man -L cs normflip does not name the button as heard"
    grep -qF 'cardi2c(1)' <<<"$(sed -n '/^VIZ TÉŽ$/,$p' <<<"$text")" || fail "cs/normflip.1: VIZ TÉŽ lacks cardi2c(1)"

    # The tool's Czech page, where man -L cs looks for it: beside
    # normflip's in the same folder.
    file=
    for candidate in "$CZECH/cardi2c.1" "$CZECH/cardi2c.1.gz"; do
        [ -f "$candidate" ] && file=$candidate
    done
    [ -n "$file" ] || fail "no Czech manual page cardi2c.1 in $CZECH"
    source=$(zcat -f "$file")
    warnings=$(groff -k -man -Tutf8 -ww -z <<<"$source" 2>&1)
    [ -z "$warnings" ] || fail "cs/cardi2c.1: $warnings"
    grep -qxF ".TH \"cardi2c\" \"1\" \"$day\" \"normflip $version\"" <<<"$source" ||
        fail "cs/cardi2c.1 is not of normflip $version, dated $day: $(grep '^\.TH' <<<"$source")"
    # An installed tree (PREFIX/share/man/cs/man1) is searched as it is;
    # the build's folder of pages is laid out as one first.
    manpath=$tree
    if [ "$(basename "$CZECH")" = man1 ] && [ "$(basename "$(dirname "$CZECH")")" = cs ]; then
        manpath=$(dirname "$(dirname "$CZECH")")
    else
        cp "$file" "$tree/cs/man1/"
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH=$manpath man -L cs cardi2c 2>/dev/null)
    for heading in "JMÉNO" "POUŽITÍ" "POPIS" "PŘÍKAZY" "NÁVRATOVÝ KÓD" "OPRÁVNĚNÍ" "PŘÍKLADY" "VIZ TÉŽ"; do
        grep -qx "$heading" <<<"$text" || fail "man -L cs cardi2c has no $heading: $(head -n 5 <<<"$text")"
    done
    examples=$(sed -n '/^PŘÍKLADY$/,/^[A-Z]/p' <<<"$text" | grep -E '^ +cardi2c ' || true)
    [ "$(wc -l <<<"$examples")" -ge 5 ] || fail "cs/cardi2c.1: too few examples: $examples"
    grep -q 'groupadd --force --system i2c' <<<"$(sed -n '/^OPRÁVNĚNÍ$/,/^[A-Z]/p' <<<"$text")" ||
        fail "cs/cardi2c.1: no group commands under OPRÁVNĚNÍ"
    for peer in 'i2cdetect(8)' 'v4l2-ctl(1)' 'normflip(1)'; do
        grep -qF "$peer" <<<"$(sed -n '/^VIZ TÉŽ$/,$p' <<<"$text")" || fail "cs/cardi2c.1: VIZ TÉŽ lacks $peer"
    done
fi
echo "man pages: ${CZECH:+English and Czech }render, of normflip $version, dated $day"
