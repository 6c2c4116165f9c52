// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// vm_transfer_bench: what the library adds to a transfer on a real bus,
// measured against the same transfer made with bare ioctls on the same
// device in the same run.
//
//   vm_transfer_bench i2c /dev/i2c-N PORT REG   one register read and one write
//   vm_transfer_bench video /dev/videoN         one change of the video standard
//
// The baseline is the transfer as i2c-tools and v4l2-ctl make it, the node
// opened for it and closed after, as the library does too: open,
// I2C_FUNCS, I2C_SLAVE, the transfer (I2C_RDWR where the adapter has plain
// I2C, else I2C_SMBUS read/write byte data), close; and open,
// VIDIOC_QUERYCAP, VIDIOC_S_STD, VIDIOC_G_STD (the library reads the
// standard back to see what the driver took), close. Each is measured once
// more inside the block's flock taken and let go on a file of /dev/shm,
// which is the library's lock as the system sees it (the lock record's
// mutex costs no system call), and once with the node kept open, which
// tells what the opening costs. The library's bus is set to the same
// device (CARDI2C_BUS) before its first use; its shared object is the
// caller's. On V4L2 it is measured once more with the calls the library
// makes besides to choose the standard that keeps the sound system (the
// current standard, the device's capabilities again, every standard of the
// input), which tells the library's own cost from that choice's.
//
// Batches of calls of either kind take turns, the order changing every
// round; each round gives one ratio of the per-call times, and the median
// of the rounds is reported with the lowest and highest. Exits 1 when a
// transfer fails, 2 on a usage error.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/videodev2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "cardi2c.h"

