// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/standard_switch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pads to two digits but doesn't cut wider values: 0x6 gives "06" and 0x1A6 gives "1A6". The
// buffer holds seven digits and the NUL.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Every step as a line, in the order it came.
class RecordedSteps final : public common::SwitchSteps {
  public:
    std::uint8_t ReadFormat() override {
        steps.push_back("read");
        return format;
    }
    void ShowCaption(const base::String& caption) override {
        steps.push_back("caption " + std::string(caption.Bytes()));
    }
    // Runs the edit at once, so whatever it calls on this object is recorded between "lock" and
    // "unlock"; a step made outside the hold would show outside that pair.
    void WithTableHeld(const std::function<void()>& edit) override {
        steps.push_back("lock");
        edit();
        steps.push_back("unlock");
    }
    std::int32_t AddRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value) override {
        std::string watched;
        // The counter is an int because an 8-bit one would wrap at 255 and never end the loop.
        // Counting upwards lists the registers in ascending order, however the set was built.
        for (int r = 0; r < 256; ++r) {
            if (registers.Contains(static_cast<std::uint8_t>(r))) {
                watched += " " + Hex(static_cast<unsigned>(r));
            }
        }
        steps.push_back("rule " + std::string(name.Bytes()) + " " + Hex(port) + watched + " " +
                        Hex(mask) + " " + Hex(value));
        // Handed back at full 32-bit width, so any narrowing seen in the "entry" lines was done by
        // the caller.
        return ruleId;
    }
    void AddRuleEntry(std::int32_t id, const common::EntryWords& e) override {
        steps.push_back("entry " + std::to_string(id) + " " + Hex(e.RegA) + " " + Hex(e.RegB) +
                        " " + Hex(e.AndMask) + " " + Hex(e.OrValue));
    }
    void WriteFormat(std::uint8_t reg, std::uint8_t value) override {
        steps.push_back("write " + Hex(reg) + " " + Hex(value));
    }

    std::uint8_t format = 0;
    std::int32_t ruleId = 1;
    std::vector<std::string> steps;
};

// The register write keeps the format's top five bits and replaces the low three: 0xA3 & 0xF8 |
// 0x06 is 0xA6, and 0x5E & 0xF8 | 0x03 is 0x5B. In the last row, 0x18000 keeps its low half
// 0x8000, which is -32768 when signed.
TEST(StandardSwitch, ReadCaptionRuleAndRegisterUnderOneHoldOfTheLock) {
    const struct {
        const char* what;
        bool toSecam;
        std::uint8_t format;
        std::int32_t ruleId;
        std::vector<std::string> steps;
    } cases[] = {
        {"to SECAM",
         true,
         0xA3,
         1,
         {"lock", "read", "caption &PAL", "rule NORMFLIP 88 01 0B 19 00 00", "entry 1 01 01 F8 06",
          "entry 1 19 19 00 A0", "entry 1 0B 0B FC 00", "write 01 A6", "unlock"}},
        {"to PAL",
         false,
         0x5E,
         3,
         {"lock", "read", "caption &SECAM", "rule NORMFLIP 88 01 0B 19 00 00",
          "entry 3 01 01 F8 03", "entry 3 19 19 00 72", "write 01 5B", "unlock"}},
        // The shared index is a 16-bit one, widened with its sign.
        {"an index past 16 bits",
         false,
         0x03,
         0x18000,
         {"lock", "read", "caption &SECAM", "rule NORMFLIP 88 01 0B 19 00 00",
          "entry -32768 01 01 F8 03", "entry -32768 19 19 00 72", "write 01 03", "unlock"}},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, since steps only accumulate.
        RecordedSteps steps;
        steps.format = c.format;
        steps.ruleId = c.ruleId;
        common::SwitchStandard(c.toSecam, steps);
        EXPECT_EQ(steps.steps, c.steps) << c.what;
    }
}

}  // namespace
