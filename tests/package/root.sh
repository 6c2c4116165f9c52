#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The packages as a user installs them, in a clean Debian root (minbase, of
# the host's release): apt-get install ./… brings what they depend on; the
# login entry applies the rules file; normflip opens on an X server of the
# test's, switches the standard, and names the library's package in its
# version error; apt-get purge leaves nothing of theirs, and takes back
# what it brought. The group commands of both READMEs then run twice there
# (the second time with the group made), and the tree builds from source with
# -DNORMFLIP_TESTS=OFF in that root with nothing but cmake, make, g++ and
# qt6-base-dev added. Last, with systemd added, the watcher's user units in
# the user's own systemd: the watcher runs only once the user has chosen a
# card, under the unit's restrictions, and stops when masked.
#
# mmdebstrap makes the root once; it is kept in CACHE with apt's package
# lists and downloads, so that later runs need the mirror only for what is
# new. Without root, mmdebstrap or unshare, or without the mirror, the test
# says that it skipped and why.
#   root.sh CACHE DEB...
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
JOBS=${JOBS:-$(nproc)}

skip() {
    echo "root: SKIPPED, $*"
    exit 0
}

if [ "${1:-}" != --inside ]; then
    CACHE=$(realpath -m "$1")
    shift
    [ "$(id -u)" -eq 0 ] || skip "a clean root needs root (chroot and mounts); run as root to test the install"
    for tool in mmdebstrap unshare chroot; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$release" ] || skip "the host names no Debian release (VERSION_CODENAME)"
    mkdir -p "$CACHE/archives/partial" "$CACHE/lists/partial"
    tarball="$CACHE/minbase-$release.tar"
    if [ ! -f "$tarball" ]; then
        echo "root: making a minbase root of $release (once; kept in $CACHE)"
        if ! mmdebstrap --variant=minbase --mode=root --format=tar "$release" "$tarball.part" \
            </dev/null >"$CACHE/mmdebstrap.log" 2>&1; then
            rm -f "$tarball.part"
            skip "mmdebstrap could not make the root (no way to the package mirror?): $(grep -E '^E:' "$CACHE/mmdebstrap.log" | head -n 3 | tr '\n' ' ')"
        fi
        mv "$tarball.part" "$tarball"
    fi
    ROOT=$(mktemp -d "$CACHE/root.XXXXXX")
    trap 'rm -rf "$ROOT"' EXIT
    tar --extract --file="$tarball" --directory="$ROOT"
    # Everything else in a mount namespace of its own: the mounts end with it.
    status=0
    unshare --mount --propagation private --fork "$0" --inside "$CACHE" "$ROOT" "$@" || status=$?
    exit $status
fi

# Inside the namespace.
shift
CACHE=$1 ROOT=$2
shift 2
DEBS=("$@")
. "$SOURCE/tests/e2e/lib.sh"

# The root's /dev holds a few nodes and a shared-memory folder of its own.
mount -t proc proc "$ROOT/proc"
mount -t tmpfs -o mode=0755 tmpfs "$ROOT/dev"
for node in null zero full random urandom tty; do
    touch "$ROOT/dev/$node"
    mount --bind "/dev/$node" "$ROOT/dev/$node"
done
mkdir "$ROOT/dev/shm" "$ROOT/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$ROOT/dev/shm"
ln -s /proc/self/fd "$ROOT/dev/fd"
mount --bind "$CACHE/archives" "$ROOT/var/cache/apt/archives"
mount --bind "$CACHE/lists" "$ROOT/var/lib/apt/lists"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true

