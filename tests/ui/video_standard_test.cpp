// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/video_standard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "common/shared_rules.h"
#include "common/standard_switch.h"
#include "support/program.h"
#include "support/recording_profiles.h"

namespace {

using testing_support::CaptionRecorder;
using testing_support::FakeBusEntry;
using testing_support::Program;
using testing_support::SecamRulesFile;

struct Switcher : Program<FakeBusEntry> {
    using Program::Program;
    // The decoder answers the next reads with these bytes.
    void Reads(std::initializer_list<int> bytes) {
        for (int b : bytes) {
            entry.answers.push_back({0, std::string(1, static_cast<char>(b))});
        }
    }
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const auto& r : entry.requests) {
            if (r.ReadCount == 0) {
                writes.push_back(r.Written);
            }
        }
        return writes;
    }
    int Reads() const {
        int reads = 0;
        for (const auto& r : entry.requests) {
            reads += r.ReadCount == 1 && r.Written == "\x01";
        }
        return reads;
    }
    // The one NORMFLIP rule of the table, as (RegA RegB AndMask OrValue) rows.
    std::vector<std::vector<int>> SharedEntries() const {
        EXPECT_EQ(block->RuleCount, 1);
        const SharedRule& rule = block->RuleTable[0];
        EXPECT_EQ(rule.Name[0], 8);
        EXPECT_EQ(std::memcmp(rule.Name + 1, "NORMFLIP", 8), 0);
        EXPECT_EQ(+rule.WatchPort, 0x88);
        EXPECT_EQ(+rule.WatchMask, 0);
        EXPECT_EQ(+rule.WatchValue, 0);
        EXPECT_EQ(std::memcmp(rule.WatchRegs, ui::WatchedRegisters.Bytes.data(), 32), 0);
        std::vector<std::vector<int>> rows;
        for (int n = 0; n < rule.EntryCount; ++n) {
            const RuleEntry& e = rule.Entries[n];
            rows.push_back({e.RegA, e.RegB, e.AndMask, e.OrValue});
        }
        return rows;
    }
    CaptionRecorder button;
};

const std::vector<std::vector<int>> kSecamRows = {
    {0x01, 0x01, 0xF8, 0x06}, {0x19, 0x19, 0x00, 0xA0}, {0x0B, 0x0B, 0xFC, 0x00}};
const std::vector<std::vector<int>> kPalRows = {{0x01, 0x01, 0xF8, 0x03}, {0x19, 0x19, 0x00, 0x72}};

TEST(VideoStandard, OneClickReadsTwiceThenSetsCaptionRuleAndRegister) {
    const struct {
        int first, second;    // the two reads of the click
        const char* caption;  // after the click
        std::string written;
        const std::vector<std::vector<int>>* rows;
    } cases[] = {
        {0x03, 0x03, "&PAL", "\x01\x06", &kSecamRows},
        {0xA3, 0xA3, "&PAL", "\x01\xA6", &kSecamRows},
        {0x5E, 0x5E, "&SECAM", "\x01\x5B", &kPalRows},
        {0x00, 0x00, "&SECAM", "\x01\x03", &kPalRows},
        {0x07, 0x07, "&SECAM", "\x01\x03", &kPalRows},
        {0x03, 0x86, "&PAL", "\x01\x86", &kSecamRows},  // it changed between the two reads
    };
    for (const auto& c : cases) {
        Switcher s;
        s.Reads({c.first, c.second});
        s.standard.ToggleStandard(s.button);
        EXPECT_EQ(s.Reads(), 2) << c.first;
        EXPECT_EQ(s.button.captions, std::vector<std::string>{c.caption}) << c.first;
        EXPECT_EQ(s.Writes(), std::vector<std::string>{c.written}) << c.first;
        EXPECT_EQ(s.SharedEntries(), *c.rows) << c.first;
        EXPECT_FALSE(std::filesystem::exists(s.RulesFile())) << "the rules file is left alone";
    }
}

