// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/standard_switch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the switch between PAL and SECAM against a fake that touches no device. The fake takes its
// answers from fields that a test sets first and logs the switch's calls as lines of text. A test
// then calls SwitchStandard once per case and compares the log, or its tail, with the expected
// lines, so the order of the steps is checked along with their arguments. Where a test lends the
// fake a block, its bytes are compared as well. Numbers go into the log as hex, except rule ids
// and write statuses, which are decimal.
std::string Hex(unsigned value) {
    // Room for seven digits and the NUL; snprintf would cut anything longer. A small value is
    // padded to two digits, so 6 reads "06".
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Every step as a line, in the order it came.
class RecordedSteps final : public common::SwitchSteps {
  public:
    std::optional<std::uint8_t> ReadFormat() override {
        steps.push_back(readFails ? "read failed" : "read");
        return readFails ? std::nullopt : std::optional(format);
    }
    void ShowCaption(const base::String& caption) override {
        steps.push_back("caption " + std::string(caption.Bytes()));
    }
    // Runs the edit at once, between the two lines, so a step logged between "lock" and "unlock"
    // was made during the hold.
    void WithTableHeld(const std::function<void()>& edit) override {
        steps.push_back("lock");
        edit();
        steps.push_back("unlock");
    }
    std::int32_t AddRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value) override {
        std::string watched;
        // The counter is an int because an 8-bit one would wrap before 256 and never end the loop.
        // Registers come out in ascending order, however the caller listed them: "01 0B 19".
        for (int r = 0; r < 256; ++r) {
            if (registers.Contains(static_cast<std::uint8_t>(r))) {
                watched += " " + Hex(static_cast<unsigned>(r));
            }
        }
        steps.push_back("rule " + std::string(name.Bytes()) + " " + Hex(port) + watched + " " +
                        Hex(mask) + " " + Hex(value));
        return ruleId;
    }
    void AddRuleEntry(std::int32_t id, const common::EntryWords& e) override {
        steps.push_back("entry " + std::to_string(id) + " " + Hex(e.RegA) + " " + Hex(e.RegB) +
                        " " + Hex(e.AndMask) + " " + Hex(e.OrValue));
    }
    // Leaves no line in the log, so the expected steps say nothing about when the table is asked
    // for.
    SharedBlock* Table() override { return block; }
    std::uint16_t WriteFormat(std::uint8_t reg, std::uint8_t value) override {
        steps.push_back("write " + Hex(reg) + " " + Hex(value));
        // Dirties the block before the status is returned. Without this, a failed switch that
        // restored nothing would still pass the byte comparison.
        if (block != nullptr) {
            block->RuleCount = 9;  // what the rule operations left there
            block->RuleTable[0].Name[0] = 9;
        }
        return writeStatus;
    }
    std::optional<std::uint8_t> ReadBack() override {
        steps.push_back("read back");
        return after;
    }
    void ReportWrite(std::uint16_t status, std::uint8_t reg, std::uint8_t value) override {
        steps.push_back("report " + std::to_string(status) + " " + Hex(reg) + " " + Hex(value));
    }

    std::uint8_t format = 0;
    bool readFails = false;
    // 0 stands for a write that went through; the failure test uses 16.
    std::uint16_t writeStatus = 0;
    // Empty means that the read back gave nothing.
    std::optional<std::uint8_t> after;
    // Wider than 16 bits so that a test can hand out an id that does not fit the shared index.
    std::int32_t ruleId = 1;
    SharedBlock* block = nullptr;
    std::vector<std::string> steps;
};

TEST(StandardSwitch, ReadCaptionRuleAndRegisterUnderOneHoldOfTheLock) {
    // The written byte keeps the upper five bits of the one read and replaces the lower three:
    // 0xA3 & 0xF8 | 0x06 is 0xA6, and 0x5E & 0xF8 | 0x03 is 0x5B. The last case is on PAL already
    // and still goes through every step. Its id 0x18000 keeps only 0x8000, which is -32768 as a
    // signed word.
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
        RecordedSteps steps;
        steps.format = c.format;
        steps.ruleId = c.ruleId;
        const common::SwitchOutcome outcome = common::SwitchStandard(c.toSecam, steps);
        EXPECT_EQ(steps.steps, c.steps) << c.what;
        EXPECT_TRUE(outcome.Read) << c.what;
        EXPECT_EQ(outcome.Write, 0) << c.what;
        EXPECT_FALSE(outcome.After.has_value()) << c.what;
    }
}