in_root() { chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
apt_get() {
    in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Options::=--force-unsafe-io "$@" \
        >>"$E2E_TMP/apt.log" 2>&1 || fail "apt-get $*: $(tail -n 20 "$E2E_TMP/apt.log")"
}
if ! in_root apt-get -q update >"$E2E_TMP/update.log" 2>&1; then
    # The lists of an earlier run still do, if the downloads are there too.
    [ -n "$(ls "$CACHE/lists" | grep -v -e partial -e lock)" ] ||
        skip "apt-get update found no way to the package mirror: $(grep -E '^(E|W):' "$E2E_TMP/update.log" | head -n 2 | tr '\n' ' ')"
    echo "root: the mirror cannot be reached; going on with the package lists of an earlier run"
fi

# A user of the root's own, and what the root holds before.
in_root useradd --create-home --uid 4242 --user-group --shell /bin/sh tester
snapshot() { # what is installed, and every file and folder outside the volatile places
    in_root dpkg-query -W -f '${Package} ${db:Status-Abbrev}\n' | sort >"$E2E_TMP/$1.packages"
    (cd "$ROOT" && find . \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run -o -path ./home \
        -o -path ./root -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/apt \
        -o -path ./var/lib/dpkg -o -path ./etc/ld.so.cache \) -prune -o -print | sort) >"$E2E_TMP/$1.files"
}
snapshot before

# Installed as a user installs packages that are not in an archive.
mkdir "$ROOT/tmp/debs"
cp "${DEBS[@]}" "$ROOT/tmp/debs/"
names=()
for deb in "${DEBS[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
done
apt_get install $(printf './tmp/debs/%s ' "${DEBS[@]##*/}")
for name in "${names[@]}"; do
    [ "$(in_root dpkg-query -W -f '${db:Status-Abbrev}' "$name")" = "ii " ] || fail "$name is not installed"
    in_root dpkg-query -L "$name" >"$E2E_TMP/files-of-$name"
done
# (Outputs are read whole before grep looks: grep -q stops at its match, and
# under pipefail the writer's SIGPIPE would decide the check.)
known=$(in_root ldconfig -p)
grep -q 'libcardi2c.so.0 ' <<<"$known" || fail "ldconfig does not know libcardi2c.so.0"
echo "root: installed ${names[*]} with $(($(in_root dpkg-query -W | wc -l) - $(wc -l <"$E2E_TMP/before.packages"))) packages in all"

# As the user: the card, the login entry's command, the window.
as_user() {
    chroot --userspec=4242:4242 "$ROOT" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
        XDG_RUNTIME_DIR=/tmp/runtime-tester DISPLAY="${DISPLAY:-}" NORMFLIP_MESSAGE_LOG=/tmp/messages.log "$@"
}
install -d -o 4242 -g 4242 -m 0700 "$ROOT/tmp/runtime-tester"
install -d -o 4242 -g 4242 "$ROOT/home/tester/.config/normflip"
[ "$(as_user cardi2c get 1)" = 0x03 ] || fail "the installed cardi2c does not read the card"
printf '[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01\r\nReg1=01 01 F8 06\r\n' \
    >"$ROOT/home/tester/.config/normflip/busrules.ini"
chown 4242:4242 "$ROOT/home/tester/.config/normflip/busrules.ini"
exec_line=$(sed -n 's/^Exec=//p' "$ROOT/etc/xdg/autostart/cardi2c-apply.desktop")
[ "$(as_user sh -c "$exec_line")" = "applied 1 rule" ] || fail "the login entry's '$exec_line' did not apply the rule"
[ "$(as_user cardi2c get 1)" = 0x06 ] || fail "the rule did not reach the decoder"

# The waits of lib.sh give up a while after they start, not after the
# install.
E2E_GIVE_UP_AT=$((SECONDS + 100))
start_x
NORMFLIP_MESSAGE_LOG="$ROOT/tmp/messages.log"
as_user normflip 2>>"$E2E_TMP/stderr.log" &
PROGRAM_PID=$!
wait_window "NORMFLIP switcher"
window=$WINDOW
keys_to "$window" p
decoder_on_pal() { [ "$(as_user cardi2c get 1)" = 0x03 ]; }
eventually decoder_on_pal || fail "P in the installed normflip did not switch the decoder to PAL"
keys_to "$window" Escape
expect_exit 0

