// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A kernel whose drivers answer as the fuzzer's input says: each open and
// each ioctl fails with an error number of the input's choice or succeeds,
// and what a successful ioctl hands back (the bytes of its argument that
// the kernel writes, every one of them) is the input's too.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstring>

#include "cardi2c/lib/device_calls.h"

namespace fuzz_driver {

// The input that the fake answers from, for one run of the target.
inline FuzzedDataProvider*& Replies() {
    static FuzzedDataProvider* replies = nullptr;
    return replies;
}

constexpr int kErrors[] = {EIO,    EREMOTEIO, ENXIO,  EINVAL, ETIMEDOUT, EBUSY,
                           ENOTTY, EAGAIN,    ENODEV, ENOENT, EACCES,    ENODATA};

// Fails one time in eight, with an error of the input's choice.
inline bool Fails() {
    FuzzedDataProvider& replies = *Replies();
    if (replies.ConsumeIntegralInRange<int>(0, 7) != 0) {
        return false;
    }
    errno = kErrors[replies.ConsumeIntegralInRange<std::size_t>(0, std::size(kErrors) - 1)];
    return true;
}

// Fills `size` bytes at `out` from the input (zero where it has run out).
inline void Fill(void* out, std::size_t size) {
    std::memset(out, 0, size);
    Replies()->ConsumeData(out, size);
}

inline int Open(const char*, int) {
    return Fails() ? -1 : 3;
}

inline int Close(int) {
    return 0;
}

}  // namespace fuzz_driver
