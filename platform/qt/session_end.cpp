// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/session_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace platform::qt {

namespace {

int endPipe[2] = {-1, -1};
// Set on the event loop's thread once a loop runs; read by the handler.
volatile std::sig_atomic_t loopRuns = 0;

void OnEndSignal(int signal) {
    const int saved = errno;
    if (loopRuns == 0) {
        // No loop to take it yet: the default, as if nothing were caught.
        std::signal(signal, SIG_DFL);
        raise(signal);
    } else {
        const char byte = static_cast<char>(signal);
        (void)!write(endPipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

void CatchEndSignals() {
    if (pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        endPipe[0] = endPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool EndOnSignals(std::function<void()> end) {
    if (endPipe[0] < 0) {
        std::fputs("normflip: cannot watch for SIGTERM and SIGHUP\n", stderr);
        return false;
    }
    const int descriptor = endPipe[0];
    // Owned by the application object, which closes the pipe with it.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, qApp);
    QObject::connect(qApp, &QObject::destroyed, [descriptor] { close(descriptor); });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [descriptor, end = std::move(end)] {
                         char byte = 0;
                         while (read(descriptor, &byte, 1) == 1) {
                             end();
                         }
                     });
    // The first loop to run (a box's at start-up, or the window's) takes
    // the signals from then on.
    QTimer::singleShot(0, qApp, [] { loopRuns = 1; });
    return true;
}

}  // namespace platform::qt
