// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// vm_transfer: one I2CACCESS request as a program makes it, for the checks
// that the cardi2c tool cannot make (it reads and writes one register of
// the decoder only): other addresses, longer writes, reads without a
// register, reads of several bytes.
//
//   vm_transfer PORT [BYTE...] [-r COUNT]
//
// PORT is the 8-bit address; the BYTEs are written, then COUNT bytes read.
// Prints "status N", with the library's name for its own statuses, and
// "read XX XX ..." when the transfer read something; exits 0 whenever the
// request was made, 2 on a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cardi2c.h"

namespace {

std::optional<unsigned long> Number(const char* text, unsigned long high) {
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (*text == '\0' || *text == '-' || errno != 0 || *end != '\0' || value > high) {
        return std::nullopt;
    }
    return value;
}

const char* StatusName(unsigned status) {
    switch (status) {
        case CARDI2C_STATUS_BAD_REQUEST:
            return " (bad request)";
        case CARDI2C_STATUS_NO_BACKEND:
            return " (no backend)";
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            return " (standard not taken)";
        case CARDI2C_STATUS_LIBRARY_FAULT:
            return " (library fault)";
        case CARDI2C_STATUS_UNSUPPORTED:
            return " (unsupported)";
        case CARDI2C_STATUS_NOT_CAPTURE:
            return " (not capture)";
        case CARDI2C_STATUS_NO_SUCH_STANDARD:
            return " (no such standard)";
        default:
            return "";
    }
}

int Usage() {
    std::fputs("usage: vm_transfer PORT [BYTE...] [-r COUNT]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const auto port = Number(argv[1], 0xFF);
    if (!port) {
        return Usage();
    }
    std::vector<std::uint8_t> written;
    unsigned long readCount = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 2 == argc) {
            const auto count = Number(argv[i + 1], 0xFFFF);
            if (!count) {
                return Usage();
            }
            readCount = *count;
            break;
        }
        const auto byte = Number(argv[i], 0xFF);
        if (!byte) {
            return Usage();
        }
        written.push_back(static_cast<std::uint8_t>(*byte));
    }
    std::vector<std::uint8_t> read(readCount);
    BusRequest request{0,
                       static_cast<std::uint16_t>(*port),
                       0,
                       static_cast<std::uint16_t>(written.size()),
                       static_cast<std::uint16_t>(readCount),
                       written.empty() ? nullptr : written.data(),
                       read.empty() ? nullptr : read.data()};
    const unsigned status = static_cast<unsigned>(I2CACCESS(&request));
    std::printf("status %u%s\n", status, StatusName(status));
    if (status == 0 && !read.empty()) {
        std::fputs("read", stdout);
        for (const std::uint8_t byte : read) {
            std::printf(" %02x", byte);
        }
        std::putchar('\n');
    }
    return 0;
}
