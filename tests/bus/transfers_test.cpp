// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "bus/transfers.h"
#include "app/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "support/captured_stderr.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

using base::String;
using testing_support::FakeBusEntry;
using testing_support::RecordingMessageBoxes;
using testing_support::TempDir;

// Joins a Transfers object to a fake bus entry, which records requests and plays back queued
// answers, and to message boxes that are recorded instead of shown. A test queues an answer, calls
// In() for a language, makes the transfer, then looks at the request, the box or stderr.
class TransfersTest : public ::testing::Test {
  protected:
    // Writes the country code that selects the language (1 gives English, 420 Czech), then builds
    // the language and the Transfers on it. Each call replaces both objects, so a reference from
    // an earlier call must not be used afterwards. The entry and the boxes stay, which lets a test
    // queue answers beforehand and collect boxes from two languages.
    bus::Transfers& In(bool english) {
        dir.Write("WIN.INI", english ? "[intl]\niCountry=1\n" : "[intl]\niCountry=420\n");
        language = std::make_unique<app::Language>(
            profiles, [] { return std::nullopt; }, "");
        // The choice is made before Transfers is built on this language, so its first message is
        // already in the language wanted.
        language->SelectLanguage();
        transfers = std::make_unique<bus::Transfers>(entry, *language, boxes);
        return *transfers;
    }
    // Queues a status with no bytes for one transfer, so it is called again before each further
    // failure. With nothing queued the fake answers 0, as the first write test relies on.
    void FailNext(std::uint16_t status) { entry.answers.push_back({status, ""}); }
    // The box holds its text in code page 1250, while the expected literals are UTF-8, hence the
    // conversion. If box i was not shown, at() throws and the test fails there.
    std::string ShownUtf8(std::size_t i = 0) const {
        return base::Cp1250ToUtf8(boxes.shown.at(i).Text);
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // profiles take its path, and the transfers go before the language, boxes and entry they were
    // built on.
    TempDir dir;
    common::Profiles profiles{dir.Path()};
    FakeBusEntry entry;
    RecordingMessageBoxes boxes;
    std::unique_ptr<app::Language> language;
    std::unique_ptr<bus::Transfers> transfers;
};

// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error where
// char is signed.
String Bytes(std::initializer_list<int> bytes) {
    String text;
    for (int b : bytes) {
        text += static_cast<char>(b);
    }
    return text;
}

// Every byte is 0x01, so each entry of the shown list has the same width: n bytes print as 5n - 1
// characters, separators included.
String Repeated(std::size_t count) {
    return String::FromBytes(std::string(count, '\x01'));
}

TEST_F(TransfersTest, AWriteFillsItsRequestAndShowsNothingOnSuccess) {
    EXPECT_EQ(In(true).I2CWrite(0x88, Bytes({0x01, 0x06})), 0);
    ASSERT_EQ(entry.requests.size(), 1u);
    const auto& r = entry.requests[0];
    EXPECT_EQ(r.Reserved, 0);
    EXPECT_EQ(r.Port, 0x88);
    EXPECT_EQ(r.Status, 0);
    // The count comes from the length of the byte string. A write has nothing to receive, so the
    // read count is 0 and the read pointer null.
    EXPECT_EQ(r.WriteCount, 2);
    EXPECT_EQ(r.ReadCount, 0);
    EXPECT_EQ(r.Written, "\x01\x06");
    EXPECT_TRUE(r.ReadDataNull);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TransfersTest, AReadSendsTheRegisterNumberThenReceives) {
    entry.answers.push_back({0, "\xA3\x55"});
    std::uint8_t buffer[2] = {};
    EXPECT_EQ(In(true).I2CRead(0x88, 0x19, buffer, 2), 0);
    const auto& r = entry.requests.at(0);
    EXPECT_EQ(r.Port, 0x88);
    // One request carries both halves of a read: the register number goes out as the single
    // written byte, and the two answered bytes land in the caller's buffer in order.
    EXPECT_EQ(r.WriteCount, 1);
    EXPECT_EQ(r.ReadCount, 2);
    EXPECT_EQ(r.Written, "\x19");
    EXPECT_FALSE(r.ReadDataNull);
    EXPECT_EQ(buffer[0], 0xA3);
    EXPECT_EQ(buffer[1], 0x55);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TransfersTest, AFailedWriteIsReportedInTheChosenLanguage) {
    FailNext(7);
    EXPECT_EQ(In(true).I2CWrite(0x88, Bytes({0x01, 0x06})), 7);
    FailNext(7);
    EXPECT_EQ(In(false).I2CWrite(0x88, Bytes({0x01, 0x06})), 7);
    // Both boxes are still here because In(false) replaced the language and the transfers but not
    // the recorder.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(ShownUtf8(0), "Error #7 occured while sending commands [0x01 0x06] to I2C device.");
    EXPECT_EQ(ShownUtf8(1), "Při posílání příkazu [0x01 0x06] na I2C zařízení došlo k chybě č. 7.");
    for (const auto& box : boxes.shown) {
        EXPECT_FALSE(box.System);
        EXPECT_EQ(box.Caption, "I2C");
        EXPECT_EQ(box.Style, 0x10);
    }
}

TEST_F(TransfersTest, AFailedReadNamesThePortNotTheRegister) {
    FailNext(7);
    std::uint8_t buffer = 0;
    EXPECT_EQ(In(true).I2CRead(0x88, 0x01, &buffer, 1), 7);
    FailNext(7);
    // The register differs from the first read (0x19, not 0x01), yet both texts say 0x88. The
    // register is named in the stderr line instead, as the next test shows.
    EXPECT_EQ(In(false).I2CRead(0x88, 0x19, &buffer, 1), 7);
    EXPECT_EQ(ShownUtf8(0), "Error #7 occured while reading from port 0x88 of I2C device.");
    EXPECT_EQ(ShownUtf8(1), "Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 7.");
    EXPECT_EQ(boxes.shown.at(1).Caption, "I2C");
    EXPECT_EQ(boxes.shown.at(1).Style, 0x10);
}

TEST_F(TransfersTest, EveryFailureAlsoSaysInOneLineWhatFailedAndWhatToDo) {
    // The fake hands this text out as the library's explanation; the stderr line is expected to
    // end with it unchanged.
    const std::string words =
        "/dev/i2c-0: no device answers at 0x88 (status 19); find the card's bus with "
        "'cardi2c scan -b BUS'";
    entry.failureText = words;
    std::uint8_t buffer = 0;
    const struct {
        std::function<void()> transfer;
        std::string line;
    } cases[] = {
        {[&] { In(true).I2CRead(0x88, 0x01, &buffer, 1); },
         "could not read register 0x01 of the device at 0x88: " + words},
        {[&] {
             // The box would be Czech here, but the expected stderr line is still English.
             In(false).I2CWrite(0x88, Bytes({0x01, 0x06}));
         },
         "could not send [0x01 0x06] to the device at 0x88: " + words},
    };
    for (const auto& c : cases) {
        FailNext(19);
        const std::string said = testing_support::StderrOf(c.transfer);
        // The search starts at ": " because a prefix may precede the line, and it includes the
        // newline so that nothing may follow the words. The count then rules out a second line.
        EXPECT_NE(said.find(": " + c.line + "\n"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // A library without the words: the number, and what the system calls it.
    entry.failureText.clear();
    FailNext(13);
    const std::string said =
        testing_support::StderrOf([&] { In(true).I2CRead(0x88, 0x01, &buffer, 1); });
    EXPECT_NE(said.find("the device at 0x88: Permission denied (status 13)"), std::string::npos)
        << said;
    // Two boxes come from the table and one from the last read, so index 2 is the box for status
    // 13.
    EXPECT_EQ(boxes.shown.size(), 3u);  // the boxes keep their texts
    EXPECT_EQ(ShownUtf8(2), "Error #13 occured while reading from port 0x88 of I2C device.");
}

// Any status but 0 is a failure, 1 and the largest among them: the caller
// hears of it, and the transfers that report show one box.
TEST_F(TransfersTest, EveryStatusButZeroIsAFailure) {
    // Each row wraps one call and turns its own way of signalling failure into a bool: a nonzero
    // status, a value of 0, or an empty optional.
    const struct {
        const char* name;
        std::function<bool(bus::Transfers&)> failed;  // whether the caller heard
        std::size_t boxes;
    } transfers[] = {
        {"I2CWrite",
         [](bus::Transfers& t) {
             return t.I2CWrite(0x88, Bytes({0x01, 0x06})) != 0;
         },
         1},
        {"I2CRead",
         [](bus::Transfers& t) {
             std::uint8_t buffer = 0;
             return t.I2CRead(0x88, 0x01, &buffer, 1) != 0;
         },
         1},
        // A failed read is 0 to the caller, whatever the library left.
        {"ReadRegister", [](bus::Transfers& t) { return t.ReadRegister(0x01) == 0; }, 1},
        // Peeking shows nothing, and the failure is no value.
        {"PeekRegister", [](bus::Transfers& t) { return !t.PeekRegister(0x01).has_value(); }, 0},
    };
    for (const auto& transfer : transfers) {
        for (const std::uint16_t status : {std::uint16_t{1}, std::uint16_t{65535}}) {
            boxes.shown.clear();
            // The byte 0x06 comes along with the failing status. A ReadRegister that passed it on
            // would return 6 instead of 0, and a PeekRegister that did so would hold a value.
            entry.answers.push_back({status, "\x06"});
            // Built before the capture starts, so that `said` holds what the transfer itself
            // wrote.
            bus::Transfers& t = In(true);
            const std::string said = testing_support::StderrOf(
                [&] { EXPECT_TRUE(transfer.failed(t)) << transfer.name << ", status " << status; });
            EXPECT_EQ(boxes.shown.size(), transfer.boxes) << transfer.name << ", status " << status;
            // The box and the stderr line go together: the three reporting calls give both, and
            // peeking gives neither.
            EXPECT_EQ(said.empty(), transfer.boxes == 0) << transfer.name << ": " << said;
        }
    }
}

TEST_F(TransfersTest, PeekRegisterAsksTheDecoderForOneByteAndShowsNothing) {
    entry.answers.push_back({0, "\x5E"});
    // The optional keeps a register that really holds 0 apart from a failed read, which
    // ReadRegister cannot do.
    EXPECT_EQ(In(true).PeekRegister(0x19), std::optional<std::uint8_t>(0x5E));
    const auto& r = entry.requests.at(0);
    EXPECT_EQ(r.Port, 0x88);
    EXPECT_EQ(r.WriteCount, 1);
    EXPECT_EQ(r.ReadCount, 1);
    EXPECT_EQ(r.Written, "\x19");
    EXPECT_FALSE(r.ReadDataNull);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TransfersTest, TheStatusIsShownUnsigned) {
    FailNext(65535);
    // 65535 has every bit of the 16-bit status set; printed as a signed number it would read -1.
    EXPECT_EQ(In(true).I2CWrite(0x88, Bytes({0x01})), 65535);
    EXPECT_EQ(ShownUtf8(), "Error #65535 occured while sending commands [0x01] to I2C device.");
}

TEST_F(TransfersTest, AnEmptyWriteStillMakesOneCall) {
    FailNext(3);
    EXPECT_EQ(In(true).I2CWrite(0x88, String()), 3);
    ASSERT_EQ(entry.requests.size(), 1u);
    // No bytes is still a valid request: it is sent with a count of 0, its failure is reported,
    // and the list shows as empty brackets.
    EXPECT_EQ(entry.requests[0].WriteCount, 0);
    EXPECT_EQ(ShownUtf8(), "Error #3 occured while sending commands [] to I2C device.");
}

TEST_F(TransfersTest, TheByteListAndTheWholeTextAreCutAt255) {
    // In English with a one-digit status, 41 characters stand before the list and 16 after it. 39
    // bytes give 41 + 194 + 16 = 251, which fits; 40 give 256, one too many. The Czech frame is 59
    // characters, so 40 bytes give 258 and the last three are cut. From 51 bytes on, the cut falls
    // inside the list.
    const struct {
        bool english;
        std::size_t bytes;
        std::size_t length;  // of the text shown
        const char* ending;  // its last characters
    } cases[] = {
        {true, 39, 251, "0x01] to I2C device."},
        {true, 40, 255, "0x01] to I2C device"},  // the full stop is lost
        {false, 40, 255, "k chyb\xEC \xE8."},    // loses " 7."
        {true, 51, 255, " 0x01 0x01"},           // the list alone is 254
        {true, 60, 255, " 0x01 0x01"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, because the text is then read from index 0.
        boxes.shown.clear();
        FailNext(7);
        In(c.english).I2CWrite(0x88, Repeated(c.bytes));
        const std::string& text = boxes.shown.at(0).Text;
        // Sizes are in code page 1250 bytes, one for each Czech letter; in UTF-8 the Czech text
        // would be longer than 255.
        EXPECT_EQ(text.size(), c.length) << c.bytes;
        EXPECT_TRUE(text.ends_with(c.ending)) << c.bytes << ": " << text;
    }
}

TEST_F(TransfersTest, ByteListsOf51And52BytesHoldTheSameEntries) {
    FailNext(7);
    In(true).I2CWrite(0x88, Repeated(51));
    FailNext(7);
    In(true).I2CWrite(0x88, Repeated(52));
    // After the 41 leading characters there is room for 214 more, which is exactly 43 entries (43
    // * 5 - 1). Both texts therefore end at the same entry.
    EXPECT_EQ(boxes.shown.at(0).Text, boxes.shown.at(1).Text);
    EXPECT_EQ(entry.requests.at(1).WriteCount, 52);  // every byte is still sent
}

TEST_F(TransfersTest, ReadRegisterAsksTheDecoderForOneByte) {
    entry.answers.push_back({0, "\x5E"});
    EXPECT_EQ(In(true).ReadRegister(0x01), 0x5E);
    const auto& r = entry.requests.at(0);
    EXPECT_EQ(r.Port, 0x88);
    EXPECT_EQ(r.ReadCount, 1);
    EXPECT_EQ(r.Written, "\x01");
}

TEST_F(TransfersTest, ReadRegisterGivesZeroAfterAFailedRead) {
    // The failing library leaves a stale byte in the buffer: it must not show.
    entry.answers.push_back({7, "\xA3"});
    // The caller gets a plain 0, the same as from a register that holds 0; the box is what tells
    // the two apart.
    EXPECT_EQ(In(false).ReadRegister(0x19), 0);
    EXPECT_EQ(ShownUtf8(), "Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 7.");
}

// The box keeps its fixed text as its main text; under it go the words of
// the failure in the message language: the library's where it has them,
// else the program's own from the status alone. The journal's line stays
// English.
TEST_F(TransfersTest, TheBoxCarriesTheFailuresWordsUnderItsFixedText) {
    // An empty `library` text makes the program word the failure itself from the status, so the
    // two rows with 264 expect its own sentence in each language.
    const struct {
        bool english;
        bool read;
        const char* library;  // in English
        const char* libraryCzech;
        std::uint16_t status;
        const char* text;
        const char* detail;
    } cases[] = {
        {true, true, "the device: permission denied (status 13); join the group", "zařízení: ...",
         13, "Error #13 occured while reading from port 0x88 of I2C device.",
         "the device: permission denied (status 13); join the group"},
        {false, false, "the device: busy (status 16); stop it",
         "zařízení: je obsazené (stav 16); ukončete ho", 16,
         "Při posílání příkazu [0x01 0x06] na I2C zařízení došlo k chybě č. 16.",
         "zařízení: je obsazené (stav 16); ukončete ho"},
        {true, true, "", "", 264, "Error #264 occured while reading from port 0x88 of I2C device.",
         "the card is not plugged in (status 264); no card is plugged in now; plug it in, or "
         "choose another with 'cardi2c use'"},
        {false, true, "", "", 264, "Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 264.",
         "karta není zapojena (stav 264); teď není zapojena žádná karta; zapojte ji, nebo zvolte "
         "jinou příkazem 'cardi2c use'"},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        entry.failureText = c.library;
        entry.czechFailureText = c.libraryCzech;
        FailNext(c.status);
        bus::Transfers& t = In(c.english);
        const std::string said = testing_support::StderrOf([&] {
            if (c.read) {
                t.ReadRegister(0x01);
            } else {
                t.I2CWrite(0x88, Bytes({0x01, 0x06}));
            }
        });
        // Stops the test here if the count is wrong, since the lines below index the first box
        // directly.
        ASSERT_EQ(boxes.shown.size(), 1u) << c.text;
        EXPECT_EQ(ShownUtf8(), c.text);
        EXPECT_EQ(boxes.shown[0].Caption, "I2C");
        EXPECT_EQ(boxes.shown[0].Style, 0x10);
        EXPECT_EQ(boxes.shown[0].Detail, c.detail);
        // The journal gets the English line.
        EXPECT_NE(said.find(*c.library != '\0' ? c.library : "(status "), std::string::npos)
            << said;
    }
}

// The parts of a transfer apart, for a caller with something to do before
// the user is told: trying shows nothing; the report is the transfer's own.
TEST_F(TransfersTest, TryingShowsNothingAndTheReportIsTheTransfersOwn) {
    // One object serves the whole test, so the trying and the reporting share whatever state it
    // keeps.
    bus::Transfers& t = In(true);
    FailNext(16);
    EXPECT_EQ(t.TryWrite(0x88, Bytes({0x01, 0x06})), 16);
    entry.answers.push_back({7, "\xA3"});
    const bus::Transfers::RegisterRead read = t.TryReadRegister(0x01);
    EXPECT_EQ(read.Status, 7);
    EXPECT_EQ(read.Value, 0);  // not the stale byte
    entry.answers.push_back({0, "\x5E"});
    EXPECT_EQ(t.TryReadRegister(0x01).Value, 0x5E);
    EXPECT_TRUE(boxes.shown.empty());
    // The status, address and bytes are passed in again, so a report does not depend on the latest
    // transfer: that one succeeded, and status 7 is still reported after it.
    t.ReportWrite(16, 0x88, Bytes({0x01, 0x06}));
    t.ReportRead(7, 0x88, 0x01);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(ShownUtf8(0), "Error #16 occured while sending commands [0x01 0x06] to I2C device.");
    EXPECT_EQ(ShownUtf8(1), "Error #7 occured while reading from port 0x88 of I2C device.");
    // The three requests are the one write and two reads tried above.
    EXPECT_EQ(entry.requests.size(), 3u);  // reporting transfers nothing
}

}  // namespace
