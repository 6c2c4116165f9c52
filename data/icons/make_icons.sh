#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Renders the icon, data/normflip.svg, into the PNG files beside this script,
# one for each size of the hicolor theme that CMakeLists.txt installs
# (NORMFLIP_ICON_SIZES): normflip-16.png and so on. Run it after a change of
# the SVG and commit what it makes; the icons_match_svg test holds the PNG
# files to the SVG. rsvg-convert (Debian: librsvg2-bin) renders them, the
# same bytes every time.
#   make_icons.sh [OUT_FOLDER]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE}
SIZES=(16 22 24 32 48 64 128 256)
command -v rsvg-convert >/dev/null || {
    echo "make_icons.sh: rsvg-convert is not installed (Debian: apt-get install librsvg2-bin)" >&2
    exit 77
}
mkdir -p "$OUT"
for size in "${SIZES[@]}"; do
    rsvg-convert --width="$size" --height="$size" --keep-aspect-ratio --format=png \
        --output="$OUT/normflip-$size.png" "$HERE/../normflip.svg"
done
