#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The packages as a 32-bit build daemon makes them: the source package of
# packages.sh built in a clean i386 root (mmdebstrap --variant=buildd of the
# host's release, with the build dependencies of debian/control and nothing
# more), as a user who is not root, with the build-time tests; then, on the
# packages, lintian as strict as packages.sh's, and the imports of every
# program and library: on i386 each file call must be the large-file one
# (fstat64, not fstat), or a stat of a file with a 64-bit inode number
# fails with EOVERFLOW.
#
# The build's tests are held to the plain build's list (build_tests.sh):
# each runs and passes there, but those that skip for a user who is not
# root, or that x86-64 alone has.
#
# The root is made once for each set of build dependencies and kept in
# CACHE as a tarball. Without root, mmdebstrap or unshare, or without the
# mirror, the test says that it skipped and why.
#   i386.sh CACHE DSC OUT PLAIN_BUILD      (the packages end up in OUT)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
JOBS=${JOBS:-$(nproc)}

skip() {
    echo "i386: SKIPPED, $*"
    exit 0
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "${1:-}" = --inside ]; then
    # In a mount namespace of its own: the mounts end with it.
    ROOT=$2 DSC=$3
    . "$HERE/mounts.sh"
    mount_system_folders "$ROOT"
    chroot "$ROOT" useradd --create-home --uid 4243 --user-group --shell /bin/sh builder
    install -d -o 4243 -g 4243 "$ROOT/build"
    cp "$(dirname "$DSC")"/normflip_*.orig.tar.xz "$(dirname "$DSC")"/normflip_*.debian.tar.xz "$DSC" "$ROOT/build/"
    chown 4243:4243 "$ROOT"/build/*
    # setarch: uname says i686, as on a 32-bit machine.
    exec setarch i686 chroot --userspec=4243:4243 "$ROOT" env -i PATH=/usr/bin:/bin HOME=/home/builder \
        LC_ALL=C.UTF-8 sh -ec "cd /build && dpkg-source --no-check -x $(basename "$DSC") source >/dev/null &&
            cd source && dpkg-checkbuilddeps && dpkg-buildpackage -us -uc -b -j$JOBS"
fi

CACHE=$(realpath -m "$1")
DSC=$(realpath "$2")
OUT=$(realpath -m "$3")
PLAIN=$(realpath "$4")
[ "$(id -u)" -eq 0 ] || skip "a clean root needs root (chroot and mounts); run as root to build for i386"
for tool in mmdebstrap unshare chroot setarch; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || skip "the host names no Debian release (VERSION_CODENAME)"

# The build dependencies, as apt takes them: names, without versions or
# profiles (the root is of the release whose versions debian/control asks).
depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$SOURCE/debian/control" | sed '1s/^Build-Depends://; /^[A-Z]/d' |
    tr ',' '\n' | sed 's/[(<].*//; s/[[:space:]]//g' | grep -v '^$' | sort | paste -sd, -)
key=$(sha256sum <<<"$depends" | cut -c 1-12)
tarball="$CACHE/i386-buildd-$release-$key.tar"
mkdir -p "$CACHE"
if [ ! -f "$tarball" ]; then
    echo "i386: making a buildd root of $release with the build dependencies (once for them; kept in $CACHE)"
    rm -f "$CACHE"/i386-buildd-*.tar
    if ! mmdebstrap --variant=buildd --architectures=i386 --mode=root --format=tar --include="$depends" \
        "$release" "$tarball.part" </dev/null >"$CACHE/mmdebstrap-i386.log" 2>&1; then
        rm -f "$tarball.part"
        skip "mmdebstrap could not make the i386 root (no way to the package mirror?): $(grep -E '^E:' "$CACHE/mmdebstrap-i386.log" | head -n 3 | tr '\n' ' ')"
    fi
    mv "$tarball.part" "$tarball"
fi

ROOT=$(mktemp -d "$CACHE/i386.XXXXXX")
trap 'rm -rf "$ROOT"' EXIT
tar --extract --file="$tarball" --directory="$ROOT"
log="$CACHE/build-i386.log"
unshare --mount --propagation private --fork "$0" --inside "$ROOT" "$DSC" >"$log" 2>&1 ||
    fail "the i386 build failed (the whole log is $log): $(tail -n 30 "$log")"
grep -qE '^100% tests passed, 0 tests failed out of [0-9]+' "$log" ||
    fail "the i386 build ran no tests, or not all passed: $(grep -E 'tests (passed|failed)' "$log")"
counted=$("$HERE/build_tests.sh" "$log" "$PLAIN" i386)
rm -rf "$OUT"
mkdir -p "$OUT"
cp "$ROOT"/build/*.deb "$ROOT"/build/*.changes "$ROOT"/build/*.buildinfo "$OUT/"
echo "i386: built as a user in a clean i386 root; of the build's tests, $counted"

# lintian, as packages.sh runs it.
status=0
lintian -EviIL +pedantic --fail-on error,warning,info,pedantic,experimental "$OUT"/*_i386.changes \
    >"$OUT/lintian.txt" 2>&1 || status=$?
tags=$(grep -E '^[EWIPX]: ' "$OUT/lintian.txt" || true)
[ $status = 0 ] && [ -z "$tags" ] || fail "lintian on i386:
$(cat "$OUT/lintian.txt")"
echo "i386: lintian -EviIL +pedantic on every package: no tags beyond the overridden ones"

# Every file call that has a large-file form is imported in that form.
short_forms='open|openat|creat|fopen|freopen|tmpfile|stat|fstat|lstat|fstatat|statfs|fstatfs|statvfs|fstatvfs|lseek|truncate|ftruncate|pread|pwrite|preadv|pwritev|mmap|readdir|readdir_r|scandir|alphasort|glob|globfree|ftw|nftw|fseeko|ftello|fgetpos|fsetpos|getrlimit|setrlimit|posix_fallocate|posix_fadvise|lockf|mkstemp|mkostemp|sendfile|__xstat|__fxstat|__lxstat|__fxstatat|fcntl'
files=0
for deb in "$OUT"/*.deb; do
    case $deb in *-dbgsym_*) continue ;; esac
    dpkg-deb -x "$deb" "$ROOT/unpacked"
done
while IFS= read -r -d '' elf; do
    file -b "$elf" | grep -q '^ELF 32-bit' || continue
    files=$((files + 1))
    imports=$(readelf -W --dyn-syms "$elf" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')
    short=$(grep -xE "$short_forms" <<<"$imports" | tr '\n' ' ' || true)
    [ -z "$short" ] || fail "${elf#"$ROOT/unpacked"} imports file calls without large-file support: $short"
done < <(find "$ROOT/unpacked" -type f \( -path '*/bin/*' -o -name '*.so*' \) -print0)
[ $files -ge 3 ] || fail "only $files 32-bit programs and libraries in the packages"
echo "i386: the $files programs and libraries import the large-file calls alone"
