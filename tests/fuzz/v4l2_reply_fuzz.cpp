// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The V4L2 backend and the node listing on a driver that answers anything:
// every byte that an ioctl hands back (the capability with its card name,
// unterminated or not; the standard; the inputs, their names and indexes)
// and every failure, in the order the input gives. Nothing may be read
// outside what the driver filled (AddressSanitizer watches), and the
// listing keeps one line for each node, starting with its path.
#include <linux/videodev2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cardi2c/lib/v4l2_backend.h"
#include "fake_driver.h"

namespace {

int Ioctl(int, unsigned long request, void* argument) {
    if (fuzz_driver::Fails()) {
        return -1;
    }
    // What the kernel writes back into the argument: all of it, for the
    // ioctls that read.
    if ((_IOC_DIR(request) & _IOC_READ) != 0) {
        fuzz_driver::Fill(argument, _IOC_SIZE(request));
    }
    return 0;
}

// Each line of the listing is one node's: its path, then a tab or " (".
void CheckListing(const std::string& list, const std::vector<std::string>& paths) {
    bool node = false;  // a node's line came before: its inputs' lines may follow
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\n', at);
        if (end == std::string::npos) {
            std::abort();  // every line ends
        }
        const std::string_view line(list.data() + at, end - at);
        bool known = node && line.starts_with("\tinput ");
        for (const std::string& path : paths) {
            known = known || (line.starts_with(path) && line.size() > path.size() &&
                              line[path.size()] == '\t');
        }
        if (!known || line.find('\0') != std::string_view::npos) {
            std::abort();
        }
        node = node || !line.starts_with('\t');
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider replies(data, size);
    fuzz_driver::Replies() = &replies;
    const cardi2c::DeviceCalls calls{fuzz_driver::Open, Ioctl, fuzz_driver::Close};
    const cardi2c::SystemPaths nowhere{"/nonexistent/sys", "/nonexistent/dev"};
    cardi2c::LibraryState state{};
    cardi2c::PowerOn(state);
    cardi2c::V4l2Backend video("/dev/video0", calls, cardi2c::FixedState(state), nowhere);
    const std::vector<std::string> nodes = {"/dev/video0", "/dev/video1"};
    for (int step = 0; step < 16 && replies.remaining_bytes() > 0; ++step) {
        switch (replies.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: {  // the program reads register 0x01 (and the next, maybe)
                const std::uint8_t reg = replies.ConsumeIntegral<std::uint8_t>();
                const auto count = replies.ConsumeIntegralInRange<std::uint16_t>(1, 3);
                std::vector<std::uint8_t> read(count);
                video.Transfer({0, 0x88, 0, 1, count, &reg, read.data()});
                break;
            }
            case 1: {  // and writes it: PAL, SECAM or another code
                const std::uint8_t bytes[2] = {replies.ConsumeIntegral<std::uint8_t>(),
                                               replies.ConsumeIntegral<std::uint8_t>()};
                video.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr});
                break;
            }
            case 2:
                CheckListing(cardi2c::ListVideoNodes(nodes, calls), nodes);
                break;
            case 3:
                (void)cardi2c::DescribeInputs("/dev/video0", calls);
                break;
            case 4:
                video.Reach();
                break;
            case 5: {  // what the signal is, in words that are one line
                const std::string words =
                    cardi2c::SignalWords(cardi2c::DetectSignalAt("/dev/video0", calls));
                if (words.find('\n') != std::string::npos) {
                    std::abort();
                }
                break;
            }
            default:
                video.Release();
                break;
        }
    }
    fuzz_driver::Replies() = nullptr;
    return 0;
}
