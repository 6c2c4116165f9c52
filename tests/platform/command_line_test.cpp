// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

// ParamStr cuts the joined line at blanks and control characters, so the borders between the
// arguments are lost: "a b" and "c" give "a" as the first and "b" as the second. Empty arguments
// leave no run to count, and an index past the last run gives an empty string.
TEST(CommandLine, ArgumentsAreRunsAboveTheSpaceAndQuotesMeanNothing) {
    const struct {
        std::vector<std::string> arguments;
        const char* first;
        const char* second;
    } cases[] = {
        {{}, "", ""},
        {{"/eng"}, "/eng", ""},
        {{" /eng"}, "/eng", ""},
        {{"\t/eng\n", "x"}, "/eng", "x"},
        {{"\"/eng\""}, "\"/eng\"", ""},
        {{"a b", "c"}, "a", "b"},
        {{"", "", "/eng"}, "/eng", ""},
        {{"/eng/x"}, "/eng/x", ""},
    };
    for (const auto& c : cases) {
        const std::string line = platform::CommandLine(c.arguments);
        EXPECT_EQ(platform::ParamStr(line, 1).Bytes(), c.first) << line;
        EXPECT_EQ(platform::ParamStr(line, 2).Bytes(), c.second) << line;
    }
}

// In contrast to ParamStr, RequestedInfo compares each argument whole and by case, so a space on
// either side or a small v gives kNone. Other arguments are passed over: in {"/eng", "--help"} the
// second one still counts.
TEST(CommandLine, HelpAndVersionAreWholeArgumentsAndTheFirstWins) {
    using platform::InfoRequest;
    const struct {
        std::vector<std::string> arguments;
        InfoRequest request;
    } cases[] = {
        {{}, InfoRequest::kNone},
        {{"/eng"}, InfoRequest::kNone},
        {{"--help"}, InfoRequest::kHelp},
        {{"-h"}, InfoRequest::kHelp},
        {{"--version"}, InfoRequest::kVersion},
        {{"-V"}, InfoRequest::kVersion},
        {{"/eng", "--help"}, InfoRequest::kHelp},
        {{"-V", "-h"}, InfoRequest::kVersion},
        {{"--help", "--version"}, InfoRequest::kHelp},
        {{" --help"}, InfoRequest::kNone},
        {{"--help "}, InfoRequest::kNone},
        {{"-help"}, InfoRequest::kNone},
        {{"-v"}, InfoRequest::kNone},
        {{"/?"}, InfoRequest::kNone},
        {{"--helpful"}, InfoRequest::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::RequestedInfo(c.arguments), c.request)
            << platform::CommandLine(c.arguments);
    }
}

}  // namespace
