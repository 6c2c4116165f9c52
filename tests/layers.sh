#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Checks every source file's includes against the table in layers.txt: a
# file includes its own folder and the folders its line allows, and Qt or
# POSIX headers only where the line says "system". Prints each breach.
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
TABLE="$ROOT/layers.txt"
cd "$ROOT"

declare -A SYSTEM ALLOWED
while read -r place system allowed; do
    [ -z "$place" ] || [[ $place == \#* ]] && continue
    SYSTEM[$place]=$system
    ALLOWED[$place]=$allowed
done <"$TABLE"

# The most specific table entry for a path: the path itself, else its
# nearest folder that the table names.
entry_of() {
    local path=$1
    while [ -n "$path" ]; do
        [ -n "${SYSTEM[$path]+set}" ] && { echo "$path"; return 0; }
        [[ $path == */* ]] || break
        path=${path%/*}
    done
    return 1
}

# Headers of the C and C++ standard libraries: names without a dot (C++)
# and the C headers that a C file of ours may use.
standard_header() {
    { [[ $1 != *.* ]] && [[ $1 != Q* ]]; } || [[ $1 =~ ^(stddef|stdint|stdlib|stdio|string)\.h$ ]]
}

# Our sources: what git tracks, or in an unpacked tarball (which may lie
# inside another git work tree) every source file outside the build folders
# (build*, and obj-* and debian/ of a Debian package build).
sources() {
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git ls-files --cached --others --exclude-standard '*.h' '*.cpp' '*.c'
    else
        find . \( -path './build*' -o -path './obj-*' -o -path ./debian -o -path './.git' \) -prune -o \
            \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -type f -print | sed 's|^\./||'
    fi | grep -v '^build'
}

breaches=0
breach() {
    echo "$1: $2" >&2
    breaches=$((breaches + 1))
}

while IFS= read -r file; do
    place=$(entry_of "$file") || { breach "$file" "no line in layers.txt covers it"; continue; }
    allowed=" ${ALLOWED[$place]} "
    while IFS= read -r line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            header=${BASH_REMATCH[1]}
            [ "$allowed" = " * " ] && continue
            case $header in
            cardi2c.h | cardi2c_admin.h) target=cardi2c/include ;;
            */*) target=$(entry_of "$header") || { breach "$file" "includes $header, which no line covers"; continue; } ;;
            *) breach "$file" "includes \"$header\" without its folder"; continue ;;
            esac
            own=$(entry_of "$file")
            [ "$target" = "${own%/*.*}" ] || [ "$target" = "$own" ] && continue
            [[ $allowed == *" $target "* ]] || breach "$file" "includes $header: $place may not use $target"
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            header=${BASH_REMATCH[1]}
            [ "${SYSTEM[$place]}" = system ] && continue
            standard_header "$header" || breach "$file" "includes <$header>, a system header, outside the system layer"
        fi
    done <"$file"
done < <(sources)

if [ "$breaches" -gt 0 ]; then
    echo "layers: $breaches includes break layers.txt" >&2
    exit 1
fi
echo "layers: every include follows layers.txt"
