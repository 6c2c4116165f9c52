// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The cardi2c tool's reading of its command line, its buses and registers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/command_line.h"
#include "cardi2c/tool/commands.h"
#include "cardi2c/tool/registers.h"
#include "cardi2c/tool/table_commands.h"
#include "common/shared_rules.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace {

using cardi2c_tool::Invocation;

// One text given to ParseNumber with the range it must lie in, both ends included. Rows that
// expect an error hold 0 as the value, which is a filler and is not compared. The numbers are long
// long because a row goes up to 4294967295, beyond a signed 32-bit int, and others go below zero.
struct NumberCase {
    const char* name;  // what the case checks, as the test's name
    const char* text;
    long long low, high;
    long long value;
    const char* error;  // "" for a number
};

// A case that fails is shown by its name, not its bytes.
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name;
}

class Numbers : public ::testing::TestWithParam<NumberCase> {};

// The error is compared in each case, the value just where no error is expected.
TEST_P(Numbers, AreDecimalOrHexadecimalAndNothingElse) {
    const NumberCase& c = GetParam();
    // "register" is the noun that ParseNumber puts at the start of its error, hence the first word
    // of each expected message.
    const cardi2c_tool::Number number =
        cardi2c_tool::ParseNumber(c.text, "register", c.low, c.high);
    EXPECT_EQ(number.error, c.error) << "'" << c.text << "'";
    if (*c.error == '\0') {
        EXPECT_EQ(number.value, c.value) << "'" << c.text << "'";
    }
}

// A number out of range is quoted as it was typed, so 0x100 is not reported as 256. The 23-digit
// row is too large even for long long and must still be called out of range, not "not a number". A
// tab before the 1 is shown as \x09 followed by the 1, which reads \x091. The sign goes with
// decimal digits alone: -5 is taken, while -0x1 is refused though -1 would lie within -5..5.
INSTANTIATE_TEST_SUITE_P(
    Table, Numbers,
    ::testing::Values(
        NumberCase{"Zero", "0", 0, 255, 0, ""},
        NumberCase{"HighestInRange", "255", 0, 255, 255, ""},
        NumberCase{"LeadingZeroIsNoOctal", "010", 0, 255, 10, ""},  // a leading zero is no octal
        NumberCase{"Hexadecimal", "0x1F", 0, 255, 31, ""},
        NumberCase{"HexadecimalCapitalX", "0Xff", 0, 255, 255, ""},
        NumberCase{"HexadecimalLeadingZeros", "0x0001", 0, 255, 1, ""},
        NumberCase{"NegativeDecimal", "-5", -10, 10, -5, ""},
        NumberCase{"HighestUnsigned32Bit", "4294967295", 0, 4294967295LL, 4294967295LL, ""},
        NumberCase{"DecimalAboveRange", "256", 0, 255, 0, "register 256 out of range 0..255"},
        NumberCase{"HexadecimalAboveRange", "0x100", 0, 255, 0,
                   "register 0x100 out of range 0..255"},
        NumberCase{"NegativeBelowRange", "-1", 0, 255, 0, "register -1 out of range 0..255"},
        NumberCase{"FarAboveAnyRange", "99999999999999999999999", 0, 255, 0,
                   "register 99999999999999999999999 out of range 0..255"},
        NumberCase{"HexPrefixWithoutDigits", "0x", 0, 255, 0,
                   "register '0x' has no hexadecimal digits after 0x"},
        NumberCase{"HexDigitsWithoutPrefix", "1f", 0, 255, 0,
                   "register '1f' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"TwoHexPrefixes", "0x0x5", 0, 255, 0,
                   "register '0x0x5' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"LeadingTab", "\t1", 0, 255, 0,
                   "register '\\x091' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"LeadingSpace", " 1", 0, 255, 0,
                   "register ' 1' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"TrailingSpace", "1 ", 0, 255, 0,
                   "register '1 ' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"PlusSign", "+1", 0, 255, 0,
                   "register '+1' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"MinusBeforeHexPrefix", "-0x1", -5, 5, 0,
                   "register '-0x1' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"MinusAfterHexPrefix", "0x-1", -5, 5, 0,
                   "register '0x-1' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"Empty", "", 0, 255, 0,
                   "register '' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"MinusAlone", "-", -5, 5, 0,
                   "register '-' is not a number (decimal, or hexadecimal after 0x)"},
        NumberCase{"BinaryPrefix", "0b1", 0, 255, 0,
                   "register '0b1' is not a number (decimal, or hexadecimal after 0x)"}),
    testing_support::CaseName());

// The words are those after the program's name. Command, operands, bus and yes matter just in rows
// that expect neither an error nor help or version; elsewhere they are fillers. The operands are
// kept as typed, so "0x01" stays text here and its value is checked by the test of numbers further
// down.
struct LineCase {
    const char* name;  // what the case checks, as the test's name
    std::vector<std::string> words;
    Invocation::Info info;
    const char* command;
    std::vector<std::string> operands;
    const char* bus;  // nullptr: none given
    bool yes;
    const char* error;
};

