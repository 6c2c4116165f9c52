// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cardi2c/lib/register_pointer.h"
#include "cardi2c/lib/video_standards.h"
#include "common/decoder.h"
#include "common/escaped.h"

namespace cardi2c {

namespace {

using common::FormatRegister;
using common::kPalCode;
using common::kSecamCode;

bool IsCapture(const v4l2_capability& capability) {
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                   ? capability.device_caps
                                   : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// A name that the driver gives (a USB device's own, for a webcam), as the
// listing shows it: within its field, and escaped, so that a tab, a line
// break or a terminal's escape in it can neither split a line of the
// listing nor reach the terminal.
std::string Name(const __u8* text, std::size_t size) {
    return common::Escaped(std::string_view(reinterpret_cast<const char*>(text),
                                            strnlen(reinterpret_cast<const char*>(text), size)));
}

// The last switch of the standard that this thread made, with the backend
// it was made on (V4l2Backend::switches_), said in words when asked.
struct ThreadSwitch {
    std::uint64_t Backend = 0;
    SwitchOutcome Outcome;
};
thread_local ThreadSwitch threadSwitch;

}  // namespace

std::uint64_t V4l2Backend::NewSwitchesName() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::string V4l2Backend::StandardNote() const {
    return threadSwitch.Backend == switches_ ? NoteOf(threadSwitch.Outcome) : std::string();
}

std::uint16_t V4l2Backend::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t code = value & common::kStandardBits;
    if (reg == FormatRegister && code != kPalCode && code != kSecamCode) {
        return CARDI2C_STATUS_NO_SUCH_STANDARD;  // a device has no standard for it
    }
    if (reg == FormatRegister) {
        // The colour system from the register; the sound system and the
        // line count from what the device has.
        const SwitchOutcome outcome = SwitchFamily(
            code == kPalCode ? kPalStandards : kSecamStandards,
            [this](unsigned long request, void* argument) {
                return device_.Ioctl(request, argument);
            },
            state_(), busInfo_);
        threadSwitch.Backend = switches_;
        threadSwitch.Outcome = outcome;
        if (outcome.Status != 0) {
            return outcome.Status;
        }
    }
    state_().VideoRegisters[reg] = value;
    return 0;
}

std::uint16_t V4l2Backend::ReadRegister(std::uint8_t reg, std::uint8_t& value) {
    value = state_().VideoRegisters[reg];
    if (reg != FormatRegister) {
        return 0;
    }
    v4l2_std_id standard = 0;
    if (std::uint16_t status = device_.Ioctl(VIDIOC_G_STD, &standard); status != 0) {
        return status;
    }
    // The device's standard, every time: any PAL 3, any SECAM 6, others 0.
    value = static_cast<std::uint8_t>((value & ~common::kStandardBits) | FormatCode(standard));
    return 0;
}

std::uint16_t V4l2Backend::OpenCapture() {
    using common::FailureStage;
    if (device_.IsOpen()) {
        return 0;
    }
    if (std::uint16_t status = device_.Open(path_); status != 0) {
        // A link that names a card is missing while the card is.
        if ((status == ENOENT || status == ENODEV) && IsVideoLink(paths_, path_)) {
            return Failed(FailureStage::kFind, path_, CARDI2C_STATUS_NOT_PLUGGED_IN);
        }
        return Failed(FailureStage::kOpen, path_, status);
    }
    // An output or metadata node has standards too; changing them would
    // not change what the card captures.
    v4l2_capability capability{};
    std::uint16_t status = device_.Ioctl(VIDIOC_QUERYCAP, &capability);
    if (status == 0 && !IsCapture(capability)) {
        status = CARDI2C_STATUS_NOT_CAPTURE;
    }
    busInfo_ = status == 0 ? Name(capability.bus_info, sizeof capability.bus_info) : std::string();
    if (status != 0) {
        device_.Close();
        return Failed(FailureStage::kCheck, path_, status);
    }
    return 0;
}

void V4l2Backend::Release() {
    device_.Close();
}

std::uint16_t V4l2Backend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    if (request.Port != common::DecoderAddress) {
        return CARDI2C_STATUS_NO_DEVICE;
    }
    if (std::uint16_t status = OpenCapture(); status != 0) {
        return status;
    }
    const std::uint16_t status = WalkRegisters(
        request, state_().VideoPointer,
        [this](std::uint8_t reg, std::uint8_t byte) { return WriteRegister(reg, byte); },
        [this](std::uint8_t reg, std::uint8_t& byte) { return ReadRegister(reg, byte); });
    return status == 0 ? 0 : Failed(common::FailureStage::kTransfer, path_, status);
}

bool V4l2Backend::NameStandard(std::string& name, std::uint16_t& status) {
    v4l2_std_id standard = 0;
    status = OpenCapture();
    if (status == 0) {
        status = device_.Ioctl(VIDIOC_G_STD, &standard);
    }
    name = status == 0 ? SystemName(standard) : std::string();
    return true;
}

