#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Makes the release tarball OUT/normflip-VERSION.tar.xz from a tag, with the
# same bytes wherever and whenever it is made: the files that git holds
# (without debian/, see .gitattributes), under normflip-VERSION/, names
# sorted, every time stamp the commit's, owner and group 0 by number, modes
# 0644 and 0755, compressed by xz on one thread.
#
# VERSION is the one of project() in CMakeLists.txt; the newest entry of
# NEWS must be of it, and the tag must be named vVERSION. Without a tag the
# tarball is made of the work tree as git sees it (tracked files and new
# ones that are not ignored), with the time of HEAD's commit: what the
# packaging test builds from.
#   release.sh OUT [TAG]
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(realpath -m "$1")
TAG=${2:-}

fail() {
    echo "release: $*" >&2
    exit 1
}

cd "$SOURCE"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$SOURCE is not a git work tree"
TMP=$(mktemp -d /tmp/normflip-release.XXXXXX)
trap 'rm -rf "$TMP"' EXIT

if [ -n "$TAG" ]; then
    tree=$(git rev-parse --verify --quiet "refs/tags/$TAG^{commit}") || fail "there is no tag $TAG"
    epoch=$(git log -1 --format=%ct "$tree")
else
    # A tree object of the work tree, made with an index of its own, so
    # that neither the user's index nor any ref changes.
    export GIT_INDEX_FILE="$TMP/index"
    git read-tree HEAD
    git add --all
    tree=$(git write-tree)
    unset GIT_INDEX_FILE
    epoch=$(git log -1 --format=%ct HEAD)
fi

version=$(git show "$tree:CMakeLists.txt" | sed -n 's/^project(normflip VERSION \([0-9][0-9.]*\) .*/\1/p')
[ -n "$version" ] || fail "CMakeLists.txt has no project(normflip VERSION ...) line"
news=$(git show "$tree:NEWS" | sed -n 's/^normflip \([^ ]*\) (.*/\1/p' | head -n 1)
[ "$news" = "$version" ] ||
    fail "NEWS's newest entry is of ${news:-no version}, CMakeLists.txt says $version: write the entry first"
[ -z "$TAG" ] || [ "$TAG" = "v$version" ] || fail "the tag $TAG is not v$version, the version it holds"

name=normflip-$version
umask 022
mkdir "$TMP/tree"
git archive --format=tar --prefix="$name/" "$tree" | tar --extract --directory="$TMP/tree"
mkdir -p "$OUT"
tar --create --directory="$TMP/tree" --sort=name --format=posix \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX \
    "$name" | xz --threads=1 -6 --check=crc64 >"$TMP/$name.tar.xz"
mv "$TMP/$name.tar.xz" "$OUT/$name.tar.xz"
echo "$OUT/$name.tar.xz"
