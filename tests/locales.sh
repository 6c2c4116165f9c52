#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Compiles the locales that the locale tests ask for into FOLDER, from the
# system's locale sources (Debian: locales), for LOCPATH: no root, no
# locale-gen, and the same locales on every machine and build root.
#   locales.sh FOLDER NAME.UTF-8...
set -euo pipefail
FOLDER=$1
shift
rm -rf "$FOLDER"
mkdir -p "$FOLDER"
pids=()
for name in "$@"; do
    localedef --no-archive -i "${name%.*}" -f "${name#*.}" "$FOLDER/$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done
echo "locales: $* in $FOLDER"