std::vector<VideoInput> ReadInputs(DeviceFile& device) {
    std::vector<VideoInput> inputs;
    int current = -1;
    if (device.Ioctl(VIDIOC_G_INPUT, &current) != 0) {
        current = -1;
    }
    for (__u32 index = 0; index < 64; ++index) {
        v4l2_input input{};
        input.index = index;
        if (device.Ioctl(VIDIOC_ENUMINPUT, &input) != 0) {
            break;
        }
        inputs.push_back({index, Name(input.name, sizeof input.name), input.std != 0,
                          static_cast<int>(index) == current, input.std});
    }
    // The current input's own list, where the driver gives one.
    v4l2_std_id listed = 0;
    for (__u32 index = 0; index < 64; ++index) {
        v4l2_standard standard{};
        standard.index = index;
        if (device.Ioctl(VIDIOC_ENUMSTD, &standard) != 0) {
            break;
        }
        listed |= standard.id;
    }
    for (VideoInput& input : inputs) {
        if (input.Current && input.HasStandards && listed != 0) {
            input.Standards = listed;
        }
    }
    return inputs;
}

namespace {

StandardIoctl IoctlOn(DeviceFile& device) {
    return [&device](unsigned long request, void* argument) {
        return device.Ioctl(request, argument);
    };
}

// 'input 1 "Television" (current): PAL-B/G/..., SECAM; the signal: SECAM-D/K'
std::string InputLine(const VideoInput& input, const DetectedSignal& signal) {
    std::string line = "input " + std::to_string(input.Index) + " \"" + input.Name + "\"" +
                       (input.Current ? " (current)" : "") + ": " +
                       (input.HasStandards ? OfferedName(input.Standards) : "no standards");
    if (input.Current && input.HasStandards) {
        if (const std::string words = SignalWords(signal); !words.empty()) {
            line += "; the signal: " + words;
        }
    }
    return line;
}

}  // namespace

DetectedSignal ReadSignal(DeviceFile& device) {
    return DetectSignal(IoctlOn(device));
}

DetectedSignal DetectSignalAt(const std::string& path, DeviceCalls calls) {
    DeviceFile device(calls);
    if (const std::uint16_t status = device.OpenToAsk(path); status != 0) {
        return {DetectedSignal::Kind::kUntold, 0, status};
    }
    return ReadSignal(device);
}

std::uint16_t SelectInput(const std::string& path, unsigned index, DeviceCalls calls) {
    DeviceFile device(calls);
    if (const std::uint16_t status = device.Open(path); status != 0) {
        return status;
    }
    int input = static_cast<int>(index);
    return device.Ioctl(VIDIOC_S_INPUT, &input);
}

std::vector<VideoInput> InputsAt(const std::string& path, DeviceCalls calls,
                                 std::uint16_t& status) {
    DeviceFile device(calls);
    status = device.OpenToAsk(path);
    return status == 0 ? ReadInputs(device) : std::vector<VideoInput>{};
}

std::string InputsText(const std::vector<VideoInput>& inputs) {
    std::string text = "inputs:";
    for (const VideoInput& input : inputs) {
        text += (&input == &inputs.front() ? " " : ", ") + std::to_string(input.Index) + " \"" +
                input.Name + "\"" + (input.HasStandards ? " with standards" : " without") +
                (input.Current ? " (current)" : "");
    }
    return inputs.empty() ? "inputs: none listed" : text;
}

std::string DescribeInputs(const std::string& path, DeviceCalls calls) {
    DeviceFile device(calls);
    if (device.OpenToAsk(path) != 0) {
        return std::string();
    }
    return InputsText(ReadInputs(device));
}

std::string ListVideoNodes(const std::vector<std::string>& paths, DeviceCalls calls) {
    std::string list;
    for (const std::string& path : paths) {
        DeviceFile device(calls);
        if (const std::uint16_t status = device.OpenToAsk(path); status != 0) {
            // Said as a transfer's failure would be, with what to do.
            common::FailureContext failure;
            failure.Kind = common::BusKind::kVideo;
            failure.Stage = common::FailureStage::kOpen;
            failure.Status = status;
            const common::FailureWords words = common::DescribeFailure(failure);
            list +=
                path + "\t(" + words.Cause + (words.Fix.empty() ? "" : "; " + words.Fix) + ")\n";
            continue;
        }
        v4l2_capability capability{};
        if (device.Ioctl(VIDIOC_QUERYCAP, &capability) != 0) {
            continue;  // not a V4L2 device
        }
        if (!IsCapture(capability)) {
            continue;  // metadata and output nodes have no standard to set
        }
        // Two cards of one make differ in where they sit, as v4l2-ctl
        // --list-devices shows them: "vivid (platform:vivid-000)".
        const std::string card = Name(capability.card, sizeof capability.card) + " (" +
                                 Name(capability.bus_info, sizeof capability.bus_info) + ")";
        std::string standard;
        v4l2_std_id id = 0;
        if (const std::uint16_t status = device.Ioctl(VIDIOC_G_STD, &id); status != 0) {
            standard = status == ENODATA || status == ENOTTY ? "no standard on this input"
                                                             : std::strerror(status);
        } else {
            standard = BitNames(id);  // as v4l2-ctl --get-standard names it
        }
        const std::vector<VideoInput> inputs = ReadInputs(device);
        list += path + "\t" + card + "\t" + standard + "\t" + InputsText(inputs) + "\n";
        const DetectedSignal signal = ReadSignal(device);
        for (const VideoInput& input : inputs) {
            list += '\t';
            list += InputLine(input, signal);
            list += '\n';
        }
    }
    return list;
}

}  // namespace cardi2c