// As for NumberCase: found through the type's namespace, and it keeps a failure readable.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreReadAsI2cToolsUsersWriteThem) {
    const LineCase& c = GetParam();
    const cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine(c.words);
    // Each word is put in brackets so that a failure shows where one ends and the next begins:
    // {"-b", "bt878 #0 [sw]"} reads [-b][bt878 #0 [sw]], which plain spaces would blur.
    std::string line;
    for (const std::string& word : c.words) {
        line += "[" + word + "]";
    }
    EXPECT_EQ(parsed.error, c.error) << line;
    // Checked for refused lines too: they must come back with kNone, so that a bad line is not
    // mistaken for a request for help or the version.
    EXPECT_EQ(parsed.invocation.info, c.info) << line;
    if (*c.error == '\0' && c.info == Invocation::Info::kNone) {
        EXPECT_EQ(parsed.invocation.command, c.command) << line;
        EXPECT_EQ(parsed.invocation.operands, c.operands) << line;
        // Whether a bus was given is compared before which one. An omitted -b must stay an empty
        // optional, as the tool then falls back on CARDI2C_BUS or the bus kept by 'cardi2c use'.
        EXPECT_EQ(parsed.invocation.bus.has_value(), c.bus != nullptr) << line;
        // EXPECT_EQ does not stop the test, so the optional is asked again before it is read; a
        // missing bus then fails the line above and no more.
        if (c.bus != nullptr && parsed.invocation.bus) {
            EXPECT_EQ(*parsed.invocation.bus, c.bus) << line;
        }
        EXPECT_EQ(parsed.invocation.yes, c.yes) << line;
    }
}

