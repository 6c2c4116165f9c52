// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/profile_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using base::Ascii;
using common::ParseProfileInteger;
using common::ProfileFile;
using common::Profiles;
using testing_support::TempDir;

TEST(ProfileInteger, ReadsDecimalAndHexadecimalAndRejectsTheRest) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"1", 1},
        {"2", 2},
        {"-1", -1},
        {"+7", 7},
        {"  42", 42},
        {"0x10", 16},
        {"0X10", 16},
        {"$10", 16},
        {"0x2a", 42},
        {"$ff", 255},
        {"-$10", -16},
        {"65578", 65578},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1a", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
        {"0x-1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseProfileInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

class ProfileRead : public ::testing::Test {
  protected:
    std::int32_t Country(const std::string& contents) {
        dir.Write("WIN.INI", contents);
        const ProfileFile file(profiles, "WIN.INI");
        return file.ReadInteger(Ascii("intl"), Ascii("iCountry"), -1);
    }

    TempDir dir;
    Profiles profiles{dir.Path()};
};

TEST_F(ProfileRead, FindsKeysWhateverTheirCaseAndLayout) {
    const struct {
        const char* contents;
        std::int32_t country;
    } cases[] = {
        {"[intl]\r\niCountry=420\r\n", 420},
        {"[INTL]\niCOUNTRY=44\n", 44},
        {"  [ intl ]  \n  iCountry  =  1  \n", 1},
        {"[windows]\niCountry=7\n[intl]\nsLanguage=csy\niCountry=421", 421},  // no final newline
        {"[intl]\niCountry=1\niCountry=2\n", 1},                              // first key wins
        {"[intl]\niCountry=1\n[intl]\niCountry=2\n", 1},                      // first section wins
        {"[intl]\n[other]\niCountry=5\n", -1},
        {"iCountry=5\n[intl]\n", -1},
        {"[intl]\n;iCountry=5\n", -1},
        {"[intl]\niCountry=\n", -1},
        {"[intl]\niCountry=cz\n", -1},
        {"[intl\niCountry=42\n", 42},  // a header that lacks its bracket still opens the section
        {"", -1},
        {"\xEF\xBB\xBF[intl]\r\niCountry=44\r\n", 44},  // a byte-order mark ahead
        {"[intl]\niCountry=\"42\"\n", 42},              // one pair of quotes goes
        {"[intl]\niCountry='44'\n", 44},
        {"[intl]\niCountry=  \"1\"  \n", 1},
        {"[intl]\niCountry=\"44'\n", -1},       // quotes that do not match stay
        {"[intl]\niCountry=\"\"44\"\"\n", -1},  // and only one pair goes
        {"[intl]\r\niCountry=44\r\n\x1a", 44},  // a DOS end-of-file mark
        {"[intl]\r\niCountry=44\x1a\x1a", 44},  // on the last line, no part of it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Country(c.contents), c.country) << c.contents;
    }
}

TEST_F(ProfileRead, DamagedFilesGiveTheDefault) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        binary += static_cast<char>((i * 7919) & 0xFF);
    }
    EXPECT_EQ(Country(binary), -1);
    EXPECT_EQ(Country(std::string("[intl]\0\niCountry=42\n", 20)), 42);
    // One line of 8 MiB, then the key: the long line is cut, the key still found.
    EXPECT_EQ(Country("[intl]\n" + std::string(8 << 20, 'x') + "\niCountry=44\n"), 44);
}

TEST_F(ProfileRead, AMissingOrUnreadableFileGivesTheDefault) {
    const ProfileFile missing(profiles, "WIN.INI");
    EXPECT_EQ(missing.ReadInteger(Ascii("intl"), Ascii("iCountry"), -1), -1);
    std::filesystem::create_directory(dir.Path() / "WIN.INI");  // not a file at all
    const ProfileFile directory(profiles, "WIN.INI");
    EXPECT_EQ(directory.ReadInteger(Ascii("intl"), Ascii("iCountry"), -1), -1);
    EXPECT_EQ(directory.ReadString(Ascii("intl"), Ascii("sCountry"), Ascii("none")).Bytes(),
              "none");
}

TEST_F(ProfileRead, ABareNameFindsTheFileWhateverTheCaseOfItsName) {
    dir.Write("win.ini", "[intl]\niCountry=44\n");
    EXPECT_TRUE(profiles.Exists("WIN.INI"));
    EXPECT_EQ(profiles.Locate("WIN.INI").filename(), "win.ini");
    const ProfileFile file(profiles, "WIN.INI");
    EXPECT_EQ(file.ReadInteger(Ascii("intl"), Ascii("iCountry"), -1), 44);
    dir.Write("WIN.INI", "[intl]\niCountry=1\n");  // the exact spelling comes first
    EXPECT_EQ(ProfileFile(profiles, "WIN.INI").ReadInteger(Ascii("intl"), Ascii("iCountry"), -1),
              1);
}

TEST_F(ProfileRead, NamesAreCutTo127Characters) {
    const std::string section(127, 's');
    dir.Write("x.ini", "[" + section + "]\nkey=yes\n");
    const ProfileFile file(profiles, "x.ini");
    EXPECT_EQ(file.ReadString(base::String::FromBytes(section + "tail"), Ascii("key"), Ascii("no"))
                  .Bytes(),
              "yes");
}

