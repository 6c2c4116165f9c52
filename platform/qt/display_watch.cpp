// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/display_watch.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/escaped.h"

namespace platform::qt {

namespace {

QtMessageHandler previousHandler = nullptr;
// Until DisplayOpened: what the plugin says is held back.
bool opening = true;
// What the plugin said while the display was being opened.
struct Held {
    QtMsgType type;
    QString message;
};
std::vector<Held> held;

std::string Describe() {
    static std::string description;
    description.clear();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // The user's own values, never a control sequence for the terminal.
    if (!platform.isEmpty()) {
        description += "QT_QPA_PLATFORM=" + base::Escaped(platform.toStdString());
    }
    for (const auto& [name, value] :
         {std::pair{"WAYLAND_DISPLAY", wayland}, {"DISPLAY", display}}) {
        if (!value.isEmpty()) {
            description += (description.empty() ? "" : ", ") + std::string(name) + "=" +
                           base::Escaped(value.toStdString());
        }
    }
    return description.empty() ? "no display variable set" : description;
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (opening && type == QtFatalMsg) {
        // The first thing the plugin said is the reason; the rest is its
        // advice to reinstall, which does not help.
        const QString reason = !held.empty() ? held.front().message : message.section('\n', 0, 0);
        std::fprintf(stderr, "normflip: cannot open a window on the display (%s): %s\n",
                     Describe().c_str(),
                     base::Escaped(reason.toLocal8Bit().toStdString()).c_str());  // it names it too
        std::_Exit(kExitNoDisplay);
    }
    if (opening) {
        held.push_back({type, message});
        return;
    }
    if (message.contains(QLatin1String("connection broke"))) {
        // The plugin would exit with 1 next; the rules file is written
        // whole at every change, so nothing is lost by going now.
        std::fprintf(stderr, "normflip: the display went away (%s); ending\n", Describe().c_str());
        std::_Exit(kExitDisplayLost);
    }
    previousHandler(type, context, message);
}

}  // namespace

void WatchDisplay() {
    previousHandler = qInstallMessageHandler(Handle);
}

void DisplayOpened() {
    opening = false;
    for (const Held& message : std::exchange(held, {})) {
        qt_message_output(message.type, QMessageLogContext(), message.message);
    }
}

}  // namespace platform::qt
