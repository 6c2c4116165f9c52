// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/failure_words.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "cardi2c/lib/i2cdev_backend.h"
#include "cardi2c/lib/library_state.h"
#include "cardi2c/lib/v4l2_backend.h"
#include "common/bus_forms.h"
#include "common/card_holders.h"
#include "common/decoder.h"
#include "common/escaped.h"

namespace cardi2c {

namespace {

// The kernel driver that holds a 7-bit address on adapter N; empty when
// none does or it cannot be told.
std::string DriverHolding(const SystemPaths& paths, const std::string& node, unsigned address) {
    const int number = I2cNumber(node);
    if (number < 0) {
        return {};
    }
    char client[32];
    std::snprintf(client, sizeof client, "%d-%04x", number, address);
    std::error_code error;
    const std::filesystem::path driver =
        std::filesystem::read_symlink(paths.Sys / "bus/i2c/devices" / client / "driver", error);
    return error ? std::string() : driver.filename().string();
}

}  // namespace

common::FailureContext FailureOnBus(const std::string& bus, std::uint16_t status,
                                    const FailurePlace& place, const SystemPaths& paths) {
    common::FailureContext context;
    context.Kind = KindOf(bus);
    context.Stage = place.Stage;
    context.Status = status;
    context.Port = common::DecoderAddress;
    context.Device = context.Kind == common::BusKind::kSimulated ? "the simulated card" : bus;
    std::string node = place.Node;
    if (context.Kind == common::BusKind::kVideo && !node.empty()) {
        node = NodeNow(paths, std::string(kVideoPrefix) + node);
    }
    const std::string own =
        context.Kind == common::BusKind::kVideo ? bus.substr(kVideoPrefix.size()) : bus;
    if (!node.empty() && node != own) {
        context.Device += " (" + node + ")";
    }
    return context;
}

std::string FailureLineOnBus(const std::string& bus, common::FailureContext context,
                             const SystemPaths& paths, common::FailureLanguage language) {
    // What else there is to say costs a look at the system: only now, for
    // the message.
    const std::uint16_t status = context.Status;
    const std::string node = NodeNow(paths, bus);
    if (status == CARDI2C_STATUS_NOT_PLUGGED_IN) {
        context.Detail = PresentCards(paths, context.Kind);
    } else if (status == CARDI2C_STATUS_NAME_SHARED && bus.starts_with(kI2cNamePrefix)) {
        context.Detail =
            FindI2cAdapter(paths, std::string_view(bus).substr(kI2cNamePrefix.size())).Detail;
    } else if (context.Kind == common::BusKind::kI2c && status == EBUSY) {
        context.Detail = DriverHolding(paths, node, context.Port >> 1);
    } else if (context.Kind == common::BusKind::kVideo && status == EBUSY && !node.empty()) {
        context.Detail = common::StreamingFrom(common::HoldersOf(node), node);
    } else if (context.Kind == common::BusKind::kVideo &&
               context.Stage != common::FailureStage::kCheck &&
               (status == EINVAL || status == ENODATA || status == ENOTTY) && !node.empty()) {
        const std::string inputs = DescribeInputs(node, DeviceCalls::System());
        if (!inputs.empty()) {
            context.Detail = inputs +
                             (language == common::FailureLanguage::kCzech
                                  ? "; zvolte vstup s normami: v4l2-ctl -d "
                                  : "; choose one with standards: v4l2-ctl -d ") +
                             node + " --set-input N";
        }
    }
    return common::FailureLine(context, language);
}

std::uint16_t CheckBus(const std::string& bus, std::string& result, DeviceCalls calls,
                       const SystemPaths& paths) {
    LibraryState state{};
    std::unique_ptr<Backend> backend;
    switch (KindOf(bus)) {
        case common::BusKind::kSimulated:
            result = bus;
            return 0;
        case common::BusKind::kI2c:
            backend = std::make_unique<I2cDevBackend>(bus, calls, false, paths);
            break;
        case common::BusKind::kVideo:
            backend = std::make_unique<V4l2Backend>(bus.substr(kVideoPrefix.size()), calls,
                                                    FixedState(state), paths);
            break;
        case common::BusKind::kNone:
            result =
                "\"" + common::Escaped(bus) + "\" is none of " + std::string(common::kBusFormWords);
            return CARDI2C_STATUS_NO_BACKEND;
    }
    const std::uint16_t status = backend->Reach();
    const std::string node =
        KindOf(bus) == common::BusKind::kVideo ? NodeNow(paths, bus) : backend->Node();
    backend->Release();
    if (status != 0) {
        result =
            FailureLineOnBus(bus, FailureOnBus(bus, status, backend->LastFailure(), paths), paths);
        return status;
    }
    result = node;
    return 0;
}

}  // namespace cardi2c
