#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# What the bus library exports: exactly the entries that its installed
# headers declare, I2CACCESS and TORVA_GETSHAREDPTR without a symbol version
# (as older libraries have them), every other one of version CARDI2C_0, under
# the SONAME libcardi2c.so.0.
#   exports.sh LIBRARY HEADER...
set -euo pipefail
LIBRARY=$1
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected=$(for header in "$@"; do
    sed -n 's/^CARDI2C_EXPORT [^(]*[^A-Za-z0-9_]\([A-Za-z0-9_]*\)(.*/\1/p' "$header"
done | while read -r name; do
    case $name in
    I2CACCESS | TORVA_GETSHAREDPTR) echo "$name" ;;
    *) echo "$name@@CARDI2C_0" ;;
    esac
done | sort)
[ "$(wc -l <<<"$expected")" -ge 5 ] || fail "the headers declare too few entries: $expected"

# Defined dynamic symbols, less the version node itself.
exported=$(nm -D --defined-only "$LIBRARY" | awk '$2 != "A" {print $3}' | sort)
nodes=$(nm -D --defined-only "$LIBRARY" | awk '$2 == "A" {print $3}')

[ "$exported" = "$expected" ] || fail "the library does not export what its headers declare:
$(comm -23 <(echo "$expected") <(echo "$exported") | sed 's/^/  missing: /')
$(comm -13 <(echo "$expected") <(echo "$exported") | sed 's/^/  not declared: /')"
[ "$nodes" = CARDI2C_0 ] || fail "version nodes: $nodes"
soname=$(readelf -d "$LIBRARY" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libcardi2c.so.0 ] || fail "SONAME $soname"
echo "exports: $(wc -l <<<"$exported") entries, as the headers declare"