TEST(VideoStandard, TheCaptionNamesTheStandardToSwitchTo) {
    const struct {
        int format;
        const char* caption;
    } cases[] = {
        {0x03, "&SECAM"}, {0xA3, "&SECAM"}, {0x5E, "&PAL"}, {0x00, "&PAL"}, {0x06, "&PAL"}};
    for (const auto& c : cases) {
        Switcher s;
        s.Reads({c.format});
        s.standard.SetSwitchCaption(s.button);
        EXPECT_EQ(s.button.captions, std::vector<std::string>{c.caption}) << c.format;
        EXPECT_EQ(s.Reads(), 1);
    }
}

// A caption that may have gone stale is set again from what the decoder
// says now; when it cannot be read, the caption stays as it is and nothing
// is shown: the user asked for nothing.
TEST(VideoStandard, ARefreshSetsTheCaptionOnlyFromARead) {
    const struct {
        const char* name;
        std::uint16_t status;
        int format;
        std::vector<std::string> captions;
    } cases[] = {
        {"PAL", 0, 0x03, {"&SECAM"}},
        {"SECAM", 0, 0xA6, {"&PAL"}},
        {"a failed read", 5, 0x03, {}},
        {"a failed read of status 1", 1, 0x06, {}},
    };
    for (const auto& c : cases) {
        Switcher s;
        s.entry.answers.push_back({c.status, std::string(1, static_cast<char>(c.format))});
        s.standard.RefreshSwitchCaption(s.button);
        EXPECT_EQ(s.button.captions, c.captions) << c.name;
        EXPECT_TRUE(s.boxes.shown.empty()) << c.name;
        EXPECT_EQ(s.Reads(), 1) << c.name;
    }
}

TEST(VideoStandard, TwoClicksFromPalLeaveOnePalRule) {
    Switcher s;
    s.Reads({0x03, 0x03, 0x06, 0x06});
    s.standard.ToggleStandard(s.button);
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(s.button.captions, (std::vector<std::string>{"&PAL", "&SECAM"}));
    EXPECT_EQ(s.Writes(), (std::vector<std::string>{"\x01\x06", "\x01\x03"}));
    EXPECT_EQ(s.SharedEntries(), kPalRows);
}

// One failure, one box: a read that fails ends the click with its box,
// and nothing is written from a register that could not be read.
TEST(VideoStandard, AFailedReadShowsOneBoxAndWritesNothing) {
    const struct {
        const char* failing;
        std::deque<FakeBusEntry::Answer> answers;
        std::size_t transfers;
    } cases[] = {
        // The library left a PAL byte behind: it is not used.
        {"first read", {{13, "\x03"}, {0, "\x03"}, {0, ""}}, 1},
        {"second read", {{0, "\x03"}, {61, "\x03"}, {0, ""}}, 2},
        {"first read, the card gone", {{264, ""}}, 1},
    };
    for (const auto& c : cases) {
        Switcher s;
        s.entry.failureText = "the library's words";
        s.entry.answers = c.answers;
        s.standard.ToggleStandard(s.button);
        EXPECT_EQ(s.entry.requests.size(), c.transfers) << c.failing;
        EXPECT_TRUE(s.Writes().empty()) << c.failing;
        EXPECT_TRUE(s.button.captions.empty()) << c.failing;
        EXPECT_EQ(s.block->RuleCount, 0) << c.failing;
        ASSERT_EQ(s.boxes.shown.size(), 1u) << c.failing;
        EXPECT_EQ(s.boxes.shown[0].Text.rfind("Error #", 0), 0u) << c.failing;
        EXPECT_NE(s.boxes.shown[0].Text.find("occured while reading from port 0x88"),
                  std::string::npos)
            << c.failing;
        EXPECT_EQ(s.boxes.shown[0].Detail, "the library's words") << c.failing;
        EXPECT_NE(s.button.statuses.back(), 0) << c.failing;
    }
}

