// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/message_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform::qt {

namespace {

// What stands at the name instead of a file.
const char* WhatItIs(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "it is a FIFO, not a file";
    }
    if (S_ISDIR(mode)) {
        return "it is a directory";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a file";
    }
    return "it is not a file";
}

// The log, open for appending; -1, said once, when it is anything but a
// regular file or cannot be opened. Without blocking: a FIFO with no reader
// would hold the program in open() for ever.
int OpenLog(const std::string& path) {
    static bool said = false;
    const auto refuse = [&](const std::string& why) {
        if (!said) {
            said = true;
            std::fprintf(stderr, "normflip: not logging message boxes to %s: %s\n", path.c_str(),
                         why.c_str());
        }
        return -1;
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return refuse(WhatItIs(status.st_mode));  // not even opened
    }
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return refuse(std::strerror(errno));
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);  // it changed between the look and the open
        return refuse(WhatItIs(status.st_mode));
    }
    return fd;
}

}  // namespace

void LogMessageBox(const QString& caption, int icon, const QString& text, const QString& detail) {
    const QString path = qEnvironmentVariable("NORMFLIP_MESSAGE_LOG");
    if (path.isEmpty()) {
        return;
    }
    const int fd = OpenLog(path.toStdString());
    if (fd < 0) {
        return;
    }
    QFile file;
    if (file.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        QTextStream out(&file);
        out << "caption: " << caption << "\nicon: " << icon
            << "\ntext: " << QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n")) << "\n";
        if (!detail.isEmpty()) {
            out << "detail: " << QString(detail).replace(QLatin1Char('\n'), QLatin1String("\\n"))
                << "\n";
        }
    } else {
        ::close(fd);
    }
}

}  // namespace platform::qt
