#include "cardi2c/lib/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cardi2c/lib/register_pointer.h"
#include "common/decoder.h"

namespace cardi2c {

namespace {

using common::FormatRegister;
using common::kPalCode;
using common::kSecamCode;

bool Within(v4l2_std_id standard, v4l2_std_id family) {
    return standard != 0 && (standard & ~family) == 0;
}

}  // namespace

std::uint16_t V4l2Backend::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t code = value & common::kStandardBits;
    if (reg == FormatRegister && (code == kPalCode || code == kSecamCode)) {
        v4l2_std_id wanted = code == kPalCode ? V4L2_STD_PAL : V4L2_STD_SECAM;
        if (std::uint16_t status = device_.Ioctl(VIDIOC_S_STD, &wanted); status != 0) {
            return status;
        }
        // A driver may quietly pick another standard: look at what it took.
        v4l2_std_id taken = 0;
        if (std::uint16_t status = device_.Ioctl(VIDIOC_G_STD, &taken); status != 0) {
            return status;
        }
        if (!Within(taken, code == kPalCode ? V4L2_STD_PAL : V4L2_STD_SECAM)) {
            return CARDI2C_STATUS_STANDARD_NOT_TAKEN;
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
    if (Within(standard, V4L2_STD_PAL)) {
        value = static_cast<std::uint8_t>((value & ~common::kStandardBits) | kPalCode);
    } else if (Within(standard, V4L2_STD_SECAM)) {
        value = static_cast<std::uint8_t>((value & ~common::kStandardBits) | kSecamCode);
    }
    return 0;
}

std::uint16_t V4l2Backend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    if (request.Port != common::DecoderAddress) {
        return CARDI2C_STATUS_NO_DEVICE;
    }
    if (std::uint16_t status = device_.Open(); status != 0) {
        return status;
    }
    return WalkRegisters(
        request, state_().VideoPointer,
        [this](std::uint8_t reg, std::uint8_t byte) { return WriteRegister(reg, byte); },
        [this](std::uint8_t reg, std::uint8_t& byte) { return ReadRegister(reg, byte); });
}

std::string ListVideoNodes(const std::vector<std::string>& paths, DeviceCalls calls) {
    std::string list;
    for (const std::string& path : paths) {
        const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            list += path + "\t(" + std::strerror(errno) + ")\n";
            continue;
        }
        v4l2_capability capability{};
        if (calls.Ioctl(fd, VIDIOC_QUERYCAP, &capability) < 0) {
            calls.Close(fd);
            continue;  // not a V4L2 device
        }
        const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                       ? capability.device_caps
                                       : capability.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) {
            calls.Close(fd);
            continue;  // metadata and output nodes have no standard to set
        }
        const std::string card(
            reinterpret_cast<const char*>(capability.card),
            strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
        std::string standard;
        v4l2_std_id id = 0;
        if (calls.Ioctl(fd, VIDIOC_G_STD, &id) < 0) {
            standard = errno == ENODATA || errno == ENOTTY ? "no standard on this input"
                                                           : std::strerror(errno);
        } else if (Within(id, V4L2_STD_PAL)) {
            standard = "PAL";
        } else if (Within(id, V4L2_STD_SECAM)) {
            standard = "SECAM";
        } else if (Within(id, V4L2_STD_NTSC)) {
            standard = "NTSC";
        } else {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(id));
            standard = hex;
        }
        calls.Close(fd);
        list += path + "\t" + card + "\t" + standard + "\n";
    }
    return list;
}

}  // namespace cardi2c