using Info = Invocation::Info;
// Several rows fix which complaint or request wins when a line has more than one. Help beats a bad
// number ("get 256 -h"), a refused option beats a bad number ("get -q 256"), and so does a missing
// operand ("set 256" lacks its value). In "-yb 1" the b ends the cluster and takes the next word.
// "-1" counts as a number, not as an option, or version could not take it. Version's range joins
// the signed and the unsigned 32-bit range, so the same pattern may be written as -1 or
// 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        LineCase{"CommandAndOperand", {"get", "1"}, Info::kNone, "get", {"1"}, nullptr, false, ""},
        LineCase{"BusAsNextWord",
                 {"get", "-b", "1", "0x01"},
                 Info::kNone,
                 "get",
                 {"0x01"},
                 "1",
                 false,
                 ""},
        LineCase{"BusBeforeTheCommand",
                 {"-b", "sim", "get", "1"},
                 Info::kNone,
                 "get",
                 {"1"},
                 "sim",
                 false,
                 ""},
        LineCase{"BusJoinedToItsLetter",
                 {"get", "1", "-bi2c-3"},
                 Info::kNone,
                 "get",
                 {"1"},
                 "i2c-3",
                 false,
                 ""},
        LineCase{"LongBusWithEquals",
                 {"get", "--bus=v4l2:/dev/video0", "1"},
                 Info::kNone,
                 "get",
                 {"1"},
                 "v4l2:/dev/video0",
                 false,
                 ""},
        LineCase{"LongBusAsNextWord",
                 {"get", "--bus", "bt878 #0 [sw]", "1"},
                 Info::kNone,
                 "get",
                 {"1"},
                 "bt878 #0 [sw]",
                 false,
                 ""},
        LineCase{"ClusteredYesAndBus",
                 {"set", "-yb", "1", "1", "6"},
                 Info::kNone,
                 "set",
                 {"1", "6"},
                 "1",
                 true,
                 ""},
        LineCase{"YesBeforeOperands",
                 {"set", "-y", "1", "6"},
                 Info::kNone,
                 "set",
                 {"1", "6"},
                 nullptr,
                 true,
                 ""},
        LineCase{"NegativeNumberIsNoOption",
                 {"version", "-1"},
                 Info::kNone,
                 "version",
                 {"-1"},
                 nullptr,
                 false,
                 ""},
        LineCase{"DoubleDashEndsOptions",
                 {"use", "--", "-b"},
                 Info::kNone,
                 "use",
                 {"-b"},
                 nullptr,
                 false,
                 ""},
        LineCase{"FailWithoutCount", {"fail", "7"}, Info::kNone, "fail", {"7"}, nullptr, false, ""},
        LineCase{"FailWithCount",
                 {"fail", "7", "2"},
                 Info::kNone,
                 "fail",
                 {"7", "2"},
                 nullptr,
                 false,
                 ""},
        LineCase{"ScanWithoutBus", {"scan"}, Info::kNone, "scan", {}, nullptr, false, ""},
        LineCase{"ScanWithYesAndBus",
                 {"scan", "-y", "1"},
                 Info::kNone,
                 "scan",
                 {"1"},
                 nullptr,
                 true,
                 ""},
        LineCase{"DumpWithYes", {"dump", "-y"}, Info::kNone, "dump", {}, nullptr, true, ""},
        LineCase{"UseAlone", {"use"}, Info::kNone, "use", {}, nullptr, false, ""},
        LineCase{"UseWithBus", {"use", "1"}, Info::kNone, "use", {"1"}, nullptr, false, ""},
        LineCase{"UseRefusesBusOption",
                 {"use", "-b", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "use takes the bus as its operand, not as -b"},
        LineCase{"GetRefusesQuick",
                 {"get", "-q", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "get takes no -q: only scan probes"},
        LineCase{"BusesRefusesForce",
                 {"buses", "-f"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "buses takes no -f: it claims no device"},
        LineCase{"LongHelp", {"--help"}, Info::kHelp, "", {}, nullptr, false, ""},
        LineCase{"ShortHelp", {"-h"}, Info::kHelp, "", {}, nullptr, false, ""},
        LineCase{"HelpCommand", {"help"}, Info::kHelp, "", {}, nullptr, false, ""},
        LineCase{
            "HelpWinsOverBadNumber", {"get", "256", "-h"}, Info::kHelp, "", {}, nullptr, false, ""},
        LineCase{"ShortVersion", {"-V"}, Info::kVersion, "", {}, nullptr, false, ""},
        LineCase{"LongVersion", {"--version"}, Info::kVersion, "", {}, nullptr, false, ""},
        LineCase{"VersionWinsOverUnknownWords",
                 {"frobnicate", "-z", "--version"},
                 Info::kVersion,
                 "",
                 {},
                 nullptr,
                 false,
                 ""},
        LineCase{"NoWordsAtAll", {}, Info::kNone, "", {}, nullptr, false, "no command given"},
        LineCase{"OptionsWithoutCommand",
                 {"-b", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "no command given"},
        LineCase{"MissingOperand",
                 {"get"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "get: missing register"},
        LineCase{"MissingSecondOperand",
                 {"set", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "set: missing value"},
        LineCase{"ExtraOperand",
                 {"get", "1", "2"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "get: unexpected '2'"},
        LineCase{"UnknownCommand",
                 {"frobnicate"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "unknown command 'frobnicate'"},
        LineCase{"UnknownShortOption",
                 {"get", "-z", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "unknown option '-z'"},
        LineCase{"UnknownLongOption",
                 {"get", "--zap", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "unknown option '--zap'"},
        LineCase{"BusOptionWithoutBus",
                 {"get", "1", "-b"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "option -b needs a bus"},
        // -y is harmless where nothing is asked: i2c-tools' users type it.
        LineCase{"GetTakesYes", {"get", "-y", "1"}, Info::kNone, "get", {"1"}, nullptr, true, ""},
        LineCase{"StandardNamesPalOrSecam",
                 {"standard", "ntsc"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "standard: 'ntsc' is none of pal, secam, auto"},
        LineCase{"StandardInAnyCase",
                 {"standard", "SECAM", "-b", "sim"},
                 Info::kNone,
                 "standard",
                 {"SECAM"},
                 "sim",
                 false,
                 ""},
        LineCase{"StandardAlone", {"standard"}, Info::kNone, "standard", {}, nullptr, false, ""},
        LineCase{"StandardFollowsTheSignal",
                 {"standard", "Auto"},
                 Info::kNone,
                 "standard",
                 {"Auto"},
                 nullptr,
                 false,
                 ""},
        LineCase{"InputAlone", {"input"}, Info::kNone, "input", {}, nullptr, false, ""},
        LineCase{"InputByName",
                 {"input", "-b", "v4l2:/dev/video0", "S-Video"},
                 Info::kNone,
                 "input",
                 {"S-Video"},
                 "v4l2:/dev/video0",
                 false,
                 ""},
        LineCase{"InputOnce",
                 {"input", "1", "2"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "input: unexpected '2'"},
        LineCase{"StartupIsSecamOrOff",
                 {"startup", "on"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "startup: 'on' is neither secam nor off"},
        LineCase{"StartupRefusesBus",
                 {"startup", "off", "-b", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "startup takes no -b: the rules file holds for every bus"},
        LineCase{"ListRefusesBus",
                 {"list", "-b", "1"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "list takes no -b: it looks at every bus"},
        // Each number operand within the command's own range, checked after
        // the words and the options.
        LineCase{"OperandAfterDoubleDashIsANumber",
                 {"get", "--", "-b"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "register '-b' is not a number (decimal, or hexadecimal after 0x)"},
        LineCase{"PokeValueAboveByte",
                 {"poke", "1", "256"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "value 256 out of range 0..255"},
        LineCase{"SetRegisterCheckedBeforeValue",
                 {"set", "256", "300"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "register 256 out of range 0..255"},
        LineCase{"VersionAbove32Bits",
                 {"version", "4294967296"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "version 4294967296 out of range -2147483648..4294967295"},
        LineCase{"VersionBelow32Bits",
                 {"version", "-2147483649"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "version -2147483649 out of range -2147483648..4294967295"},
        LineCase{"VersionOfAny32BitPattern",
                 {"version", "0xFFFFFFFF"},
                 Info::kNone,
                 "version",
                 {"0xFFFFFFFF"},
                 nullptr,
                 false,
                 ""},
        LineCase{"FailStatusAbove16Bits",
                 {"fail", "65536"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "status 65536 out of range 0..65535"},
        LineCase{"FailCountAbove32Bits",
                 {"fail", "1", "4294967296"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "count 4294967296 out of range 0..4294967295"},
        LineCase{"OptionRefusedBeforeNumberChecked",
                 {"get", "-q", "256"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "get takes no -q: only scan probes"},
        LineCase{"MissingOperandBeforeNumberChecked",
                 {"set", "256"},
                 Info::kNone,
                 "",
                 {},
                 nullptr,
                 false,
                 "set: missing value"},
        LineCase{"ScanBusIsNoNumber",
                 {"scan", "bt878 #0 [sw]"},
                 Info::kNone,
                 "scan",
                 {"bt878 #0 [sw]"},
                 nullptr,
                 false,
                 ""},
        LineCase{"HelpTakesAnything",
                 {"help", "get", "256", "-y"},
                 Info::kHelp,
                 "",
                 {},
                 nullptr,
                 false,
                 ""}),
    testing_support::CaseName());

// The parser leaves the values of number operands beside their text, in the order typed. An
// operand that names a bus adds nothing, even if it looks like a number, as in "scan 1" and "use
// 2". An omitted optional number adds nothing either: "fail 7" gives {7}, without the default
// count of 1, so a reader of the list has to check its length.
TEST(CommandLine, NumbersAreTheOperandsThatAreNumbers) {
    struct Case {
        std::vector<std::string> words;
        std::vector<long long> numbers;
    };
    for (const Case& c : std::vector<Case>{
             {{"get", "0x1F"}, {31}},
             {{"set", "1", "010"}, {1, 10}},
             {{"poke", "255", "0"}, {255, 0}},
             {{"version", "-1"}, {-1}},
             {{"fail", "7"}, {7}},
             {{"fail", "7", "4294967295"}, {7, 4294967295LL}},
             {{"scan", "1"}, {}},
             {{"use", "2"}, {}},
             {{"dump"}, {}},
         }) {
        const cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine(c.words);
        EXPECT_EQ(parsed.error, "") << c.words.front();
        EXPECT_EQ(parsed.invocation.numbers, c.numbers) << c.words.front();
        // An assertion rather than an expectation because the next line reads through the pointer.
        // A null command ends the whole test, and the cases after it are not run.
        ASSERT_NE(parsed.command, nullptr) << c.words.front();
        EXPECT_EQ(parsed.command->name, c.words.front());
    }
}

// These flags are not columns of the LineCase table, so they are checked here, in clustered, short
// and long form.
TEST(CommandLine, QuickAndForceAreFlagsOfTheirCommands) {
    // In "-yq" neither letter takes a value, so the "1" after it is scan's operand and not an
    // argument of q.
    cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine({"scan", "-yq", "1"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.invocation.yes);
    EXPECT_TRUE(parsed.invocation.quick);
    EXPECT_FALSE(parsed.invocation.force);
    // Here -f stands before the command, so the parser has to accept an option before it knows
    // which command will be asked whether it takes it. The first "1" is the bus, the second the
    // register. The result replaces the former one whole, hence quick is false again.
    parsed = cardi2c_tool::ParseCommandLine({"-f", "get", "--bus=1", "1"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.invocation.force);
    EXPECT_FALSE(parsed.invocation.quick);
    parsed = cardi2c_tool::ParseCommandLine({"set", "--force", "--yes", "1", "2"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.invocation.force && parsed.invocation.yes);
}

// A temporary folder stands in for the root of sysfs, so the listing does not depend on the
// adapters of the machine that runs the test.
class Sysfs : public ::testing::Test {
  protected:
    // Lays out one entry as sysfs does: a folder with a file "name" that ends in a newline, which
    // the listing must strip for the names below to match. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before anyone reads it.
    void Adapter(const std::string& folder, const std::string& entry, const std::string& name) {
        const std::filesystem::path path = dir.Path() / folder / entry;
        std::filesystem::create_directories(path);
        std::ofstream(path / "name") << name << "\n";
    }
    testing_support::TempDir dir;
};

// Six entries are laid out and three adapters expected: i2c-2 appears in both folders and counts
// once, while 0-0050 and i2c-x do not have the form i2c-NUMBER. Sorting has to go by number, since
// as text "i2c-10" would come before "i2c-2".
TEST_F(Sysfs, AdaptersAreListedByNumberFromEitherFolder) {
    Adapter("class/i2c-adapter", "i2c-10", "bt878 #1 [sw]");
    Adapter("class/i2c-adapter", "i2c-2", "bt878 #0 [sw]");
    Adapter("bus/i2c/devices", "i2c-2", "another name for the same");
    Adapter("bus/i2c/devices", "i2c-0", "SMBus I801 adapter at f000");
    Adapter("bus/i2c/devices", "0-0050", "eeprom");  // a client, no adapter
    Adapter("bus/i2c/devices", "i2c-x", "nothing");
    const std::vector<common::I2cAdapter> adapters = common::ListI2cAdapters(dir.Path());
    // The size is asserted because the lines below index the list; a shorter one would be read
    // past its end.
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].Number, 0);
    EXPECT_EQ(adapters[0].Name, "SMBus I801 adapter at f000");
    EXPECT_EQ(adapters[1].Number, 2);
    // The two folders give i2c-2 different names, and the one from class/i2c-adapter is kept.
    EXPECT_EQ(adapters[1].Name, "bt878 #0 [sw]");
    EXPECT_EQ(adapters[2].Number, 10);
    // A folder that does not exist is an empty list and not an exception, so a system without i2c
    // needs no special case.
    EXPECT_TRUE(common::ListI2cAdapters(dir.Path() / "nothing here").empty());
}

TEST(Buses, AreNamedInEveryFormThatI2cToolsTake) {
    // Two adapters share the name "twin" on purpose, to make a lookup by name ambiguous. Numbers 2
    // and 26 are absent, so a bus given by number can be seen to pass without being in the list.
    const std::vector<cardi2c_tool::Adapter> adapters = {
        {0, "SMBus I801 adapter at f000"}, {1, "bt878 #0 [sw]"}, {3, "twin"}, {4, "twin"}};
    // In each row exactly one of bus and error has text, the other is empty.
    struct Case {
        const char* given;
        const char* bus;
        const char* error;
    };
    // Numbers and complete bus names are rewritten or passed on without a look at the list: 0x1a
    // becomes /dev/i2c-26 though no such adapter is there, and "i2c:anything" stays as it is. A
    // bare name must match an adapter's whole name, so "bt878" does not find "bt878 #0 [sw]". "1x"
    // is reported as a bad number and not as an unknown name.
    for (const Case& c : std::vector<Case>{
             {"sim", "sim", ""},
             {"/dev/i2c-1", "/dev/i2c-1", ""},
             {"v4l2:/dev/video0", "v4l2:/dev/video0", ""},
             {"1", "/dev/i2c-1", ""},
             {"01", "/dev/i2c-1", ""},
             {"0x1a", "/dev/i2c-26", ""},
             {"i2c-4", "/dev/i2c-4", ""},
             {"bt878 #0 [sw]", "i2c:bt878 #0 [sw]", ""},
             {"SMBus I801 adapter at f000", "i2c:SMBus I801 adapter at f000", ""},
             {"i2c:anything", "i2c:anything", ""},
             {"bt878", "", "no i2c adapter is named 'bt878'; 'cardi2c buses' lists them"},
             {"twin", "",
              "several i2c adapters are named 'twin' (i2c-3, i2c-4); give the number (numbers "
              "can change when adapters come and go)"},
             {"0x", "", "bus '0x' has no hexadecimal digits after 0x"},
             {"1x", "", "bus '1x' is not a number (decimal, or hexadecimal after 0x)"},
             {"", "", "the bus is empty"},
         }) {
        const cardi2c_tool::ResolvedBus resolved = cardi2c_tool::ResolveBus(c.given, adapters);
        EXPECT_EQ(resolved.bus, c.bus) << c.given;
        EXPECT_EQ(resolved.error, c.error) << c.given;
    }
}

// The table is checked as text, with one register left unread to show how a gap is printed.
TEST(Dump, IsI2cdumpsGrid) {
    std::array<std::optional<std::uint8_t>, 256> registers;
    // Each register holds its own number, so a cell in the wrong place shows at once. The counter
    // is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
    for (int r = 0; r < 256; ++r) {
        registers[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(r);
    }
    // An empty optional is a register that could not be read. It is printed as XX in the grid and
    // X in the text column, where the value 0x21 would have given "!".
    registers[0x21].reset();
    const std::string table = cardi2c_tool::DumpTable(registers);
    std::vector<std::string> lines;
    // Cuts the table into lines without their newlines. The assertion also guards the loop: with
    // no newline found, end + 1 would wrap round to 0 and the loop would start over for ever.
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
        lines.push_back(table.substr(at, end - at));
        at = end + 1;
    }
    // One heading and sixteen rows of sixteen registers. The row that starts at 0xN0 is therefore
    // lines[N + 1]: 0x20 is lines[3], 0x70 is lines[8] and 0xf0 is lines[16].
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef");
    // In the text column 0x00 is a dot and other unprintable bytes are question marks; 0xff, at
    // the end of the last row, is a dot again.
    EXPECT_EQ(lines[1], "00: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f    .???????????????");
    // Of the five spaces before the X, four separate the columns and the fifth is the character
    // 0x20 itself.
    EXPECT_EQ(lines[3], "20: 20 XX 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f     X\"#$%&'()*+,-./");
    EXPECT_EQ(lines[8], "70: 70 71 72 73 74 75 76 77 78 79 7a 7b 7c 7d 7e 7f    pqrstuvwxyz{|}~?");
    EXPECT_EQ(lines[16], "f0: f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff    ???????????????.");
}

// Four rules are set up so that each has its own reason to take part or not: two change the byte,
// one is for another port, and one matches but leaves the byte as it was. The rules run in the
// order they were added, each on the result of the one before.
TEST(RewriteByRules, NamesEachRuleThatChangedTheByte) {
    // The block is zeroed first so that the rule count starts at 0 and the table is empty before
    // rules are added.
    auto block = std::make_unique<SharedBlock>();
    std::memset(block.get(), 0, sizeof(SharedBlock));
    common::SharedRuleTable table(*block);
    const int secam = table.AddSharedRule(base::Ascii("NORMFLIP"), 0x88, {0x01, 0x19}, 0, 0);
    // An entry gives the first and last register, the bits to keep and the bits to set: new = (old
    // & 0xF8) | 0x06. A write of 0x03 to register 0x01 becomes 0x00 | 0x06 = 0x06.
    table.AddSharedEntry(secam, 0x01, 0x01, 0xF8, 0x06);
    const int other = table.AddSharedRule(base::Ascii("OTHER"), 0x88, {0x01}, 0, 0);
    // Its entry covers registers 0x00 to 0x0F, but the rule watches 0x01 alone, which the check of
    // register 0x02 below depends on.
    table.AddSharedEntry(other, 0x00, 0x0F, 0xFF, 0x80);
    const int elsewhere = table.AddSharedRule(base::Ascii("ELSEWHERE"), 0x90, {0x01}, 0, 0);
    // This entry would turn any byte into 0x55, so a rule applied to the wrong port could not go
    // unnoticed.
    table.AddSharedEntry(elsewhere, 0x01, 0x01, 0x00, 0x55);
    const int same = table.AddSharedRule(base::Ascii("SAME"), 0x88, {0x01}, 0, 0);
    table.AddSharedEntry(same, 0x01, 0x01, 0xFF, 0x00);  // changes nothing

    cardi2c_tool::Rewrite rewrite = cardi2c_tool::RewriteByRules(*block, 0x88, 0x01, 0x03);
    // NORMFLIP makes 0x06 of 0x03, then OTHER makes (0x06 & 0xFF) | 0x80 = 0x86. Had OTHER started
    // from the byte as written, the result would have been 0x83. SAME then keeps 0x86 and is
    // therefore not among the names.
    EXPECT_EQ(rewrite.value, 0x86);
    EXPECT_EQ(rewrite.rules, (std::vector<std::string>{"NORMFLIP", "OTHER"}));
    // Register 0x02 lies within the range of OTHER's entry, yet no rule for this port watches it,
    // and an entry does not count without the watch.
    rewrite = cardi2c_tool::RewriteByRules(*block, 0x88, 0x02, 0x03);  // watched by none
    EXPECT_EQ(rewrite.value, 0x03);
    EXPECT_TRUE(rewrite.rules.empty());
    // The opposite case: NORMFLIP watches 0x19, but its one entry covers just 0x01, so the byte
    // passes unchanged and the rule is not named.
    rewrite = cardi2c_tool::RewriteByRules(*block, 0x88, 0x19, 0x03);  // watched, no entry
    EXPECT_EQ(rewrite.value, 0x03);
    EXPECT_TRUE(rewrite.rules.empty());
}

}  // namespace

namespace {

// The whole text is compared, so a new command or a changed summary has to be entered here as
// well. Neighbouring literals are joined by the compiler; a line of output ends at \n and not
// where the source line does.
TEST(Commands, UsageIsWrittenFromTheTable) {
    EXPECT_EQ(cardi2c_tool::UsageText(),
              "usage: cardi2c COMMAND [-b BUS] [-f] [-y] [ARGUMENTS]\n"
              "  get REG              read a register of the decoder at 0x88\n"
              "  set [-y] REG VALUE   write a register of the decoder, then read it back\n"
              "  dump [-y]            print all 256 registers of the decoder\n"
              "  poke REG VALUE       set a register of the simulated decoder directly\n"
              "  rules                list the shared rule table\n"
              "  version N            set the shared block's version\n"
              "  fail STATUS [COUNT]  make the next COUNT transfers (default 1) fail; fail 0 "
              "clears\n"
              "  apply                load the persistent rules of busrules.ini and apply them\n"
              "  reset                as at boot: version 2, decoder at power-on, persistent "
              "rules only\n"
              "  scan [-y] [-q] [BUS] list the addresses that answer on an i2c bus (read-only;\n"
              "                       -q probes with SMBus quick writes instead of reads)\n"
              "  standard [STANDARD]  print the decoder's standard and the signal's; pal or "
              "secam\n"
              "                       switches it as normflip's button does (rule NORMFLIP, "
              "then\n"
              "                       register 0x01), auto to the signal's colour system\n"
              "  input [N|NAME]       list the video device's inputs; with one, select it and\n"
              "                       apply the persistent rules to it\n"
              "  startup [secam|off]  print or set normflip's \"SECAM on startup\" (busrules.ini)\n"
              "  buses                list the buses: the simulated card, i2c adapters, video "
              "nodes\n"
              "  list                 list the Video4Linux capture nodes, their inputs and "
              "standards\n"
              "  use [-f] [BUS]       choose the bus for every program of yours, kept by a name "
              "that\n"
              "                       lasts; alone, say which; -f keeps one not plugged in now\n"
              "  help                 print this text\n"
              "Options:\n"
              "  -b BUS         the bus: sim, an i2c bus number or adapter name, /dev/i2c-N,\n"
              "                 i2c:NAME or v4l2:/dev/videoN (without it CARDI2C_BUS, else the\n"
              "                 bus that 'cardi2c use' chose, else sim)\n"
              "  -f             claim the decoder even where a kernel driver holds it\n"
              "  -y             do not ask before set, dump, scan or standard on a hardware "
              "bus\n"
              "                 (without it the answer is read from standard input)\n"
              "  -h, --help     print this text\n"
              "  -V, --version  print the version\n"
              "Numbers are decimal or 0x-hexadecimal; a leading zero does not mean octal.\n"
              "Environment: CARDI2C_BUS (sim, /dev/i2c-N, i2c:NAME or v4l2:/dev/videoN), "
              "CARDI2C_SHM.\n");
}

// What the tool's main relies on of every entry, so that a new command that
// breaks it fails here rather than at a user's.
TEST(Commands, EachEntryIsWholeAndFoundByItsName) {
    using cardi2c_tool::Command;
    std::set<std::string> names;
    // The entry must be taken by reference: FindCommand's result is compared by address below, and
    // a copy would have an address of its own. It also means that Commands() and FindCommand()
    // must look at the same stored table.
    for (const Command& command : cardi2c_tool::Commands()) {
        const std::string name = command.name;
        // Adds the command's name to any failure within this turn of the loop, as most of the
        // checks do not print it themselves.
        SCOPED_TRACE(name);
        // The insertion reports false for a name already in the set. A duplicate would also hide
        // its second entry from a lookup by name.
        EXPECT_TRUE(names.insert(name).second) << "a second command of that name";
        EXPECT_EQ(cardi2c_tool::FindCommand(name), &command);
        // The synopsis is what the usage text shows on the left, so a command renamed in one place
        // and not in the other is caught here.
        EXPECT_TRUE(std::string(command.synopsis).starts_with(name));
        EXPECT_NE(*command.summary, '\0');
        // The optional operands are counted from the end of the list, so there cannot be more of
        // them than there are operands; for fail it is one of two, COUNT.
        EXPECT_LE(command.optional, command.operands.size());
        // A command runs, or asks for what an option asks for.
        EXPECT_NE(command.run == nullptr, command.info == Invocation::Info::kNone);
        // -b and -f go to the bus the command chooses; one that chooses
        // none takes neither, but for use, whose -f keeps a card that is
        // not plugged in now.
        const bool takesBus = (command.flags & cardi2c_tool::kBusFlag) != 0;
        EXPECT_EQ(takesBus, command.bus != nullptr);
        if ((command.flags & cardi2c_tool::kForceFlag) != 0 && name != "use") {
            EXPECT_TRUE(takesBus) << "-f without -b";
        }
        for (const cardi2c_tool::Operand& operand : command.operands) {
            // Checked for operands that are not numbers too. A range the wrong way round would
            // refuse whatever the user typed.
            EXPECT_LE(operand.low, operand.high) << operand.name;
        }
    }
    // An unknown name has to give a null pointer, from which the parser can tell a wrong word from
    // a command.
    EXPECT_EQ(cardi2c_tool::FindCommand("frobnicate"), nullptr);
}

// Each option is refused by the commands that do not take it, in the
// table's words, and taken by the others.
TEST(Commands, RefuseTheOptionsTheyDoNotTake) {
    // One option as a user would type it, and the flag by which a command says that it takes it.
    struct Option {
        cardi2c_tool::Flag flag;
        std::vector<std::string> words;
        // A nullptr stands for the command's own noBus text. Refusing -b has a different reason
        // for each command, such as "it looks at every bus" for list, while the other options have
        // one reason for all.
        const char* refusal;  // after "NAME takes "
    };
    const std::vector<Option> options = {
        {cardi2c_tool::kBusFlag, {"-b", "sim"}, nullptr},
        {cardi2c_tool::kForceFlag, {"-f"}, "no -f: it claims no device"},
        {cardi2c_tool::kYesFlag, {"-y"}, "no -y: it asks nothing"},
        {cardi2c_tool::kQuickFlag, {"-q"}, "no -q: only scan probes"},
    };
    for (const cardi2c_tool::Command& command : cardi2c_tool::Commands()) {
        // Commands that ask for help or the version are left out because their lines accept
        // anything after them, as "help get 256 -y" shows, so there is no refusal to compare.
        if (command.info != Invocation::Info::kNone) {
            continue;
        }
        // The operands that the command needs, each a number in its range.
        std::vector<std::string> line = {command.name};
        // Written as a sum so that no unsigned subtraction can wrap. For fail, with two operands
        // of which one is optional, i = 0 passes and i = 1 does not, which gives "fail 0". A
        // number is given its lowest value; for version that is -2147483648, which must again be
        // read as an operand and not as an option.
        for (std::size_t i = 0; i + command.optional < command.operands.size(); ++i) {
            line.push_back(command.operands[i].number ? std::to_string(command.operands[i].low)
                                                      : "1");
        }
        // The line has to be accepted without options first; otherwise an error below could come
        // from the operands and not from the option.
        EXPECT_EQ(cardi2c_tool::ParseCommandLine(line).error, "") << command.name;
        for (const Option& option : options) {
            // A fresh copy for each option, so that they are tried one at a time and an earlier
            // refusal cannot hide a later one.
            std::vector<std::string> words = line;
            words.insert(words.end(), option.words.begin(), option.words.end());
            // This text is built even where the option is taken, so noBus has to hold text in each
            // entry of the table and not just in those that refuse -b.
            const std::string refusal = option.refusal != nullptr ? option.refusal : command.noBus;
            // The command's flags alone decide which outcome is expected. A flag changed in the
            // table without a matching change in the parser's behaviour therefore fails for that
            // command and option.
            EXPECT_EQ(cardi2c_tool::ParseCommandLine(words).error,
                      (command.flags & option.flag) != 0
                          ? std::string()
                          : std::string(command.name) + " takes " + refusal)
                << command.name << " " << option.words.front();
        }
    }
}

}  // namespace

namespace {

// A block of two rules, as the program and another user of the block leave
// them.
class RulesTable : public ::testing::Test {
  protected:
    // Fills a zeroed block through a SharedRuleTable that lives just as long as the constructor.
    // The rules are stored in the block itself, so the tests can print and alter them afterwards.
    RulesTable() : block(std::make_unique<SharedBlock>()) {
        std::memset(block.get(), 0, sizeof(SharedBlock));
        common::SharedRuleTable table(*block);
        const int secam = table.AddSharedRule(base::Ascii("NORMFLIP"), 0x88, {0x01, 0x19}, 0, 0);
        table.AddSharedEntry(secam, 0x01, 0x01, 0xF8, 0x06);
        // With no bits kept, the result does not depend on the byte written: (old & 0x00) | 0xA0
        // is 0xA0 for any old value.
        table.AddSharedEntry(secam, 0x19, 0x19, 0x00, 0xA0);
        // The tab in the name shows whether names are escaped when printed. The empty watch list
        // and the absence of entries show what a rule prints without them, and its mask and value
        // are not zero so that they can be told from each other in the output.
        table.AddSharedRule(base::Ascii("OTHER\t1"), 0x90, {}, 0x0F, 0x01);
    }
    std::unique_ptr<SharedBlock> block;
};

// Counts the lines that begin with the given text. It looks at line starts alone, so "rule "
// inside a line is not counted, and "  entry " needs its two leading spaces.
std::size_t Lines(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        // compare() stops at the end of the text, so a last line shorter than the start is unequal
        // and not an error.
        count += text.compare(at, start.size(), start) == 0 ? 1 : 0;
        const std::size_t end = text.find('\n', at);
        // A last line without a newline ends the loop by moving to the end of the text; adding 1
        // to npos would lead back to 0.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// Rules and entries are numbered from 1. Watched registers have two hexadecimal digits, while
// ports, masks, values and entries have four, though bytes were put in. A rule that watches
// nothing still has its "watch" line, and the tab in the name comes out as \x09.
TEST_F(RulesTable, IsPrintedRuleByRule) {
    EXPECT_EQ(cardi2c_tool::RulesText(*block),
              "count 2\n"
              "rule 1 name \"NORMFLIP\" port 0x0088 mask 0x0000 value 0x0000\n"
              "  watch 0x01 0x19\n"
              "  entry 1 0x0001 0x0001 0x00F8 0x0006\n"
              "  entry 2 0x0019 0x0019 0x0000 0x00A0\n"
              "rule 2 name \"OTHER\\x091\" port 0x0090 mask 0x000F value 0x0001\n"
              "  watch\n");
}

// Another program may leave any bytes: the counts are printed as they
// stand, and read no further than the records reach.
TEST_F(RulesTable, IsReadNoFurtherThanItsRecordsReach) {
    // A negative count is printed but means no rules, although two valid records still stand in
    // the block.
    block->RuleCount = -3;
    EXPECT_EQ(cardi2c_tool::RulesText(*block), "count -3\n");

    // The count line repeats 32767 as found, while the number of rules printed is held to the
    // capacity of the table. The records after the first two are zeroed by the fixture and are
    // printed as well.
    block->RuleCount = 32767;
    std::string text = cardi2c_tool::RulesText(*block);
    EXPECT_TRUE(text.starts_with("count 32767\n"));
    EXPECT_EQ(Lines(text, "rule "), static_cast<std::size_t>(CARDI2C_RULE_CAPACITY));

    // Back to one rule, so that the entry lines counted below all come from the record that is
    // damaged next.
    block->RuleCount = 1;
    SharedRule& rule = block->RuleTable[0];
    // The first byte of a name is its length. It now claims 255 characters, more than the
    // CARDI2C_RULE_NAME_MAX bytes filled after it.
    rule.Name[0] = 0xFF;
    std::memset(rule.Name + 1, 'n', CARDI2C_RULE_NAME_MAX);
    rule.EntryCount = 0xFFFF;
    text = cardi2c_tool::RulesText(*block);
    // The quotes on both sides matter: they show that the name has exactly the greatest length,
    // neither cut short nor run on into the fields after it.
    EXPECT_NE(text.find("name \"" + std::string(CARDI2C_RULE_NAME_MAX, 'n') + "\" port"),
              std::string::npos)
        << text;
    // EntryCount says 65535, yet no more entries are printed than a record holds.
    EXPECT_EQ(Lines(text, "  entry "), static_cast<std::size_t>(CARDI2C_RULE_ENTRIES));
    // NORMFLIP was given two entries, so the twentieth is still zeroed; it is printed all the
    // same, because the claimed count covers it.
    EXPECT_NE(text.find("  entry 20 0x0000"), std::string::npos);
}

}  // namespace