namespace {

using Clock = std::chrono::steady_clock;
// A call returns 0 or the error or status that made it fail.
using Call = std::function<int()>;

constexpr int kRounds = 15;
constexpr double kBatchSeconds = 0.03;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Seconds per call over a batch; a failing call ends the batch with its status.
double PerCall(const Call& call, int count, int& failure) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (const int status = call(); status != 0) {
            failure = status;
            return 0;
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

bool Compare(const char* name, const Call& library, const Call& bare, const char* bareName) {
    int failure = 0;
    // Warm: the library opens the device and claims the address on its first transfer.
    PerCall(library, 3, failure);
    if (failure != 0) {
        std::printf("%-22s library transfer failed with status %d\n", name, failure);
        return false;
    }
    const double probe = PerCall(bare, 5, failure);
    if (failure != 0) {
        std::printf("%-22s bare %s failed: %s\n", name, bareName, std::strerror(failure));
        return false;
    }
    const int count = std::clamp(static_cast<int>(kBatchSeconds / probe), 3, 5000);
    std::vector<double> libraryTimes, bareTimes, ratios;
    for (int round = 0; round < kRounds && failure == 0; ++round) {
        double libraryTime = 0, bareTime = 0;
        if (round % 2 == 0) {
            libraryTime = PerCall(library, count, failure);
            bareTime = PerCall(bare, count, failure);
        } else {
            bareTime = PerCall(bare, count, failure);
            libraryTime = PerCall(library, count, failure);
        }
        libraryTimes.push_back(libraryTime);
        bareTimes.push_back(bareTime);
        ratios.push_back(libraryTime / bareTime);
    }
    if (failure != 0) {
        std::printf("%-22s a transfer failed while measuring (status %d)\n", name, failure);
        return false;
    }
    std::printf(
        "%-22s library %8.2f us  %-22s %8.2f us  ratio %.3f  (%d rounds of %d; %.3f..%.3f)\n", name,
        Median(libraryTimes) * 1e6, bareName, Median(bareTimes) * 1e6, Median(ratios), kRounds,
        count, *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    return true;
}

int Errno(int result) {
    return result < 0 ? errno : 0;
}

// The block's flock around a transfer, as the library takes it, on a file
// of its own.
Call Locked(const Call& bare) {
    static const int fd = [] {
        char name[64];
        std::snprintf(name, sizeof name, "/dev/shm/vm-transfer-bench-%d",
                      static_cast<int>(getpid()));
        const int file = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ::unlink(name);
        return file;
    }();
    return [bare] {
        if (fd < 0 || ::flock(fd, LOCK_EX) < 0) {
            return errno;
        }
        const int result = bare();
        ::flock(fd, LOCK_UN);
        return result;
    };
}

int Library(std::uint16_t port, std::vector<std::uint8_t> written, std::uint16_t readCount) {
    std::uint8_t read[4] = {};
    BusRequest request{0,
                       port,
                       0,
                       static_cast<std::uint16_t>(written.size()),
                       readCount,
                       written.data(),
                       readCount > 0 ? read : nullptr};
    return I2CACCESS(&request);
}

int OpenOrSay(const char* device) {
    const int fd = ::open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "vm_transfer_bench: %s: %s\n", device, std::strerror(errno));
    }
    return fd;
}

int BenchI2c(const char* device, std::uint16_t port, std::uint8_t reg) {
    setenv("CARDI2C_BUS", device, 1);
    int fd = OpenOrSay(device);
    if (fd < 0) {
        return 1;
    }
    unsigned long functions = 0;
    if (::ioctl(fd, I2C_FUNCS, &functions) < 0) {
        std::fprintf(stderr, "vm_transfer_bench: I2C_FUNCS: %s\n", std::strerror(errno));
        return 1;
    }
    const auto address = static_cast<__u16>(port >> 1);
    const bool plain = (functions & I2C_FUNC_I2C) != 0;
    if (!plain && ::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address)) < 0) {
        std::fprintf(stderr, "vm_transfer_bench: I2C_SLAVE: %s\n", std::strerror(errno));
        return 1;
    }
    std::uint8_t pointer = reg, byte = 0;
    std::uint8_t pair[2] = {reg, 0x5a};
    const Call bareRead = [&] {
        if (plain) {
            i2c_msg messages[2] = {{address, 0, 1, &pointer}, {address, I2C_M_RD, 1, &byte}};
            i2c_rdwr_ioctl_data transaction{messages, 2};
            return Errno(::ioctl(fd, I2C_RDWR, &transaction));
        }
        i2c_smbus_data data{};
        i2c_smbus_ioctl_data transaction{I2C_SMBUS_READ, reg, I2C_SMBUS_BYTE_DATA, &data};
        return Errno(::ioctl(fd, I2C_SMBUS, &transaction));
    };
    const Call bareWrite = [&] {
        if (plain) {
            i2c_msg message = {address, 0, 2, pair};
            i2c_rdwr_ioctl_data transaction{&message, 1};
            return Errno(::ioctl(fd, I2C_RDWR, &transaction));
        }
        i2c_smbus_data data{};
        data.byte = pair[1];
        i2c_smbus_ioctl_data transaction{I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE_DATA, &data};
        return Errno(::ioctl(fd, I2C_SMBUS, &transaction));
    };
    const std::string keptName = plain ? "kept open, I2C_RDWR" : "kept open, I2C_SMBUS";
    const std::string name(device);
    // The node opened for each transfer, as i2cget and i2cset do.
    const auto opened = [&](const Call& transfer) -> Call {
        return [&fd, device, address, transfer] {
            const int held = fd;
            fd = ::open(device, O_RDWR | O_CLOEXEC);
            unsigned long asked = 0;
            int error = fd < 0 ? errno : Errno(::ioctl(fd, I2C_FUNCS, &asked));
            if (error == 0) {
                error = Errno(::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address)));
            }
            if (error == 0) {
                error = transfer();
            }
            if (fd >= 0) {
                ::close(fd);
            }
            fd = held;
            return error;
        };
    };
    const Call libraryRead = [&] { return Library(port, {reg}, 1); };
    const Call libraryWrite = [&] { return Library(port, {reg, 0x5a}, 0); };
    bool good = true;
    for (const auto& [what, library, bare] :
         {std::tuple{" read", libraryRead, bareRead}, {" write", libraryWrite, bareWrite}}) {
        good = Compare((name + what).c_str(), library, opened(bare), "open..close") && good;
        good = Compare((name + what).c_str(), library, Locked(opened(bare)), "open..close+flock") &&
               good;
        good = Compare((name + what).c_str(), library, bare, keptName.c_str()) && good;
    }
    ::close(fd);
    return good ? 0 : 1;
}

