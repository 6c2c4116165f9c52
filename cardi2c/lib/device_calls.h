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

// A device node, opened read-write on first use and closed at the end.
class DeviceFile {
  public:
    DeviceFile(std::string path, DeviceCalls calls) : path_(std::move(path)), calls_(calls) {}
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // 0 once the device is open, or the error number of opening it.
    std::uint16_t Open();
    // One ioctl on the open device: 0, or its error number.
    std::uint16_t Ioctl(unsigned long request, void* argument);

  private:
    std::string path_;
    DeviceCalls calls_;
    int fd_ = -1;
};

}  // namespace cardi2c
