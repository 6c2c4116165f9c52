// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/session_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

namespace platform::qt {

namespace {

// The one set behind both functions below, so the signals that are blocked are exactly those the
// descriptor reads.
sigset_t EndSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    return ending;
}

}  // namespace

void HoldEndSignals() {
    const sigset_t ending = EndSignals();
    // Threads started later inherit this mask. A blocked signal stays pending instead of ending
    // the process, and signalfd can read only what is pending.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

bool EndOnSignals(std::function<void()> end) {
    const sigset_t ending = EndSignals();
    const int descriptor = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor < 0) {
        std::perror("normflip: cannot watch for SIGTERM and SIGHUP");
        // A signal that arrived while blocked is delivered here and takes its default action.
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        return false;
    }
    // Owned by the application object, which closes the descriptor with it.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, qApp);
    QObject::connect(qApp, &QObject::destroyed, [descriptor] { close(descriptor); });
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [descriptor, end = std::move(end)] {
            signalfd_siginfo info{};
            // One wake-up may cover both signals, so this reads until the non-blocking descriptor
            // is empty and read returns -1. With SIGTERM and SIGHUP both pending, `end` runs twice
            // and has to bear that.
            while (read(descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                end();
            }
        });
    return true;
}

}  // namespace platform::qt
