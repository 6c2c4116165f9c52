// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/v4l2_backend_standards.h"

#include <cerrno>

#include "cardi2c.h"

namespace cardi2c {

std::string NoteOf(const SwitchOutcome& outcome) {
    std::string note = Explain(outcome.Choice);
    if (outcome.TookOther) {
        note += (note.empty() ? "" : "; ") + std::string("the driver took ") +
                SystemName(outcome.Taken) + ", not " + SystemName(outcome.Choice.Target) +
                " as asked";
    }
    return note;
}

namespace {

// The device's standards as VIDIOC_ENUMSTD lists them.
std::vector<v4l2_std_id> EnumeratedStandards(const StandardIoctl& ioctl) {
    std::vector<v4l2_std_id> enumerated;
    for (__u32 index = 0; index < 64; ++index) {
        v4l2_standard standard{};
        standard.index = index;
        if (ioctl(VIDIOC_ENUMSTD, &standard) != 0) {
            break;
        }
        enumerated.push_back(standard.id);
    }
    return enumerated;
}

// Sets the choice and reads back what the driver took.
SwitchOutcome SetChoice(const StandardChoice& choice, v4l2_std_id family, v4l2_std_id current,
                        const StandardIoctl& ioctl, LibraryState& state,
                        const std::string& device) {
    v4l2_std_id wanted = choice.Target;
    if (const std::uint16_t status = ioctl(VIDIOC_S_STD, &wanted); status != 0) {
        return {status, choice};
    }
    // A driver may quietly pick another standard: look at what it took.
    v4l2_std_id taken = 0;
    if (const std::uint16_t status = ioctl(VIDIOC_G_STD, &taken); status != 0) {
        return {status, choice};
    }
    // The part of what was asked that the device has is what was asked.
    const bool other = (taken & ~choice.Target) != 0 || taken == 0;
    if (!Within(taken, family)) {
        return {CARDI2C_STATUS_STANDARD_NOT_TAKEN, choice, other, taken};
    }
    KeepLastSwitch(state, device, {current, taken});
    return {0, choice, other, taken};
}

}  // namespace

SwitchOutcome SwitchFamily(v4l2_std_id family, const StandardIoctl& ioctl, LibraryState& state,
                           const std::string& device) {
    v4l2_std_id current = 0;
    if (const std::uint16_t status = ioctl(VIDIOC_G_STD, &current); status != 0) {
        return {status, {}};
    }
    if (Within(current, family)) {
        return {0, {}};  // kept as it is, whatever else the device offers
    }
    const LastSwitch last = FindLastSwitch(state, device);
    // The kernel narrows a standard to the part that the device has, and
    // refuses one that it has nothing of (EINVAL): the choice is tried as
    // the table makes it, and the device's list is asked for only when the
    // device has none of it. A click then costs what a bare switch costs.
    StandardChoice choice = ChooseStandard(current, family, {}, last);
    if (choice.What == StandardChoice::Kind::kKeep) {
        return {0, {}};
    }
    if (choice.What == StandardChoice::Kind::kRefused) {
        return {CARDI2C_STATUS_NO_COUNTERPART, choice};
    }
    SwitchOutcome outcome = SetChoice(choice, family, current, ioctl, state, device);
    if (outcome.Status != EINVAL) {
        return outcome;
    }
    choice = ChooseStandard(current, family, EnumeratedStandards(ioctl), last);
    if (choice.What == StandardChoice::Kind::kRefused) {
        return {CARDI2C_STATUS_NO_COUNTERPART, choice};
    }
    if (choice.What == StandardChoice::Kind::kKeep) {
        return {0, {}};
    }
    return SetChoice(choice, family, current, ioctl, state, device);
}

DetectedSignal DetectSignal(const StandardIoctl& ioctl) {
    v4l2_std_id detected = 0;
    if (const std::uint16_t status = ioctl(VIDIOC_QUERYSTD, &detected); status != 0) {
        return {DetectedSignal::Kind::kUntold, 0, status};
    }
    if (detected != 0) {
        return {DetectedSignal::Kind::kStandards, detected, 0};
    }
    // Nothing detected: the input's status says whether anything is there.
    int current = -1;
    v4l2_input input{};
    if (ioctl(VIDIOC_G_INPUT, &current) == 0 && current >= 0) {
        input.index = static_cast<__u32>(current);
        if (ioctl(VIDIOC_ENUMINPUT, &input) != 0) {
            input.status = 0;
        }
    }
    constexpr __u32 kNoLock = V4L2_IN_ST_NO_H_LOCK | V4L2_IN_ST_NO_V_LOCK | V4L2_IN_ST_NO_STD_LOCK;
    const bool unlocked =
        (input.status & V4L2_IN_ST_NO_SIGNAL) == 0 && (input.status & kNoLock) != 0;
    return {unlocked ? DetectedSignal::Kind::kNoLock : DetectedSignal::Kind::kNone, 0, 0};
}

std::string SignalWords(const DetectedSignal& signal) {
    switch (signal.What) {
        case DetectedSignal::Kind::kUntold:
            return {};
        case DetectedSignal::Kind::kNone:
            return "no signal";
        case DetectedSignal::Kind::kNoLock:
            return "no lock on the signal";
        case DetectedSignal::Kind::kStandards:
            return SignalName(signal.Standards);
    }
    return {};
}

}  // namespace cardi2c