// A read that failed has been reported; nothing is written from the byte
// it did not give, and neither the caption nor the table changes.
TEST(StandardSwitch, AFailedReadEndsTheSwitchBeforeAnythingIsWritten) {
    for (const bool toSecam : {true, false}) {
        RecordedSteps steps;
        steps.readFails = true;
        // Asks for a read back too, yet none may be logged after a failed read.
        const common::SwitchOutcome outcome = common::SwitchStandard(toSecam, steps, true);
        EXPECT_EQ(steps.steps, (std::vector<std::string>{"lock", "read failed", "unlock"}));
        EXPECT_FALSE(outcome.Read);
        // Write is 0 here although nothing was written, so a caller has to look at Read first.
        EXPECT_EQ(outcome.Write, 0);
        EXPECT_FALSE(outcome.After.has_value());
    }
}

// A write that fails leaves the table as it was before the switch, byte for
// byte, under the same hold; the caption then names what the decoder is on
// (as read back, else as read before), and the failure is told last, once
// the hold is let go.
TEST(StandardSwitch, AFailedWritePutsTheTableBackAndTheCaptionOnTheDecoder) {
    const struct {
        const char* what;
        bool toSecam;
        std::uint8_t format;
        std::optional<std::uint8_t> after;
        const char* caption;  // after the failed write
    } cases[] = {
        {"to SECAM, PAL read back", true, 0x03, 0x03, "caption &SECAM"},
        {"to PAL, SECAM read back", false, 0x06, 0x06, "caption &PAL"},
        {"to SECAM, nothing read back: as read before", true, 0xA3, std::nullopt, "caption &SECAM"},
        {"to PAL, nothing read back: as read before", false, 0x5E, std::nullopt, "caption &PAL"},
        {"to PAL, another program's SECAM read back", false, 0x06, 0x66, "caption &PAL"},
    };
    for (const auto& c : cases) {
        auto block = std::make_unique<SharedBlock>();
        // A nonzero fill makes a restore that clears unused bytes show up in the comparison.
        std::memset(block.get(), 0xA5, sizeof(SharedBlock));
        // Differs from the 9 that WriteFormat leaves, so the count has to be put back too.
        block->RuleCount = 2;
        const auto before = std::make_unique<SharedBlock>(*block);
        RecordedSteps steps;
        steps.block = block.get();
        steps.format = c.format;
        steps.writeStatus = 16;
        steps.after = c.after;
        // No read back is asked for here; the failed write alone brings it about.
        const common::SwitchOutcome outcome = common::SwitchStandard(c.toSecam, steps);
        EXPECT_EQ(std::memcmp(block.get(), before.get(), sizeof(SharedBlock)), 0) << c.what;
        // Guards the iterator arithmetic below, which must not step in front of the first element.
        ASSERT_GE(steps.steps.size(), 5u) << c.what;
        const std::vector<std::string> last(steps.steps.end() - 4, steps.steps.end());
        // The report names the byte that was tried, not the one read back: 0xA3 to SECAM gives
        // "report 16 01 A6".
        const std::uint8_t written = (c.format & 0xF8) | (c.toSecam ? 0x06 : 0x03);
        EXPECT_EQ(last, (std::vector<std::string>{"read back", c.caption, "unlock",
                                                  "report 16 01 " + Hex(written)}))
            << c.what;
        EXPECT_TRUE(outcome.Read) << c.what;
        EXPECT_EQ(outcome.Write, 16) << c.what;
        EXPECT_EQ(outcome.After, c.after) << c.what;
    }
}

// The tool reads the register back after a write that went through, under
// the switch's own hold: no other program's switch comes in between.
TEST(StandardSwitch, AReadBackIsUnderTheSameHold) {
    RecordedSteps steps;
    steps.format = 0x03;
    steps.after = 0x06;
    const common::SwitchOutcome outcome = common::SwitchStandard(true, steps, true);
    ASSERT_GE(steps.steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.steps.end() - 3, steps.steps.end()),
              (std::vector<std::string>{"write 01 06", "read back", "unlock"}));
    EXPECT_EQ(outcome.After, std::optional<std::uint8_t>(0x06));
}

TEST(StandardSwitch, TheCaptionOffersTheOtherStandard) {
    // The upper bits play no part: 0x03 and 0xA3 both end in 3 and offer SECAM. The bytes ending
    // in 6, 0 and 7 offer PAL.
    const struct {
        std::uint8_t format;
        const char* caption;
    } cases[] = {
        {0x03, "&SECAM"}, {0xA3, "&SECAM"}, {0x06, "&PAL"}, {0x00, "&PAL"}, {0x07, "&PAL"}};
    for (const auto& c : cases) {
        // The plus promotes the byte to int, so a failure prints a number and not a character.
        EXPECT_EQ(std::string(common::CaptionFor(c.format).Bytes()), c.caption) << +c.format;
    }
}

}  // namespace
