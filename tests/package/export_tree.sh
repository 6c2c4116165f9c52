#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Copies the source tree as a packager gets it into a new folder: the files
# that git knows (tracked, or new and not ignored), none of the build
# folders.
#   export_tree.sh DESTINATION
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
DESTINATION=$1
mkdir -p "$DESTINATION"
cd "$SOURCE"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z --cached --others --exclude-standard
else
    find . -path './build*' -prune -o -path './.git' -prune -o -type f -print0
fi | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file" # not one deleted since
done | tar --create --null --files-from=- | tar --extract --directory="$DESTINATION"