// A write that fails (a video device that another program streams from)
// leaves the shared table as it was before the click, byte for byte: the
// rule NORMFLIP of the standard that stays, or none where there was none.
// The caption names the standard the decoder is on; one box tells it.
TEST(VideoStandard, AFailedWriteLeavesTheTableAsItWas) {
    for (const bool hadRule : {false, true}) {
        Switcher s;
        common::SharedRuleTable table(*s.block);
        table.AddSharedRule(base::Ascii("other"), 0x90, base::RegisterSet(), 0, 0);
        if (hadRule) {
            s.Reads({0x06, 0x06});  // a first click, to PAL
            s.standard.ToggleStandard(s.button);
            table.AddSharedRule(base::Ascii("later"), 0x92, base::RegisterSet(), 0, 0);
        }
        const auto before = std::make_unique<SharedBlock>(*s.block);
        const std::size_t transfersBefore = s.entry.requests.size();
        s.button.captions.clear();
        s.entry.answers = {{0, "\x03"}, {0, "\x03"}, {16, ""}, {0, "\x03"}};
        s.standard.ToggleStandard(s.button);
        EXPECT_EQ(std::memcmp(s.block.get(), before.get(), sizeof(SharedBlock)), 0) << hadRule;
        EXPECT_EQ(s.entry.requests.size() - transfersBefore, 4u) << hadRule;
        EXPECT_EQ(s.Writes().back(), "\x01\x06") << hadRule;
        EXPECT_EQ(s.entry.requests.back().Written, "\x01") << "read back";
        for (const auto& request : s.entry.requests) {
            EXPECT_GE(request.LockDepth, 1) << hadRule;
        }
        // "&PAL" as the switch begins, then what the decoder is on.
        EXPECT_EQ(s.button.captions, (std::vector<std::string>{"&PAL", "&SECAM"})) << hadRule;
        ASSERT_EQ(s.boxes.shown.size(), 1u) << hadRule;
        EXPECT_EQ(s.boxes.shown[0].Text,
                  "Error #16 occured while sending commands [0x01 0x06] to I2C device.");
        EXPECT_EQ(s.boxes.shown[0].LockDepth, 0);
    }
}

// The caption went stale (another program switched the decoder): a click
// never switches to the standard that the caption does not name. When the
// decoder is already on the one it offers, the click sets the caption
// right and writes nothing.
TEST(VideoStandard, AClickNeverSwitchesToTheStandardTheCaptionDoesNotName) {
    const struct {
        const char* caption;  // on show before the click
        int read;
        std::vector<std::string> writes;
        std::vector<std::string> captions;  // set by the click
    } cases[] = {
        {"&SECAM", 0x06, {}, {"&PAL"}},
        {"&SECAM", 0x00, {}, {"&PAL"}},
        {"&PAL", 0x03, {}, {"&SECAM"}},
        {"&PAL", 0xA3, {}, {"&SECAM"}},
        {"&SECAM", 0x03, {"\x01\x06"}, {"&PAL"}},
        {"&PAL", 0x06, {"\x01\x03"}, {"&SECAM"}},
        {"cbSwitch", 0x06, {"\x01\x03"}, {"&SECAM"}},  // nothing offered yet: the register says
    };
    for (const auto& c : cases) {
        Switcher s;
        s.button.captions = {c.caption};
        s.Reads({c.read, c.read});
        s.standard.ToggleStandard(s.button);
        EXPECT_EQ(s.Writes(), c.writes) << c.caption << " " << c.read;
        EXPECT_EQ(std::vector<std::string>(s.button.captions.begin() + 1, s.button.captions.end()),
                  c.captions)
            << c.caption << " " << c.read;
        EXPECT_EQ(s.block->RuleCount, c.writes.empty() ? 0 : 1) << c.caption << " " << c.read;
        EXPECT_TRUE(s.boxes.shown.empty());
    }
}

TEST(VideoStandard, WithoutABlockTheDecoderStillSwitches) {
    Switcher s(false);
    s.dir.Write("busrules.ini", SecamRulesFile());
    s.Reads({0x03, 0x03});
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(s.Writes(), std::vector<std::string>{"\x01\x06"});
    EXPECT_EQ(s.button.captions, std::vector<std::string>{"&PAL"});
    EXPECT_EQ(s.block->RuleCount, 0);
    EXPECT_FALSE(s.standard.IsStartupSecam());
    s.standard.SetStartupSecam(false);
    s.standard.SetStartupSecam(true);
    EXPECT_EQ(s.RulesText(), SecamRulesFile());
}

