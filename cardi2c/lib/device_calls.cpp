// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace cardi2c {

namespace {

// Gives the hardware backends their system calls through a table of function pointers and wraps
// one device descriptor on top of it. Both ways of opening meet in OpenWith, which first closes
// what was open, and a failed call's errno becomes a 16-bit status in which 0 is kept for success.
// Ioctl needs a successful open before it.
int SystemOpen(const char* path, int flags) {
    return ::open(path, flags);
}
int SystemIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}
int SystemClose(int fd) {
    return ::close(fd);
}

}  // namespace

DeviceCalls DeviceCalls::System() {
    return {SystemOpen, SystemIoctl, SystemClose};
}

// An error whose low 16 bits are all 0, such as 0 or 65536, would read as success, so it becomes
// EIO.
std::uint16_t StatusFromErrno(int error) {
    const auto status = static_cast<std::uint16_t>(error);
    return status != 0 ? status : static_cast<std::uint16_t>(EIO);
}

DeviceFile::~DeviceFile() {
    Close();
}

std::uint16_t DeviceFile::Open(const std::string& path) {
    return OpenWith(path, O_RDWR | O_CLOEXEC);
}

std::uint16_t DeviceFile::OpenToAsk(const std::string& path) {
    return OpenWith(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::uint16_t DeviceFile::OpenWith(const std::string& path, int flags) {
    Close();
    fd_ = calls_.Open(path.c_str(), flags);
    return fd_ < 0 ? StatusFromErrno(errno) : 0;
}

void DeviceFile::Close() {
    if (fd_ >= 0) {
        calls_.Close(fd_);
        fd_ = -1;
    }
}

std::uint16_t DeviceFile::Ioctl(unsigned long request, void* argument) {
    return calls_.Ioctl(fd_, request, argument) < 0 ? StatusFromErrno(errno) : 0;
}

}  // namespace cardi2c
