// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/library_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/halt.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using testing_support::FakeBusEntry;
using testing_support::RecordingMessageBoxes;
using testing_support::TempDir;

// Checks what LibraryLink does at start-up with the block that the bus entry hands it: it keeps
// the block, compares its version with the required one, and on a version too low shows an error
// box and halts. Choose writes the country, makes the language choice and builds a new link on it;
// Link then runs LinkLibrary and turns a halt, which arrives as an exception, into an exit code. A
// test has to call Choose before Link, and reads the outcome from boxes, registry and the link
// itself.
constexpr const char* kAddress = "https://example.org/cardi2c";

class LibraryLinkTest : public ::testing::Test {
  protected:
    // Replaces both language and link, but leaves boxes, registry and block as they are; a test
    // that links more than once clears boxes.shown itself.
    void Choose(const char* country, const std::string& arguments = "") {
        dir.Write("WIN.INI", std::string("[intl]\niCountry=") + country + "\n");
        language = std::make_unique<app::Language>(
            profiles, [] { return std::nullopt; }, arguments);
        language->SelectLanguage();
        link = std::make_unique<app::LibraryLink>(entry, *language, boxes, registry, kAddress);
    }

    // The exit code of a halt, or -1 when LinkLibrary returned.
    int Link() {
        try {
            link->LinkLibrary();
            return -1;
        } catch (const platform::HaltRequest& halt) {
            return halt.ExitCode;
        }
    }

    TempDir dir;
    common::Profiles profiles{dir.Path()};
    FakeBusEntry entry;
    RecordingMessageBoxes boxes;
    rules::RuleRegistry registry;
    std::unique_ptr<app::Language> language;
    // Declared after language, so that it is destroyed before the language it was built on.
    std::unique_ptr<app::LibraryLink> link;
    // Zeroed, so its Version is 0 and refused until a test sets a higher one.
    SharedBlock block{};
};

TEST_F(LibraryLinkTest, VersionsBelowTwoShowTheVersionErrorAndHaltWithOne) {
    const struct {
        std::int32_t version;
        bool refused;
    } cases[] = {{0, true},  {1, true},  {-1, true},        {INT32_MIN, true},
                 {2, false}, {3, false}, {INT32_MAX, false}};
    entry.block = &block;
    for (const auto& c : cases) {
        Choose("1");
        boxes.shown.clear();
        block.Version = c.version;
        EXPECT_EQ(Link(), c.refused ? 1 : -1) << c.version;
        EXPECT_EQ(boxes.shown.size(), c.refused ? 1u : 0u) << c.version;
        // Holds for the refused versions too: the block is kept before the version is checked.
        EXPECT_EQ(link->SharedPtr(), &block);
    }
}

TEST_F(LibraryLinkTest, TheVersionErrorTextInEachLanguage) {
    entry.block = &block;
    block.Version = 1;
    Choose("1");
    ASSERT_EQ(Link(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].System);
    EXPECT_EQ(boxes.shown[0].Caption, "Version error");
    EXPECT_EQ(boxes.shown[0].Style, 0);
    // The raw bytes are compared here, so the line break is the lone carriage return itself. The
    // Czech text below goes through Cp1250ToUtf8, which shows such a return as \n.
    EXPECT_EQ(boxes.shown[0].Text,
              "This program needs BusShim library version 2 or higher.\r"
              "You can download it from https://example.org/cardi2c.");

    boxes.shown.clear();
    Choose("420");
    ASSERT_EQ(Link(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].Caption, "Version error");
    EXPECT_EQ(base::Cp1250ToUtf8(boxes.shown[0].Text),
              "Tento program potřebuje knihovnu BusShim verze 2 nebo vyšší.\n"
              "Můžete si ji stáhnout z https://example.org/cardi2c.");

    boxes.shown.clear();
    Choose("420", "/eng");
    ASSERT_EQ(Link(), 1);
    EXPECT_EQ(boxes.shown.at(0).Text.substr(0, 12), "This program");
}

TEST_F(LibraryLinkTest, TheRequiredVersionIsWrittenAsGiven) {
    entry.block = &block;
    block.Version = 2;
    Choose("1");
    ASSERT_EQ(Link(), -1);
    // Lowered only after Link has passed with 2. The check reads the version from the block at
    // each call: -5 is below -3 and halts, while -5 against -5 is enough.
    block.Version = -5;
    EXPECT_THROW(link->RequireLibraryVersion(-3), platform::HaltRequest);
    EXPECT_NE(boxes.shown.at(0).Text.find("version -3 or higher."), std::string::npos);
    boxes.shown.clear();
    link->RequireLibraryVersion(-5);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LibraryLinkTest, NoBlockMeansNoCheckAndTheRegistryIsStillCleared) {
    Choose("420");
    // Filled after Choose has built the link, so only LinkLibrary can have cleared these entries.
    registry.Entry(7).ID = 3;
    registry.Entry(7).Name = base::Ascii("OLD");
    registry.Entry(50).RegCount = 9;
    EXPECT_EQ(Link(), -1);
    EXPECT_EQ(link->SharedPtr(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(registry.Entry(7).ID, 0);
    EXPECT_TRUE(registry.Entry(7).Name.Empty());
    EXPECT_EQ(registry.Entry(50).RegCount, 0);
}

TEST_F(LibraryLinkTest, ALongDownloadAddressIsCutWithTheText) {
    entry.block = &block;
    block.Version = 0;
    dir.Write("WIN.INI", "[intl]\niCountry=420\n");
    app::Language czech(
        profiles, [] { return std::nullopt; }, "");
    czech.SelectLanguage();
    // Built by hand because Choose passes kAddress. In Czech 85 bytes come before the address, so
    // 170 of its 300 letters fit into the 255 of a short string and the closing full stop is lost.
    app::LibraryLink longLink(entry, czech, boxes, registry, std::string(300, 'u'));
    EXPECT_THROW(longLink.LinkLibrary(), platform::HaltRequest);
    EXPECT_EQ(boxes.shown.at(0).Text.size(), 255u);
}

}  // namespace
