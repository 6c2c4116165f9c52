#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