TEST(VideoStandard, StartupSecamWritesTheSecamRuleWhateverTheDecoderSays) {
    Switcher s;
    s.standard.SetStartupSecam(true);
    EXPECT_EQ(s.RulesText(), SecamRulesFile());
    s.standard.SetStartupSecam(true);  // the second replaces the first
    EXPECT_EQ(s.RulesText(), SecamRulesFile());
    EXPECT_TRUE(s.standard.IsStartupSecam());
    EXPECT_TRUE(s.entry.requests.empty());  // neither read nor written
    EXPECT_EQ(s.block->RuleCount, 0);       // the shared rule is not touched

    s.standard.SetStartupSecam(false);
    EXPECT_EQ(s.RulesText(), "[Rules]\r\nNORMFLIP=\r\n");
    EXPECT_FALSE(s.standard.IsStartupSecam());
    s.standard.SetStartupSecam(false);  // deleting what is gone writes the same
    EXPECT_EQ(s.RulesText(), "[Rules]\r\nNORMFLIP=\r\n");
}

// The cardi2c tool has no rule registry, and writes "SECAM on startup" with
// the same writes, accessors and bytes as the check box.
TEST(VideoStandard, StartupSecamOfTheToolIsTheCheckBoxsByteForByte) {
    const char* const files[] = {
        nullptr,
        "[Rules]\r\nNORMFLIP=1\r\nOTHER=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nExtra=1\r\n"
        "[OTHER]\r\nWatchPort=90\r\n",
        "; settings\n[rules]\nnormflip=0\n\n; the next one\n[Normflip]\nReg7=01 01 00 00\n",
        "[Rules]\nNORMFLIP=\n",
    };
    for (const char* file : files) {
        for (const bool on : {true, false}) {
            Switcher window, tool;
            if (file != nullptr) {
                window.dir.Write("busrules.ini", file);
                tool.dir.Write("busrules.ini", file);
            }
            testing_support::RecordingProfiles windowFiles(window.dir.Path());
            testing_support::RecordingProfiles toolFiles(tool.dir.Path());
            rules::Rules rules{window.link, window.registry, windowFiles};
            ui::VideoStandard standard{window.transfers, rules};
            standard.SetStartupSecam(on);
            common::SetStartupSecamRule(toolFiles, on);
            const std::string what =
                std::string(file != nullptr ? file : "no file") + (on ? ", on" : ", off");
            EXPECT_EQ(toolFiles.calls, windowFiles.calls) << what;
            EXPECT_EQ(toolFiles.opened, windowFiles.opened) << what;
            EXPECT_EQ(toolFiles.released, toolFiles.opened) << what;
            EXPECT_EQ(tool.RulesText(), window.RulesText()) << what;
            EXPECT_EQ(common::StartupSecamRuleSet(toolFiles), on) << what;
            EXPECT_EQ(standard.IsStartupSecam(), on) << what;
        }
    }
}

TEST(VideoStandard, TheEntriesReachTheRuleWhereverItLandsInTheTable) {
    Switcher s;
    // Other programs' rules before ours: NORMFLIP lands at index 40.
    common::SharedRuleTable table(*s.block);
    for (int i = 0; i < 39; ++i) {
        table.AddSharedRule(base::Ascii("other"), 0x90, base::RegisterSet(), 0, 0);
    }
    s.Reads({0x03, 0x03});
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(table.Find(base::Ascii("NORMFLIP")), 40);
    EXPECT_EQ(+s.block->RuleTable[39].EntryCount, 3);
}

TEST(VideoStandard, AClickRunsUnderOneHoldOfTheBlocksLock) {
    Switcher s;
    s.Reads({0x03, 0x03, 0x06, 0x06});
    s.standard.ToggleStandard(s.button);
    s.standard.ToggleStandard(s.button);
    // One hold a click, from its first read to its write; when it is let
    // go the rule stands whole.
    EXPECT_EQ(s.entry.lock.outermost, 2);
    EXPECT_EQ(s.entry.lock.released,
              (std::vector<std::string>{"1 rules, the last with 3 entries",
                                        "1 rules, the last with 2 entries"}));
    ASSERT_EQ(s.entry.requests.size(), 6u);
    for (const auto& request : s.entry.requests) {
        EXPECT_GE(request.LockDepth, 1);
    }
    EXPECT_EQ(s.entry.lock.depth, 0);
    // The file's rule needs no lock of the block.
    s.standard.SetStartupSecam(true);
    EXPECT_EQ(s.entry.lock.outermost, 2);
}

