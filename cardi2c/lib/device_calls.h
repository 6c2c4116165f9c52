// The system calls that the hardware backends make; tests put a fake in
// their place.
#pragma once

#include <cstdint>

namespace cardi2c {

struct DeviceCalls {
    int (*Open)(const char* path, int flags);
    int (*Ioctl)(int fd, unsigned long request, void* argument);
    int (*Close)(int fd);
    static DeviceCalls System();
};

// The status word for a failed system call: its error number, never 0.
std::uint16_t StatusFromErrno(int error);

}  // namespace cardi2c