as_user cardi2c version 1 >/dev/null
as_user normflip 2>>"$E2E_TMP/stderr.log" &
PROGRAM_PID=$!
wait_window "Version error"
box=$WINDOW
grep -q '^text: .* z apt:libcardi2c0\.$' "$NORMFLIP_MESSAGE_LOG" ||
    fail "the version error does not name apt:libcardi2c0: $(cat "$NORMFLIP_MESSAGE_LOG")"
keys_to "$box" Return
expect_exit 1
stop_process "$XVFB_PID"
XVFB_PID=
echo "root: the user's cardi2c, login entry and normflip work"

# Purged, with what was brought for them: nothing of theirs is left.
apt_get purge --autoremove "${names[@]}"
snapshot after
for name in "${names[@]}"; do
    state=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = "un " ] || fail "$name is left in state '$state'"
done
diff "$E2E_TMP/before.packages" "$E2E_TMP/after.packages" >&2 ||
    fail "the packages of the root are not those before the install"
for name in "${names[@]}"; do
    while read -r path; do
        [ "$path" != /. ] || continue
        [ ! -e "$ROOT$path" ] || [ -d "$ROOT$path" ] || fail "$path of $name is left"
        [ ! -d "$ROOT$path" ] || grep -qxF ".$path" "$E2E_TMP/before.files" || fail "the folder $path of $name is left"
    done <"$E2E_TMP/files-of-$name"
done
known=$(in_root ldconfig -p)
! grep -q libcardi2c <<<"$known" || fail "ldconfig still knows libcardi2c"
# Nothing anywhere names or mentions them (the user's home, apt's and dpkg's
# records and logs aside).
mentions=$(cd "$ROOT" && grep -rlaE 'cardi2c|normflip' --exclude-dir=proc --exclude-dir=dev --exclude-dir=tmp \
    --exclude-dir=home --exclude-dir=log --exclude-dir=apt --exclude-dir=dpkg . 2>/dev/null || true)
named=$(cd "$ROOT" && find . \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./home \) -prune -o \
    \( -name '*cardi2c*' -o -name '*normflip*' \) -print | grep -v -e '^\./var/lib/dpkg/' -e '^\./var/log/' || true)
[ -z "$mentions$named" ] || fail "left after the purge: $mentions $named"
# What the purge of the packages that came with them leaves (such as
# systemd's machine-id) is theirs: said, not failed.
left=$(comm -13 "$E2E_TMP/before.files" "$E2E_TMP/after.files" | tr '\n' ' ')
[ -z "$left" ] || echo "root: left by the packages that came with ours: $left"
gone=$(comm -23 "$E2E_TMP/before.files" "$E2E_TMP/after.files" | tr '\n' ' ')
[ -z "$gone" ] || fail "the purge took what was there before: $gone"
echo "root: purged; nothing of theirs is left"