// A box waits for the user: while it is up the lock is let go, whatever
// holds the click had, and afterwards they are taken again for the rest
// of the click.
TEST(VideoStandard, AFailedTransfersBoxIsShownWithTheLockLetGo) {
    const struct {
        const char* failing;  // which transfer fails
        std::deque<FakeBusEntry::Answer> answers;
        std::size_t transfers;  // up to the failure, and the read back after a write
    } cases[] = {
        {"first read", {{7, ""}, {0, "\x03"}, {0, ""}}, 1},
        {"second read", {{0, "\x03"}, {7, ""}, {0, ""}}, 2},
        {"write", {{0, "\x03"}, {0, "\x03"}, {7, ""}, {0, "\x03"}}, 4},
    };
    for (const auto& c : cases) {
        Switcher s;
        s.entry.answers = c.answers;
        s.standard.ToggleStandard(s.button);
        ASSERT_EQ(s.boxes.shown.size(), 1u) << c.failing;
        EXPECT_EQ(s.boxes.shown[0].LockDepth, 0) << c.failing;
        ASSERT_EQ(s.entry.requests.size(), c.transfers) << c.failing;
        for (const auto& request : s.entry.requests) {
            EXPECT_GE(request.LockDepth, 1) << c.failing;
        }
        EXPECT_EQ(s.entry.lock.outermost, 2) << c.failing;  // taken again after the box
        EXPECT_EQ(s.entry.lock.depth, 0) << c.failing;
        EXPECT_EQ(s.link.SharedPtr(), s.block.get()) << c.failing;
    }
}

// The block is found damaged when the lock is taken again after the box
// of a failed write: the click ends without it, with the table put back
// before the box, and no hold is ended twice.
TEST(VideoStandard, ABlockFoundDamagedAfterABoxEndsTheClickWithoutIt) {
    Switcher s;
    s.entry.answers = {{0, "\x03"}, {0, "\x03"}, {7, ""}, {0, "\x03"}};
    s.entry.lock.goneAfter = 1;  // the click's own hold is taken, the next one fails
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(s.link.SharedPtr(), nullptr);
    EXPECT_EQ(s.entry.lock.depth, 0);
    // The hold let go for the box, once, with the table as before the click.
    EXPECT_EQ(s.entry.lock.released, std::vector<std::string>{"0 rules, the last with -1 entries"});
    EXPECT_EQ(s.Writes(), std::vector<std::string>{"\x01\x06"});
    EXPECT_EQ(s.block->RuleCount, 0);
}

TEST(VideoStandard, ABlockFoundDamagedIsDroppedAndTheDecoderStillSwitches) {
    Switcher s;
    s.entry.lock.answer = bus::BlockLock::kBlockGone;
    s.Reads({0x03, 0x03});
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(s.link.SharedPtr(), nullptr);
    EXPECT_EQ(s.block->RuleCount, 0);
    EXPECT_EQ(s.Writes(), std::vector<std::string>{"\x01\x06"});
    EXPECT_EQ(s.button.captions, std::vector<std::string>{"&PAL"});
    // From then on as without a block: the file is left alone too.
    s.standard.SetStartupSecam(true);
    EXPECT_FALSE(std::filesystem::exists(s.RulesFile()));
}

TEST(VideoStandard, ALibraryWithoutALockStillGetsTheRule) {
    Switcher s;
    s.entry.lock.answer = bus::BlockLock::kNoLock;
    s.Reads({0x03, 0x03});
    s.standard.ToggleStandard(s.button);
    EXPECT_EQ(s.SharedEntries(), kSecamRows);
}

}  // namespace
