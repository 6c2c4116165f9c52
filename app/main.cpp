// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// normflip: switches the TV card's video decoder between PAL and SECAM.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/library_link.h"
#include "app/startup.h"
#include "app/unlocked_boxes.h"
#include "bus/library_bus_entry.h"
#include "bus/signal_words.h"
#include "bus/transfers.h"
#include "common/bus_forms.h"
#include "common/windows_directory.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/error_display.h"
#include "platform/halt.h"
#include "platform/qt/display_watch.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/session_end.h"
#include "rules/rule_registry.h"
#include "rules/rules.h"
#include "ui/form/tform1.h"
#include "ui/video_standard.h"

#ifndef NORMFLIP_DOWNLOAD_ADDRESS
#error "the build sets NORMFLIP_DOWNLOAD_ADDRESS"
#endif
#ifndef NORMFLIP_VERSION
#error "the build sets NORMFLIP_VERSION"
#endif

namespace {

// The Czech version error is the longer text: 87 characters around the
// address and the version, within the 255 of a short string.
static_assert(sizeof(NORMFLIP_DOWNLOAD_ADDRESS) - 1 <= 160, "download address too long");

constexpr const char* kUsage =
    "usage: normflip [/eng]\n"
    "Switches the TV card's video decoder between PAL and SECAM from a small window.\n"
    "  /eng           messages in English (as the first argument)\n"
    "  -h, --help     print this text\n"
    "  -V, --version  print the version\n"
    "Environment: CARDI2C_BUS (";
// After the bus forms, which common/bus_forms.h words for every program.
constexpr const char* kUsageEnd =
    "), CARDI2C_SHM, WINDIR.\n"
    "See normflip(1) and cardi2c(1).\n";

// Prints the usage or the version; 1 when standard output cannot take it.
int PrintInfo(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("normflip: cannot write the output");
        return 1;
    }
    return 0;
}

bool HasDisplayVariable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The simulated card switches nothing real: said on stderr at start, and
// as the button's tooltip, in the language of the messages, which leaves
// the window as it is.
QString SimulationNote(bus::LibraryBusEntry& entry, const bus::MessageLanguage& language) {
    if (entry.BusName() != "sim") {
        return QString();
    }
    std::fputs(
        "normflip: on the simulated card; choose the real one with 'cardi2c use' "
        "(see cardi2c(1))\n",
        stderr);
    return language.IsEnglish() ? QStringLiteral(
                                      "Simulated card: no TV card is switched. "
                                      "Choose yours with 'cardi2c use'.")
                                : QStringLiteral(
                                      "Simulovaná karta: žádná TV karta se nepřepíná. "
                                      "Svou kartu zvolte příkazem 'cardi2c use'.");
}

// The program on the display that the application object has opened:
// start-up, the window and its event loop. Returns the exit code.
int RunOnDisplay(int argc, char** argv, const std::vector<std::string>& arguments) {
    platform::qt::QtMessageBoxes qtBoxes;
    const common::Profiles profiles(common::WindowsDirectory());
    bus::LibraryBusEntry entry;
    rules::RuleRegistry registry;
    app::Language language(profiles, platform::LocaleCountryCode, platform::CommandLine(arguments));
    app::LibraryLink link(entry, language, qtBoxes, registry, NORMFLIP_DOWNLOAD_ADDRESS);
    // Every box after the library link lets go of the block's lock while it is up.
    app::UnlockedBoxes boxes(qtBoxes, link);
    bus::Transfers transfers(entry, language, boxes);
    rules::Rules rules(link, registry, profiles);
    ui::VideoStandard standard(transfers, rules);
    platform::ErrorDisplay errors(boxes, argc > 0 ? argv[0] : "normflip",
                                  [](int exitCode) { QApplication::exit(exitCode); });
    // A logout ends the program as a close of its window does, with 0; a
    // box that is up goes with the windows.
    platform::qt::EndOnSignals([&errors] {
        QApplication::closeAllWindows();
        errors.Handle([] { platform::Halt(0); });
    });
    try {
        return app::RunStartup(language, link, [&] {
            return ui::RunMainWindow(
                standard, errors, language, SimulationNote(entry, language),
                [&entry, &language] { return bus::SignalSentence(entry.Signal(), language); });
        });
    } catch (const platform::HaltRequest& halt) {
        return halt.ExitCode;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: until an event loop runs, the two signals
    // end the program as by default (session_end.h).
    platform::qt::CatchEndSignals();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (platform::RequestedInfo(arguments)) {
        case platform::InfoRequest::kHelp:
            return PrintInfo((kUsage + std::string(common::kBusFormWords) + kUsageEnd).c_str());
        case platform::InfoRequest::kVersion:
            return PrintInfo("normflip " NORMFLIP_VERSION "\n");
        case platform::InfoRequest::kNone:
            break;
    }
    if (!HasDisplayVariable()) {
        std::fputs("normflip: no display to open a window on (DISPLAY is not set)\n", stderr);
        return platform::qt::kExitNoDisplay;
    }
    platform::qt::WatchDisplay();
    QApplication application(argc, argv);
    // The desktop entry that desktops find the icon and name in; on Wayland
    // the window's only link to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("normflip"));
    platform::qt::DisplayOpened();

    const int exitCode = RunOnDisplay(argc, argv, arguments);
    // Qt 6.4's Wayland platform can deadlock when it is torn down (its event
    // thread waits in wl_display_read_events for the main thread, which
    // waits for it): the window is closed and nothing is pending, as every
    // change of the rules file was written whole, so the program ends here.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