// Of several spellings of a bare name on disk, the exact one is read; else
// the first in byte order, the same one every time.
TEST_F(ProfileRead, OfManySpellingsOfTheFileOneIsChosenTheSameEveryTime) {
    const struct {
        const char* name;
        std::vector<const char*> files;
        const char* chosen;
    } cases[] = {
        {"the exact one", {"BusRules.ini", "busrules.ini", "BUSRULES.INI"}, "busrules.ini"},
        {"the first in byte order", {"BusRules.ini", "BUSRULES.INI"}, "BUSRULES.INI"},
        {"the first in byte order, made last", {"BUSRULES.INI", "BusRules.ini"}, "BUSRULES.INI"},
        {"one", {"BusRules.Ini"}, "BusRules.Ini"},
        {"none", {}, "busrules.ini"},
    };
    for (const auto& c : cases) {
        TempDir windows;
        for (const char* file : c.files) {
            windows.Write(file, std::string("[Rules]\nFrom=") + file + "\n");
        }
        const Profiles here(windows.Path());
        EXPECT_EQ(here.Locate("busrules.ini"), windows.Path() / c.chosen) << c.name;
        EXPECT_EQ(ProfileFile(here, "busrules.ini")
                      .ReadString(Ascii("Rules"), Ascii("From"), Ascii("none"))
                      .Bytes(),
                  c.files.empty() ? "none" : c.chosen)
            << c.name;
    }
}

// A text of many sections, and a section of many keys, as small ones are
// read: each found whatever the case of its name, the first of a name
// counting, a header with blanks before it a header too, a name that is
// not there not found.
TEST(ProfileText, ManySectionsAndKeysAreFoundAsFewAre) {
    for (const int count : {1, 7, 8, 9, 300, 5000}) {
        std::string bytes = "[Rules]\r\n";
        for (int i = 0; i < count; ++i) {
            bytes += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        }
        bytes += "key0=again\r\n";  // a repeat of the first
        for (int i = 0; i < count; ++i) {
            bytes += (i % 3 == 0 ? "  [S" : "[S") + std::to_string(i) +
                     "]\r\nV=" + std::to_string(i) + "\r\n";
        }
        bytes += "[s0]\r\nV=again\r\n";  // a later section of a name is passed over
        const common::ProfileText text = common::ProfileText::Parse(bytes);
        const common::ProfileText::Section* rules = text.Find("RULES");
        ASSERT_NE(rules, nullptr) << count;
        ASSERT_EQ(rules->Keys.size(), static_cast<std::size_t>(count) + 1) << count;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            const std::string* value = rules->Value("kEY" + n);
            ASSERT_NE(value, nullptr) << count << ": key " << i;
            EXPECT_EQ(*value, n) << count;
            EXPECT_TRUE(rules->IsFirstOfItsName(rules->Keys[static_cast<std::size_t>(i)]))
                << count << ": key " << i;
            const common::ProfileText::Section* section = text.Find("s" + n);
            ASSERT_NE(section, nullptr) << count << ": section " << i;
            EXPECT_EQ(section->Name, "S" + n) << count;
            EXPECT_EQ(*section->Value("v"), n) << count;
            EXPECT_EQ(
                text.FindAfter("S" + n, i > 0 ? text.Find("S" + std::to_string(i - 1)) : nullptr),
                section)
                << count;
            EXPECT_EQ(text.FindAfter("S" + n, rules), section) << count;  // not the next one
        }
        EXPECT_FALSE(rules->IsFirstOfItsName(rules->Keys.back())) << count;
        EXPECT_EQ(rules->Value("Key" + std::to_string(count)), nullptr) << count;
        EXPECT_EQ(text.Find("S" + std::to_string(count)), nullptr) << count;
        EXPECT_EQ(text.FindAfter("S" + std::to_string(count), text.Find("S0")), nullptr) << count;
    }
}

// Names match whatever the case of their ASCII letters, a to z; no other
// byte is folded.
TEST(ProfileNames, AreOneWhateverTheCaseOfTheirAsciiLetters) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"rules", "RULES", true}, {"a", "A", true},        {"z", "Z", true},
        {"Mixed", "mIXED", true}, {"a", "b", false},       {"@", "`", false},
        {"[", "{", false},        {"\xE1", "\xC1", false},  // á and Á of the code page
        {"ab", "abc", false},     {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::SameProfileName(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(common::SameProfileName(c.b, c.a), c.same) << c.b << " and " << c.a;
        // The reader's lookups fold as the comparison does.
        const auto text = common::ProfileText::Parse(std::string("[") + c.a + "]\n" + c.a + "=1\n");
        const common::ProfileText::Section* section = text.Find(c.b);
        EXPECT_EQ(section != nullptr, c.same) << c.a << " and " << c.b;
        if (section != nullptr) {
            EXPECT_NE(section->Value(c.b), nullptr) << c.a << " and " << c.b;
        }
    }
}

// A value as the profile functions hand it out: the blanks around it go,
// then one pair of matching quotes around all of it.
TEST(ProfileValues, LoseTheBlanksAroundThemAndOnePairOfQuotes) {
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"k=abc", "abc"},   {"k=  abc \t", "abc"},  {"k=abc \r", "abc"}, {"k=a b", "a b"},
        {"k=\"\"", ""},     {"k=''", ""},           {"k=\"a\"", "a"},    {"k=' a '", " a "},
        {"k= \"x\" ", "x"}, {"k=\"", "\""},         {"k='", "'"},        {"k=\"a'", "\"a'"},
        {"k=a\"", "a\""},   {"k=\"a\"b\"", "a\"b"}, {"k=", ""},
    };
    for (const auto& c : cases) {
        const auto text = common::ProfileText::Parse(std::string("[s]\n") + c.line + "\n");
        const std::string* value = text.Find("s")->Value("k");
        ASSERT_NE(value, nullptr) << c.line;
        EXPECT_EQ(*value, c.value) << c.line;
    }
}

}  // namespace
