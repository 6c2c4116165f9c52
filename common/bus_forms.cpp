// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_forms.h"

namespace common {

namespace {

// The prefix must be followed by an absolute path: "v4l2:video0" is not a video bus and ends up as
// kNone.
bool IsVideo(std::string_view bus) {
    return bus.starts_with(kVideoPrefix) && bus.substr(kVideoPrefix.size()).starts_with("/");
}

}  // namespace

// Judges the text alone and opens nothing. Any bare path counts as I2C, even "/dev/video0"; a
// video device needs its prefix.
BusKind KindOf(std::string_view bus) {
    if (bus == kSimulatedForm) {
        return BusKind::kSimulated;
    }
    if (bus.starts_with("/") || bus.starts_with(kI2cNamePrefix)) {
        return BusKind::kI2c;
    }
    if (IsVideo(bus)) {
        return BusKind::kVideo;
    }
    return BusKind::kNone;
}

std::string NodeOf(std::string_view bus) {
    switch (KindOf(bus)) {
        case BusKind::kI2c:
            // For the name form this is the adapter's name, not a path.
            return std::string(bus.starts_with(kI2cNamePrefix) ? bus.substr(kI2cNamePrefix.size())
                                                               : bus);
        case BusKind::kVideo:
            // "v4l2:/dev/video0#input=2" gives "/dev/video0".
            return WithoutInput(bus.substr(kVideoPrefix.size()));
        case BusKind::kSimulated:
        case BusKind::kNone:
            break;
    }
    return {};
}

std::optional<unsigned> KeptInput(std::string_view bus) {
    if (!IsVideo(bus)) {
        return std::nullopt;
    }
    const std::size_t at = bus.rfind(kInputSuffix);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = bus.substr(at + kInputSuffix.size());
    // At most three digits, so std::stoul can neither throw nor overflow: "#input=12" gives 12,
    // while "#input=", "#input=2x" and "#input=1234" give no input.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(std::string(digits)));
}

std::string WithoutInput(std::string_view bus) {
    // Cuts at the last suffix whatever follows it, so text that KeptInput rejects is removed too.
    const std::size_t at = bus.rfind(kInputSuffix);
    return std::string(at == std::string_view::npos ? bus : bus.substr(0, at));
}

std::string WithInput(std::string_view bus, unsigned input) {
    // The old input is removed first, so it is replaced and not followed by a second one.
    return WithoutInput(bus) + std::string(kInputSuffix) + std::to_string(input);
}

std::string VideoBus(std::string_view node) {
    return std::string(kVideoPrefix) + std::string(node);
}

std::string I2cNameBus(std::string_view name) {
    return std::string(kI2cNamePrefix) + std::string(name);
}

std::string_view Subsystem(BusKind kind) {
    switch (kind) {
        case BusKind::kI2c:
            // The indexes rely on the order of kSubsystems: I2C first, video second.
            return kSubsystems[0];
        case BusKind::kVideo:
            return kSubsystems[1];
        case BusKind::kSimulated:
        case BusKind::kNone:
            break;
    }
    return {};
}

}  // namespace common
