// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The system calls that the hardware backends make; tests put a fake in
// their place.
#pragma once

#include <cstdint>
#include <string>

namespace cardi2c {

struct DeviceCalls {
    int (*Open)(const char* path, int flags);
    int (*Ioctl)(int fd, unsigned long request, void* argument);
    int (*Close)(int fd);
    static DeviceCalls System();
};

// The status word for a failed system call: its error number, never 0.
std::uint16_t StatusFromErrno(int error);

// A device node, open only while it is used: for one transaction, or for
// a batch of them under the block's lock. A node held open would keep its
// driver from letting the device go (an unbind waits for the last close)
// and a card that comes back would come back under another number.
class DeviceFile {
  public:
    explicit DeviceFile(DeviceCalls calls) : calls_(calls) {}
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Opens `path` read-write: 0, or the error number of opening it.
    std::uint16_t Open(const std::string& path);
    // Opens `path` only to ask it what it is: read-only, and without
    // waiting for a device that is busy.
    std::uint16_t OpenToAsk(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // One ioctl on the open device: 0, or its error number.
    std::uint16_t Ioctl(unsigned long request, void* argument);
    void Close();

  private:
    std::uint16_t OpenWith(const std::string& path, int flags);

    DeviceCalls calls_;
    int fd_ = -1;
};

}  // namespace cardi2c
