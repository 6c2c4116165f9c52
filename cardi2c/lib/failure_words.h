// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The words of a failed transfer, composed by looking at the system (the
// node a bus names now, the cards plugged in, the driver that holds an
// address, a video device's inputs): apart from the transaction and lock
// core, and used only outside the block's lock.
#pragma once

#include <cstdint>
#include <string>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/bus_names.h"
#include "cardi2c/lib/device_calls.h"
#include "common/bus_failure.h"

namespace cardi2c {

// The context of a failure with `status` on `bus`, where the backend
// stopped at `place`; and its line, with what else the system tells.
common::FailureContext FailureOnBus(const std::string& bus, std::uint16_t status,
                                    const FailurePlace& place, const SystemPaths& paths);
std::string FailureLineOnBus(const std::string& bus, common::FailureContext context,
                             const SystemPaths& paths,
                             common::FailureLanguage language = common::FailureLanguage::kEnglish);

// Reaches what `bus` names as a transfer would and lets go again: 0 with
// the node in `result`, or the status with its failure line there.
std::uint16_t CheckBus(const std::string& bus, std::string& result, DeviceCalls calls,
                       const SystemPaths& paths);

}  // namespace cardi2c
