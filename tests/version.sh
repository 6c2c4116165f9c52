#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Every place that names the release names the same one: the version that
# CMake's project() gives (the one source, which the build hands to the
# others), NEWS's newest entry, the upstream part of the Debian changelog's
# newest entry, the programs' --version, the library's file name and
# the pkg-config file and the AppStream file's newest release. Each place is given as NAME=PATH; those not given
# are not looked at.
#   version.sh version=VERSION news=NEWS [changelog=FILE] [cardi2c=PROGRAM]
#              [cardi2c-watch=PROGRAM] [normflip=PROGRAM] [library=libcardi2c.so.0] [pc=cardi2c.pc]
#              [metainfo=FILE]
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected=
found=()
agrees() { # PLACE VERSION
    found+=("$1")
    [ "$2" = "$expected" ] || fail "$1 says ${2:-nothing}, the project's version is $expected"
}
for argument in "$@"; do
    place=${argument%%=*} path=${argument#*=}
    case $place in
    version) expected=$path ;;
    news) agrees NEWS "$(sed -n 's/^normflip \([^ ]*\) (.*/\1/p' "$path" | head -n 1)" ;;
    changelog)
        release=$(dpkg-parsechangelog -l "$path" -SVersion)
        release=${release#*:}
        agrees "the Debian changelog" "${release%-*}"
        ;;
    cardi2c | cardi2c-watch)
        agrees "$place --version" "$("$path" --version | sed -n "s/^$place \([^ ]*\).*/\1/p")"
        ;;
    normflip) agrees "normflip --version" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$path" --version | sed -n 's/^normflip //p')" ;;
    library)
        real=$(basename "$(readlink -f "$path")")
        agrees "the library file $real" "${real#libcardi2c.so.}"
        ;;
    metainfo) agrees "the AppStream file" "$(grep -m 1 -o '<release version="[^"]*"' "$path" | cut -d '"' -f 2)" ;;
    pc) agrees "$(basename "$path")" "$(sed -n 's/^Version: //p' "$path")" ;;
    *) fail "unknown place $place" ;;
    esac
    [ -n "$expected" ] || fail "version= comes first"
done
printf 'version %s in: %s\n' "$expected" "$(printf '%s, ' "${found[@]}" | sed 's/, $//')"
