#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The committed PNG icons are what make_icons.sh renders from the SVG now,
# byte for byte: a changed SVG without new PNG files fails here. (A newer
# rsvg-convert may render other bytes: then run make_icons.sh and commit.)
#   icons.sh ICON_FOLDER SCRATCH_FOLDER     (77: rsvg-convert is missing)
set -euo pipefail
ICONS=$1 SCRATCH=$2
rm -rf "$SCRATCH"
"$ICONS/make_icons.sh" "$SCRATCH"
made=$(cd "$SCRATCH" && ls)
[ "$made" = "$(cd "$ICONS" && ls ./*.png | sed 's|^\./||')" ] || {
    echo "FAIL: make_icons.sh makes $(echo $made), the folder holds $(cd "$ICONS" && echo *.png)" >&2
    exit 1
}
for png in $made; do
    cmp -s "$ICONS/$png" "$SCRATCH/$png" || {
        echo "FAIL: $png is not what the SVG renders to now: run $ICONS/make_icons.sh and commit" >&2
        exit 1
    }
done
echo "icons: $(echo $made) as the SVG renders them"
