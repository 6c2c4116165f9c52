// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/language.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Checks how app::Language chooses between Czech and English from the iCountry key in WIN.INI, the
// locale's country and the command line. The fixture's IsEnglish sets up these inputs, runs the
// choice on a new Language and hands back the answer, so that the tables of cases need to name
// only inputs and result. The last test keeps one object instead and selects twice, with the file
// changed in between.
class LanguageTest : public ::testing::Test {
  protected:
    // English or not, for a WIN.INI (nullptr: none) and the arguments.
    bool IsEnglish(const char* winIni, std::vector<std::string> arguments = {},
                   std::optional<int> localeCountry = std::nullopt) {
        // A file left by the call before would otherwise supply its country when winIni is
        // nullptr.
        std::filesystem::remove(dir.Path() / "WIN.INI");
        if (winIni != nullptr) {
            dir.Write("WIN.INI", winIni);
        }
        // Joined by single spaces and without quoting: {"/eng", "x"} becomes "/eng x".
        std::string line;
        for (const std::string& a : arguments) {
            line += (line.empty() ? "" : " ") + a;
        }
        app::Language language(
            profiles, [=] { return localeCountry; }, line);
        language.SelectLanguage();
        return language.IsEnglish();
    }

    // Must stay ahead of profiles, whose initializer takes its path.
    TempDir dir;
    common::Profiles profiles{dir.Path()};
};

TEST_F(LanguageTest, TheCountryCodeChoosesCzechOrEnglish) {
    // Only the low 16 bits count: 65578 - 65536 = 42 is Czech, while 65536 leaves 0, which is
    // English. A missing key or a value that is no number must not be read as 0, or it would turn
    // English.
    const struct {
        const char* winIni;
        bool english;
    } cases[] = {
        {"[intl]\niCountry=1\n", true},
        {"[intl]\niCountry=44\n", true},
        {"[intl]\niCountry=42\n", false},
        {"[intl]\niCountry=420\n", false},
        {"[intl]\niCountry=421\n", false},
        {"[intl]\niCountry=-1\n", false},
        {"[intl]\niCountry=0x2A\n", false},
        {"[intl]\niCountry=0x2a\n", false},
        {"[intl]\niCountry=cz\n", false},
        {"[intl]\niCountry=65578\n", false},  // 42 + 2^16
        {"[intl]\niCountry=65536\n", true},
        {"[intl]\niCountry=0\n", true},
        {"[intl]\n", false},
        {"[windows]\niCountry=1\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEnglish(c.winIni), c.english) << c.winIni;
    }
}

TEST_F(LanguageTest, OnlyAnExactFirstArgumentSlashEngForcesEnglish) {
    // With a Czech country, an English result can come only from the argument.
    const char* czech = "[intl]\niCountry=420\n";
    const struct {
        std::vector<std::string> arguments;
        bool english;
    } cases[] = {
        {{"/eng"}, true},       {{" /eng"}, true},     {{"/eng", "x"}, true},
        {{"/ENG"}, false},      {{"-eng"}, false},     {{"/english"}, false},
        {{"x", "/eng"}, false}, {{"\"/eng\""}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEnglish(czech, c.arguments), c.english)
            << (c.arguments.empty() ? "" : c.arguments[0]);
    }
    EXPECT_TRUE(IsEnglish("[intl]\niCountry=1\n", {"/ENG"}));  // the country decides
}

TEST_F(LanguageTest, WithoutWinIniTheLocaleGivesTheCountry) {
    EXPECT_FALSE(IsEnglish(nullptr, {}, 420));
    EXPECT_FALSE(IsEnglish(nullptr, {}, 421));
    EXPECT_TRUE(IsEnglish(nullptr, {}, 1));
    EXPECT_TRUE(IsEnglish(nullptr, {}, 44));
    EXPECT_FALSE(IsEnglish(nullptr, {}, std::nullopt));  // none at all: -1, Czech
    EXPECT_TRUE(IsEnglish(nullptr, {"/eng"}, 420));
    // A WIN.INI without the key does not fall back to the locale.
    EXPECT_FALSE(IsEnglish("[intl]\n", {}, 44));
}

TEST_F(LanguageTest, SelectingAgainStartsFromEnglish) {
    dir.Write("WIN.INI", "[intl]\niCountry=420\n");
    app::Language language(
        profiles, [] { return std::nullopt; }, "");
    EXPECT_TRUE(language.IsEnglish());  // before the choice
    language.SelectLanguage();
    EXPECT_FALSE(language.IsEnglish());
    dir.Write("WIN.INI", "[intl]\niCountry=1\n");
    // The same object reads the file anew; a choice that could only switch English off would stay
    // Czech here.
    language.SelectLanguage();
    EXPECT_TRUE(language.IsEnglish());
}

}  // namespace