int BenchVideo(const char* device) {
    setenv("CARDI2C_BUS", (std::string("v4l2:") + device).c_str(), 1);
    int fd = OpenOrSay(device);
    if (fd < 0) {
        return 1;
    }
    // Every call changes the standard, on either path: a driver may do
    // nothing for the standard it already has.
    bool secam = false;
    const Call library = [&] {
        secam = !secam;
        return Library(0x88, {0x01, static_cast<std::uint8_t>(secam ? 0x06 : 0x03)}, 0);
    };
    const Call bareSet = [&] {
        secam = !secam;
        v4l2_std_id standard = secam ? V4L2_STD_SECAM : V4L2_STD_PAL;
        return Errno(::ioctl(fd, VIDIOC_S_STD, &standard));
    };
    const Call bareSetGet = [&] {
        if (const int error = bareSet(); error != 0) {
            return error;
        }
        v4l2_std_id standard = 0;
        return Errno(::ioctl(fd, VIDIOC_G_STD, &standard));
    };
    // The node opened for each change, as v4l2-ctl does.
    const Call openedSetGet = [&] {
        const int held = fd;
        fd = ::open(device, O_RDWR | O_CLOEXEC);
        v4l2_capability capability{};
        int error = fd < 0 ? errno : Errno(::ioctl(fd, VIDIOC_QUERYCAP, &capability));
        if (error == 0) {
            error = bareSetGet();
        }
        if (fd >= 0) {
            ::close(fd);
        }
        fd = held;
        return error;
    };
    // The same, with what the library asks besides to choose the standard
    // of the new colour system with the current one's sound (the standard
    // now, the device's name, every standard the input has).
    const Call openedChoosing = [&] {
        const int held = fd;
        fd = ::open(device, O_RDWR | O_CLOEXEC);
        v4l2_capability capability{};
        v4l2_std_id now = 0;
        int error = fd < 0 ? errno : Errno(::ioctl(fd, VIDIOC_QUERYCAP, &capability));
        if (error == 0) {
            error = Errno(::ioctl(fd, VIDIOC_G_STD, &now));
        }
        if (error == 0) {
            error = Errno(::ioctl(fd, VIDIOC_QUERYCAP, &capability));
        }
        for (__u32 index = 0; error == 0 && index < 64; ++index) {
            v4l2_standard standard{};
            standard.index = index;
            if (::ioctl(fd, VIDIOC_ENUMSTD, &standard) < 0) {
                break;
            }
        }
        if (error == 0) {
            error = bareSetGet();
        }
        if (fd >= 0) {
            ::close(fd);
        }
        fd = held;
        return error;
    };
    const std::string name(device);
    bool good = Compare((name + " standard").c_str(), library, openedSetGet, "open..close");
    good =
        Compare((name + " standard").c_str(), library, openedChoosing, "open..close, choosing") &&
        good;
    good =
        Compare((name + " standard").c_str(), library, Locked(openedSetGet), "open..close+flock") &&
        good;
    good = Compare((name + " standard").c_str(), library, bareSetGet, "kept open, S_STD+G_STD") &&
           good;
    ::close(fd);
    return good ? 0 : 1;
}

int Usage() {
    std::fputs(
        "usage: vm_transfer_bench i2c /dev/i2c-N PORT REG\n"
        "       vm_transfer_bench video /dev/videoN\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "i2c") {
        const unsigned long port = std::strtoul(args[2].c_str(), nullptr, 0);
        const unsigned long reg = std::strtoul(args[3].c_str(), nullptr, 0);
        if (port > 0xFF || reg > 0xFF) {
            return Usage();
        }
        return BenchI2c(argv[2], static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(reg));
    }
    if (args.size() == 2 && args[0] == "video") {
        return BenchVideo(argv[2]);
    }
    return Usage();
}