# The group commands of both READMEs (the developers' and the users' one
# that normflip installs), each without a group i2c and then with it (as
# after i2c-tools). Only udevadm, which needs a running udev, is left out;
# the rules folder is made as udev has it.
mkdir -p "$ROOT/tmp/shim" "$ROOT/etc/udev/rules.d"
printf '#!/bin/sh\nexec "$@"\n' >"$ROOT/tmp/shim/sudo"
chmod +x "$ROOT/tmp/shim/sudo"
for readme in README.md docs/user-readme.md; do
    in_root groupdel i2c 2>/dev/null || true
    rm -f "$ROOT/etc/udev/rules.d/60-i2c-dev.rules"
    # A block may be indented, as in a list.
    awk '/^ *```sh$/ {block = ""; inside = 1; indent = index($0, "`") - 1; next}
         /^ *```$/ {if (block ~ /groupadd/) print block; inside = 0}
         inside {block = block substr($0, indent + 1) "\n"}' "$SOURCE/$readme" |
        grep -v 'udevadm' >"$ROOT/tmp/group.sh"
    grep -q groupadd "$ROOT/tmp/group.sh" || fail "no group commands in $readme"
    for time in first second; do
        in_root env PATH=/tmp/shim:/usr/sbin:/usr/bin:/sbin:/bin USER=tester sh -e /tmp/group.sh \
            >"$E2E_TMP/group.log" 2>&1 || fail "the group commands of $readme failed the $time time: $(cat "$E2E_TMP/group.log")"
    done
    groups=$(in_root id -nG tester)
    grep -qw i2c <<<"$groups" || fail "the commands of $readme did not add the user to group i2c: $groups"
    grep -q 'GROUP="i2c"' "$ROOT/etc/udev/rules.d/60-i2c-dev.rules" || fail "the commands of $readme wrote no udev rule"
done
echo "root: the group commands of both READMEs work with and without a group i2c"

# The users' README on Debian: i2c-tools brings the group and its rule, and
# joining the group is all that is left.
in_root groupdel i2c 2>/dev/null || true
awk '/^ *```sh$/ {block = ""; inside = 1; indent = index($0, "`") - 1; next}
     /^ *```$/ {if (block ~ /apt install i2c-tools/) print block; inside = 0}
     inside {block = block substr($0, indent + 1) "\n"}' "$SOURCE/docs/user-readme.md" >"$ROOT/tmp/debian.sh"
grep -q 'apt install i2c-tools' "$ROOT/tmp/debian.sh" || fail "no i2c-tools commands in the users' README"
echo 'APT::Get::Assume-Yes "true";' >"$ROOT/etc/apt/apt.conf.d/90assume-yes"
in_root env PATH=/tmp/shim:/usr/sbin:/usr/bin:/sbin:/bin USER=tester DEBIAN_FRONTEND=noninteractive \
    sh -e /tmp/debian.sh >"$E2E_TMP/debian.log" 2>&1 ||
    fail "the users' README's i2c-tools commands failed: $(tail -n 20 "$E2E_TMP/debian.log")"
rm "$ROOT/etc/apt/apt.conf.d/90assume-yes"
groups=$(in_root id -nG tester)
grep -qw i2c <<<"$groups" || fail "after i2c-tools, the users' README did not add the user to group i2c: $groups"
grep -qs 'GROUP="i2c"' "$ROOT/lib/udev/rules.d/60-i2c-tools.rules" ||
    fail "i2c-tools brought no rule 60-i2c-tools.rules that gives group i2c the nodes"
echo "root: the users' README's Debian way (i2c-tools, then the group) works"

# From source, with CMake, make, a compiler and Qt alone: no scdoc, no test
# frameworks, no X11 headers.
apt_get install --no-install-recommends cmake make g++ qt6-base-dev
"$SOURCE/tests/package/export_tree.sh" "$ROOT/tmp/source"
in_root cmake -S /tmp/source -B /tmp/build -DNORMFLIP_TESTS=OFF >"$E2E_TMP/configure.log" 2>&1 ||
    fail "configuring without the tests failed: $(tail -n 30 "$E2E_TMP/configure.log")"
grep -q "scdoc not found" "$E2E_TMP/configure.log" || fail "the build did not say that it goes without scdoc"
in_root cmake --build /tmp/build -j "$JOBS" >"$E2E_TMP/compile.log" 2>&1 ||
    fail "building without the tests failed: $(tail -n 30 "$E2E_TMP/compile.log")"
in_root env DESTDIR=/tmp/installed cmake --install /tmp/build >/dev/null
[ -x "$ROOT/tmp/installed/usr/local/bin/normflip" ] || fail "no normflip installed from source"
[ ! -e "$ROOT/tmp/installed/usr/local/share/man" ] || fail "manual pages installed without scdoc"
[ "$(in_root /tmp/installed/usr/local/bin/cardi2c get 1)" = 0x03 ] || fail "the cardi2c built from source does not read the card"
echo "root: built and installed from source with cmake, make, g++ and qt6-base-dev alone"
# The watcher's units in a user's own systemd, with systemd installed now:
# the path unit waits, the service does not run until the user has chosen a
# card, runs as soon as 'cardi2c use' has written the choice, under the
# unit's restrictions, and 'cardi2c apply' works under them; it starts
# again at the next login, and the off switch of README.Debian stops both,
# for the logins after too. The user's manager runs in a control
# group of its own, which goes with it.
watcher_debs=()
for deb in "${DEBS[@]##*/}"; do
    case $deb in libcardi2c0_* | cardi2c_*) watcher_debs+=("./tmp/debs/$deb") ;; esac
done
apt_get install --no-install-recommends systemd "${watcher_debs[@]}"
mount --rbind /sys "$ROOT/sys"
mount --make-rslave "$ROOT/sys"
mount -t tmpfs -o mode=0755 tmpfs "$ROOT/run"
mkdir -p "$ROOT/run/systemd/system" # as on a machine that systemd booted
as_tester() {
    chroot --userspec=4242:4242 --groups=4242,video "$ROOT" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
        LOGNAME=tester XDG_RUNTIME_DIR=/tmp/runtime-tester "$@"
}
# A control group in each hierarchy that systemd uses: the unified one, and
# on a hybrid system also the named one of version 1.
if [ "$(stat -f -c %T /sys/fs/cgroup)" = cgroup2fs ]; then
    groups=("/sys/fs/cgroup/normflip-root-$$")
else
    groups=("/sys/fs/cgroup/unified/normflip-root-$$" "/sys/fs/cgroup/systemd/normflip-root-$$")
fi
MANAGER_PID=
stop_manager() {
    [ -z "$MANAGER_PID" ] || { kill "$MANAGER_PID" 2>/dev/null; wait "$MANAGER_PID" 2>/dev/null || true; }
    local group pid
    for group in "${groups[@]}"; do
        [ -d "$group" ] || continue
        find "$group" -name cgroup.procs -exec cat {} + 2>/dev/null | while read -r pid; do
            kill -9 "$pid" 2>/dev/null || true
        done
        find "$group" -depth -type d -exec rmdir {} + 2>/dev/null || true
    done
}
at_cleanup stop_manager
for group in "${groups[@]}"; do
    mkdir "$group" 2>/dev/null && chown -R 4242:4242 "$group" || true
done
manager_up() { [[ "$(as_tester systemctl --user is-system-running 2>/dev/null)" =~ ^(running|degraded)$ ]]; }
log_in() { # the user's manager starts, as at a login
    (
        for group in "${groups[@]}"; do
            echo "$BASHPID" >"$group/cgroup.procs"
        done
        exec chroot --userspec=4242:4242 --groups=4242,video "$ROOT" env -i PATH=/usr/bin:/bin HOME=/home/tester \
            USER=tester LOGNAME=tester XDG_RUNTIME_DIR=/tmp/runtime-tester /lib/systemd/systemd --user
    ) >>"$E2E_TMP/user-manager.log" 2>&1 &
    MANAGER_PID=$!
    E2E_GIVE_UP_AT=$((SECONDS + 60))
    eventually manager_up
}
log_out() {
    kill "$MANAGER_PID" 2>/dev/null || true
    wait "$MANAGER_PID" || true
    MANAGER_PID=
}
if ! log_in; then
    echo "root: SKIPPED the watcher's units in a user's systemd, which did not start here: $(tail -n 3 "$E2E_TMP/user-manager.log" | tr '\n' ' ')"
else
    unit() { as_tester systemctl --user "$@" 2>&1 || true; }
    verified=$(as_tester systemd-analyze --user verify --man=no /usr/lib/systemd/user/cardi2c-watch.service \
        /usr/lib/systemd/user/cardi2c-watch.path 2>&1) ||
        fail "systemd-analyze verify on the installed units: $verified"
    rm -f "$ROOT/home/tester/.config/cardi2c/cardi2c.conf" "$ROOT/etc/cardi2c.conf"
    [ "$(unit is-active cardi2c-watch.path)" = active ] || fail "cardi2c-watch.path is not waiting: $(unit status cardi2c-watch.path)"
    # The manager has started all that a login starts: a watcher that was
    # to run would run now.
    [ "$(unit is-active cardi2c-watch.service)" = inactive ] ||
        fail "the watcher runs for a user who has not chosen a card: $(unit status cardi2c-watch.service)"
    [ "$(unit show -p MainPID --value cardi2c-watch.service)" = 0 ] || fail "a cardi2c-watch runs for a user who has not chosen a card"
    # (~/.config is root's here, made by install -d above.)
    install -d -o 4242 -g 4242 "$ROOT/home/tester/.config/cardi2c"
    as_tester cardi2c use sim >/dev/null
    watching() { [ "$(unit is-active cardi2c-watch.service)" = active ]; }
    eventually watching || fail "cardi2c use did not start the watcher: $(unit status cardi2c-watch.service)"
    pid=$(unit show -p MainPID --value cardi2c-watch.service)
    status=$(cat "/proc/$pid/status")
    grep -qx 'NoNewPrivs:.1' <<<"$status" && grep -qx 'Seccomp:.2' <<<"$status" ||
        fail "the watcher runs without its restrictions: $(grep -E 'NoNewPrivs|Seccomp' <<<"$status")"
    grep -qE "^Groups:.*\b$(in_root getent group video | cut -d: -f3)\b" <<<"$status" || fail "the watcher lost the user's groups"
    # Its child, under the same restrictions.
    mkdir -p "$ROOT/home/tester/.config/systemd/user"
    {
        echo '[Service]'
        echo 'Type=oneshot'
        sed -n '/^\[Service\]/,/^\[/p' "$ROOT/usr/lib/systemd/user/cardi2c-watch.service" |
            grep -vE '^(\[|#|ExecStart=|Restart)'
        echo 'ExecStart=/usr/bin/cardi2c apply'
        echo 'StandardOutput=truncate:/tmp/restricted-apply.txt'
    } >"$ROOT/home/tester/.config/systemd/user/restricted-apply.service"
    chown -R 4242:4242 "$ROOT/home/tester/.config/systemd"
    as_tester systemctl --user daemon-reload
    as_tester systemctl --user start restricted-apply.service ||
        fail "cardi2c apply fails under the watcher's restrictions: $(unit status restricted-apply.service)"
    [ "$(cat "$ROOT/tmp/restricted-apply.txt")" = "applied 1 rule" ] ||
        fail "cardi2c apply under the watcher's restrictions: $(cat "$ROOT/tmp/restricted-apply.txt")"
    [ "$(unit show -p NRestarts --value cardi2c-watch.service)" = 0 ] && watching ||
        fail "the watcher did not keep running: $(unit status cardi2c-watch.service)"
    # At the next login it starts again.
    log_out
    log_in || fail "the user's systemd did not start again: $(tail -n 3 "$E2E_TMP/user-manager.log")"
    eventually watching || fail "the watcher did not start at the login after 'cardi2c use': $(unit status cardi2c-watch.service)"
    # The off switch.
    as_tester systemctl --user mask --now cardi2c-watch.path cardi2c-watch.service >/dev/null 2>&1
    [ "$(unit is-active cardi2c-watch.path cardi2c-watch.service | xargs)" = "inactive inactive" ] ||
        fail "mask --now left the watcher running: $(unit status cardi2c-watch.service)"
    log_out
    log_in || fail "the user's systemd did not start again: $(tail -n 3 "$E2E_TMP/user-manager.log")"
    [ "$(unit is-active cardi2c-watch.path cardi2c-watch.service | xargs)" = "inactive inactive" ] ||
        fail "the watcher runs again at the login after mask: $(unit status cardi2c-watch.service)"
    echo "root: the watcher's units: off without a choice, on at 'cardi2c use' and at the next login, restricted, off when masked, at the next login too"
fi
stop_manager
MANAGER_PID=
echo "root: all passed"
