#include "device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace cardi2c {

namespace {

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

std::uint16_t StatusFromErrno(int error) {
    const auto status = static_cast<std::uint16_t>(error);
    return status != 0 ? status : static_cast<std::uint16_t>(EIO);
}

}  // namespace cardi2c
