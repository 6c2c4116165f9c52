// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The failure words in the program's two message languages.
#include "common/bus_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cardi2c.h"

namespace {

using common::BusKind;
using common::FailureContext;
using common::FailureLanguage;
using common::FailureStage;

// Builds a failure from the parts that the wording depends on. Device and detail are empty by
// default, which suits the sweep over causes; the tests of whole lines pass them. The strings are
// taken by value and moved into the result.
FailureContext Context(BusKind kind, FailureStage stage, std::uint16_t status,
                       std::string device = "", std::string detail = "",
                       std::uint16_t port = 0x88) {
    FailureContext f;
    f.Kind = kind;
    f.Stage = stage;
    f.Status = status;
    f.Port = port;
    f.Device = std::move(device);
    f.Detail = std::move(detail);
    return f;
}

// Every failure that has words of its own has them in Czech too: another
// cause, and a fix wherever the English has one. Only the system's own
// text (strerror) stays as the system gives it.
TEST(BusFailure, EveryCauseAndFixHasItsCzechWords) {
    // System errno values stand beside the library's own codes, because both arrive in the same
    // 16-bit status and DescribeFailure has to word either kind.
    const std::uint16_t statuses[] = {ENOENT,
                                      ENODEV,
                                      EACCES,
                                      EPERM,
                                      ENXIO,
                                      EREMOTEIO,
                                      ETIMEDOUT,
                                      EBUSY,
                                      ENOTTY,
                                      EINVAL,
                                      ENODATA,
                                      CARDI2C_STATUS_NO_DEVICE,
                                      CARDI2C_STATUS_BAD_REQUEST,
                                      CARDI2C_STATUS_NO_BACKEND,
                                      CARDI2C_STATUS_STANDARD_NOT_TAKEN,
                                      CARDI2C_STATUS_LIBRARY_FAULT,
                                      CARDI2C_STATUS_UNSUPPORTED,
                                      CARDI2C_STATUS_NOT_CAPTURE,
                                      CARDI2C_STATUS_NO_SUCH_STANDARD,
                                      CARDI2C_STATUS_NOT_PLUGGED_IN,
                                      CARDI2C_STATUS_NAME_SHARED,
                                      CARDI2C_STATUS_NO_COUNTERPART,
                                      300};
    // The sweep covers 4 kinds, 5 stages, 23 statuses and 2 ports, 920 combinations. Many of them
    // may not occur in practice, but they reach the wording through each pairing, so a cause
    // translated for one kind and forgotten for another is found.
    const BusKind kinds[] = {BusKind::kSimulated, BusKind::kI2c, BusKind::kVideo, BusKind::kNone};
    const FailureStage stages[] = {FailureStage::kUnknown, FailureStage::kOpen,
                                   FailureStage::kCheck, FailureStage::kTransfer,
                                   FailureStage::kInjected};
    int compared = 0;
    for (const BusKind kind : kinds) {
        for (const FailureStage stage : stages) {
            for (const std::uint16_t status : statuses) {
                for (const std::uint16_t port : {std::uint16_t{0x88}, std::uint16_t{0x90}}) {
                    const FailureContext f = Context(kind, stage, status, "", "", port);
                    const auto english = common::DescribeFailure(f, FailureLanguage::kEnglish);
                    const auto czech = common::DescribeFailure(f, FailureLanguage::kCzech);
                    const std::string what = english.Cause + " / " + std::to_string(status);
                    // Without a language the answer must be the English one, so callers that do
                    // not pass one keep their wording.
                    EXPECT_EQ(common::DescribeFailure(f).Cause, english.Cause) << what;
                    // A cause equal to strerror's text means that the program has no words of its
                    // own for this status. Czech must then give the very same text, and the checks
                    // below, which demand a difference, would be wrong for it.
                    if (english.Cause == std::strerror(status)) {
                        EXPECT_EQ(czech.Cause, english.Cause) << what;
                        continue;
                    }
                    EXPECT_NE(czech.Cause, english.Cause) << what;
                    EXPECT_FALSE(czech.Cause.empty()) << what;
                    // A fix must be present in both languages or in neither: advice missing in
                    // Czech fails, and so does advice that only Czech gives.
                    EXPECT_EQ(czech.Fix.empty(), english.Fix.empty()) << what;
                    if (!english.Fix.empty()) {
                        EXPECT_NE(czech.Fix, english.Fix) << what;
                    }
                    // Counts the combinations that got as far as the translation checks; those
                    // with the system's text left the loop body earlier.
                    ++compared;
                }
            }
        }
    }
    // Guards against a sweep that passes by checking nothing. If DescribeFailure fell back to
    // strerror everywhere, each combination would be skipped above and the test would otherwise
    // still succeed.
    EXPECT_GT(compared, 200);
}

// FailureLine puts the parts in a fixed order: device, cause, the status in brackets, then detail
// and fix where there are any, parted by semicolons. EACCES on v4l2:/dev/video0 gives the device,
// permission denied, (status 13) and the advice on the video group. The same EACCES on /dev/i2c-0
// gets other advice, so the fix depends on the kind of bus as well as on the status.
TEST(BusFailure, TheLineIsInTheLanguageAskedFor) {
    const struct {
        // Device names and details pass into the Czech line unchanged, as the list of inputs does.
        // The simulated card is the exception: its name is ordinary words and is translated. Its
        // status 7 also shows that an injected failure is worded by its stage and not by the errno
        // of that number.
        FailureContext failure;
        // Whole lines are compared, so punctuation, order and the status number are fixed along
        // with the words. A change to the wording of these failures has to be made here in both
        // languages.
        const char* english;
        const char* czech;
    } cases[] = {
        {Context(BusKind::kVideo, FailureStage::kOpen, EACCES, "v4l2:/dev/video0"),
         "v4l2:/dev/video0: permission denied (status 13); add your user to the video group (sudo "
         "usermod -aG video $USER) and log in again",
         "v4l2:/dev/video0: přístup odepřen (stav 13); přidejte svého uživatele do skupiny video "
         "(sudo usermod -aG video $USER) a znovu se přihlaste"},
        {Context(BusKind::kVideo, FailureStage::kTransfer, EBUSY, "v4l2:/dev/video0"),
         "v4l2:/dev/video0: the device is busy: another program is streaming from it (status 16); "
         "stop it, or change the standard there",
         "v4l2:/dev/video0: zařízení je obsazené: jiný program z něj přenáší obraz (stav 16); "
         "ukončete ho, nebo normu změňte v něm"},
        {Context(BusKind::kVideo, FailureStage::kTransfer, ENODATA, "v4l2:/dev/video0",
                 "inputs: 0 \"HDMI\" without (current)"),
         "v4l2:/dev/video0: the current input has no video standard (a digital input?) (status "
         "61); inputs: 0 \"HDMI\" without (current)",
         "v4l2:/dev/video0: nynější vstup nemá žádnou videonormu (digitální vstup?) (stav 61); "
         "inputs: 0 \"HDMI\" without (current)"},
        {Context(BusKind::kI2c, FailureStage::kFind, CARDI2C_STATUS_NOT_PLUGGED_IN,
                 "i2c:SMBus stub driver", "i2c:Other (/dev/i2c-1)"),
         "i2c:SMBus stub driver: the card is not plugged in (status 264); plugged in now: "
         "i2c:Other (/dev/i2c-1); plug it in, or choose one of those with 'cardi2c use'",
         "i2c:SMBus stub driver: karta není zapojena (stav 264); teď jsou zapojeny: i2c:Other "
         "(/dev/i2c-1); zapojte ji, nebo zvolte některou z nich příkazem 'cardi2c use'"},
        {Context(BusKind::kSimulated, FailureStage::kInjected, 7, "the simulated card"),
         "the simulated card: a failure that 'cardi2c fail' asked for (status 7); 'cardi2c fail 0' "
         "clears it",
         "simulovaná karta: selhání, o které požádal 'cardi2c fail' (stav 7); zruší ho 'cardi2c "
         "fail 0'"},
        {Context(BusKind::kI2c, FailureStage::kOpen, EACCES, "/dev/i2c-0"),
         "/dev/i2c-0: permission denied (status 13); add your user to group i2c, which i2c-tools' "
         "udev rule gives the i2c-dev nodes (sudo usermod -aG i2c $USER), and log in again; "
         "without i2c-tools, see PERMISSIONS in cardi2c(1)",
         "/dev/i2c-0: přístup odepřen (stav 13); přidejte svého uživatele do skupiny i2c, které "
         "pravidlo udev z i2c-tools dává uzly i2c-dev (sudo usermod -aG i2c $USER), a znovu se "
         "přihlaste; bez i2c-tools viz PERMISSIONS v cardi2c(1)"},
    };
    for (const auto& c : cases) {
        // Called once without a language and once with English, as the default has to hold for the
        // assembled line and not just for its cause.
        EXPECT_EQ(common::FailureLine(c.failure), c.english);
        EXPECT_EQ(common::FailureLine(c.failure, FailureLanguage::kEnglish), c.english);
        EXPECT_EQ(common::FailureLine(c.failure, FailureLanguage::kCzech), c.czech);
    }
}

}  // namespace
