#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The tests of debian/tests as Debian's CI runs them: autopkgtest on the
# source package and the packages built from it, in a clean root (a fresh
# copy of the minbase root that root.sh keeps in CACHE, driven with
# autopkgtest-virt-chroot, with apt's lists and downloads of CACHE bound
# in, so that later runs need the mirror only for what is new). Every test
# must pass; the report is in CACHE/autopkgtest/. Without root, autopkgtest
# or the minbase root, it says that it skipped and why.
#   autopkgtest.sh CACHE DSC DEB...
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "autopkgtest: SKIPPED, $*"
    exit 0
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "${1:-}" = --inside ]; then
    # In a mount namespace of its own: the mounts end with it.
    CACHE=$2 ROOT=$3
    shift 3
    . "$HERE/mounts.sh"
    mount_system_folders "$ROOT"
    mount --bind "$CACHE/archives" "$ROOT/var/cache/apt/archives"
    mount --bind "$CACHE/lists" "$ROOT/var/lib/apt/lists"
    cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
    exec autopkgtest --output-dir="$CACHE/autopkgtest" --summary-file="$CACHE/autopkgtest-summary.txt" \
        "$@" -- chroot "$ROOT"
fi

CACHE=$(realpath -m "$1")
DSC=$(realpath "$2")
shift 2
DEBS=()
for deb in "$@"; do
    DEBS+=("$(realpath "$deb")")
done
[ "$(id -u)" -eq 0 ] || skip "a clean root needs root; run as root to run the autopkgtests"
for tool in autopkgtest unshare chroot; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
tarball="$CACHE/minbase-$release.tar"
[ -f "$tarball" ] || skip "there is no minbase root $tarball (root.sh makes it)"

ROOT=$(mktemp -d "$CACHE/autopkgtest-root.XXXXXX")
trap 'rm -rf "$ROOT"' EXIT
tar --extract --file="$tarball" --directory="$ROOT"
mkdir -p "$CACHE/archives/partial" "$CACHE/lists/partial"
rm -rf "$CACHE/autopkgtest" "$CACHE/autopkgtest-summary.txt"
status=0
unshare --mount --propagation private --fork "$0" --inside "$CACHE" "$ROOT" "$DSC" "${DEBS[@]}" \
    >"$CACHE/autopkgtest.log" 2>&1 || status=$?
summary=$(cat "$CACHE/autopkgtest-summary.txt" 2>/dev/null || true)
[ $status = 0 ] || fail "autopkgtest ended with $status:
${summary:-$(tail -n 30 "$CACHE/autopkgtest.log")}
(the whole log is $CACHE/autopkgtest.log)"
passed=$(grep -c ' PASS$' <<<"$summary" || true)
[ "$passed" -gt 0 ] && [ "$passed" = "$(wc -l <<<"$summary")" ] || fail "not every autopkgtest passed:
$summary"
echo "autopkgtest: $(awk '{print $1}' <<<"$summary" | paste -sd ' ') passed in a clean root"
