#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Runs one check of the suite inside the virtual machine:
#   check.sh NAME     runs check_NAME from one of the *_checks.sh files here
# in the home, settings, Windows directory, shared block and (when it starts
# one) X server of its own that tests/e2e/lib.sh makes and removes. Exits 0
# when the check passed; a failure says what was expected and what came.
set -euo pipefail
NAME=$1
HERE="$VM_SOURCE/tests/vm"

# shellcheck source=../e2e/lib.sh
. "$VM_SOURCE/tests/e2e/lib.sh"
# The bus is each command's own: named where a check means a bus, and
# absent where the check is about how the bus is chosen.
unset CARDI2C_BUS CARDI2C_FORCE
# A check gives up before guest.sh's limit, so that lib.sh still shows the logs.
E2E_GIVE_UP_AT=$((SECONDS + 120))

# shellcheck source=helpers.sh
. "$HERE/helpers.sh"
# shellcheck source=i2c_checks.sh
. "$HERE/i2c_checks.sh"
# shellcheck source=video_checks.sh
. "$HERE/video_checks.sh"
# shellcheck source=window_checks.sh
. "$HERE/window_checks.sh"
# shellcheck source=choice_checks.sh
. "$HERE/choice_checks.sh"
# shellcheck source=lifetime_checks.sh
. "$HERE/lifetime_checks.sh"
# shellcheck source=standard_checks.sh
. "$HERE/standard_checks.sh"
# shellcheck source=signal_checks.sh
. "$HERE/signal_checks.sh"
# shellcheck source=agree_checks.sh
. "$HERE/agree_checks.sh"
# shellcheck source=bench_checks.sh
. "$HERE/bench_checks.sh"

declare -F "check_$NAME" >/dev/null || fail "there is no check $NAME"
"check_$NAME"
echo "$NAME: passed"
