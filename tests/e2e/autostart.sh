#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The login entry as systemd's XDG autostart generator (the one of GNOME's and
# Plasma's systemd sessions) reads it: it makes a unit that runs
# "cardi2c apply" at the start of the session. The same entry with a GNOME
# startup phase gets none, which shows that the generator judges the keys
# the entry has.
#   autostart.sh ENTRY CARDI2C
set -euo pipefail
ENTRY=$1
CARDI2C=$2
TMP=$(mktemp -d /tmp/normflip-autostart.XXXXXX)
trap 'rm -rf "$TMP"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

generator=
for candidate in /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
    /lib/systemd/user-generators/systemd-xdg-autostart-generator; do
    [ -x "$candidate" ] && generator=$candidate && break
done
[ -n "$generator" ] || fail "systemd's xdg autostart generator is not installed (package systemd)"

# The entry's Exec names cardi2c, which the generator looks for on PATH.
mkdir -p "$TMP/bin"
ln -s "$(realpath "$CARDI2C")" "$TMP/bin/cardi2c"

# Runs the generator on a configuration folder that holds only this entry;
# prints the unit it made, if any.
generate() { # NAME ENTRY_FILE
    local config="$TMP/$1/xdg" out="$TMP/$1/units"
    mkdir -p "$config/autostart" "$TMP/$1/home" "$out"
    cp "$2" "$config/autostart/cardi2c-apply.desktop"
    PATH="$TMP/bin:/usr/bin:/bin" XDG_CONFIG_HOME="$TMP/$1/home" XDG_CONFIG_DIRS="$config" \
        SYSTEMD_LOG_LEVEL=debug SYSTEMD_LOG_TARGET=console \
        "$generator" "$out" "$out" "$out" 2>"$TMP/$1/log" || fail "the generator failed: $(cat "$TMP/$1/log")"
    local unit="$out/app-cardi2c\\x2dapply@autostart.service"
    if [ -f "$unit" ]; then
        [ -L "$out/xdg-desktop-autostart.target.wants/app-cardi2c\\x2dapply@autostart.service" ] ||
            fail "the unit is not wanted by xdg-desktop-autostart.target"
        cat "$unit"
    fi
}

unit=$(generate entry "$ENTRY")
[ -n "$unit" ] || fail "no unit for the login entry: $(cat "$TMP/entry/log")"
grep -qx "ExecStart=:$TMP/bin/cardi2c apply" <<<"$unit" ||
    fail "the unit does not run 'cardi2c apply': $(grep '^ExecStart' <<<"$unit")"

{
    cat "$ENTRY"
    echo "X-GNOME-Autostart-Phase=Initialization"
} >"$TMP/phase.desktop"
[ -z "$(generate phase "$TMP/phase.desktop")" ] ||
    fail "the generator made a unit for an entry with a startup phase too"
grep -q "startup phases are not supported" "$TMP/phase/log" ||
    fail "the generator did not refuse the startup phase: $(cat "$TMP/phase/log")"
echo "autostart: the generator makes a unit that runs 'cardi2c apply'"
