// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// cardi2c-watch: puts the user's persistent rules ("SECAM on startup") into
// effect on the chosen card whenever it appears (plugged in, plugged in
// again, reset by its driver) and whenever the system resumes from
// suspend, when drivers forget the standard they were set to. It runs as
// the user, from the login on, and writes only through 'cardi2c apply' on
// the card that the user chose: nothing where the user has no rule, and
// nothing to another card.
#include <libudev.h>
#include <poll.h>
#include <spawn.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cardi2c/watch/burst.h"
#include "cardi2c/watch/card_event.h"
#include "cardi2c_admin.h"
#include "common/bus_choice.h"
#include "common/bus_forms.h"
#include "common/escaped.h"

#ifndef NORMFLIP_VERSION
#error "the build sets NORMFLIP_VERSION"
#endif

extern char** environ;

namespace {

using cardi2c_watch::Clock;
using cardi2c_watch::DeviceEvent;

constexpr const char* kUsage =
    "usage: cardi2c-watch\n"
    "Applies your persistent rules (cardi2c apply) to the card you chose with\n"
    "'cardi2c use' whenever it appears: plugged in, plugged in again, reset by\n"
    "its driver, and after the system resumes from suspend. It runs from your\n"
    "login on (the systemd user unit cardi2c-watch.service); to turn it off:\n"
    "  systemctl --user disable --now cardi2c-watch.service\n";

void Say(const std::string& what) {
    std::fprintf(stderr, "cardi2c-watch: %s\n", what.c_str());
    std::fflush(stderr);
}

std::string Attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value != nullptr ? value : "";
}

DeviceEvent EventOf(udev_device* device) {
    DeviceEvent event;
    const char* action = udev_device_get_action(device);
    const char* subsystem = udev_device_get_subsystem(device);
    const char* node = udev_device_get_devnode(device);
    event.Action = action != nullptr ? action : "";
    event.Subsystem = subsystem != nullptr ? subsystem : "";
    event.Node = node != nullptr ? node : "";
    event.Name = Attribute(device, "name");
    for (udev_list_entry* link = udev_device_get_devlinks_list_entry(device); link != nullptr;
         link = udev_list_entry_get_next(link)) {
        event.Links.emplace_back(udev_list_entry_get_name(link));
    }
    return event;
}

// The cardi2c tool beside this program (the build tree, /usr/bin), else
// the one on PATH.
std::string Tool() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / "cardi2c";
        if (access(beside.c_str(), X_OK) == 0) {
            return beside.string();
        }
    }
    return "cardi2c";
}

// What the watcher runs on the card: 'cardi2c apply', or where the user
// kept an input with the card ('cardi2c use v4l2:PATH#input=N'),
// 'cardi2c input N', which selects it (the card may have come back on its
// first input, a webcam's, which has no standard) and then applies.
std::vector<std::string> ApplyCommand(const std::string& bus) {
    const common::BusChoice choice = common::ChooseBus();
    if (choice.Bus == bus && choice.Input) {
        return {"input", std::to_string(*choice.Input)};
    }
    return {"apply"};
}

// Says once, at the start, where udev does not run (a container, a minimal
// system): no device is announced then, and only a resume applies the rules.
void SayWhetherCardsCanBeSeen(udev* context) {
    udev_queue* queue = udev_queue_new(context);
    const bool active = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
    if (queue != nullptr) {
        udev_queue_unref(queue);
    }
    if (!active) {
        Say("cannot see cards come and go: udev is not running (/run/udev/control is missing), so "
            "no device is announced; the rules are applied after a resume only");
    }
}

// 'cardi2c apply' (or 'input N') on exactly this bus, in a process of its
// own, so that it takes the rules and the choice as they are now; its
// words go where this program's go (the user's journal), its standard
// output with its standard error, in the order it writes them.
void Apply(const std::string& tool, const std::string& bus) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "CARDI2C_BUS=", 12) != 0) {
            environment.emplace_back(*variable);
        }
    }
    environment.push_back("CARDI2C_BUS=" + bus);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = ApplyCommand(bus);
    words.insert(words.begin(), tool);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = 0;
    const int error =
        tool.find('/') != std::string::npos
            ? posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), envp.data())
            : posix_spawnp(&child, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Say("cannot run " + tool + ": " + std::strerror(error));
        return;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Say("cardi2c " + words[1] + " on " + common::Escaped(bus) +
            " failed; its lines above say why");
    }
}

// A timer that never runs out but is cancelled whenever the wall clock
// jumps: at every resume from suspend, as the kernel counts a resume as
// a change of the clock.
int ResumeTimer() {
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    itimerspec never{};
    never.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the timer was cancelled (a resume, or the clock set); re-armed.
bool Resumed(int& fd) {
    std::uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) >= 0 || errno != ECANCELED) {
        return false;
    }
    close(fd);
    fd = ResumeTimer();
    return true;
}

int Watch() {
    udev* context = udev_new();
    udev_monitor* monitor =
        context != nullptr ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    bool filtered = monitor != nullptr;
    for (const std::string_view subsystem : common::kSubsystems) {
        filtered = filtered && udev_monitor_filter_add_match_subsystem_devtype(
                                   monitor, std::string(subsystem).c_str(), nullptr) >= 0;
    }
    if (!filtered || udev_monitor_enable_receiving(monitor) < 0) {
        Say("cannot listen to udev's announcements of devices");
        return 1;
    }
    SayWhetherCardsCanBeSeen(context);
    int timer = ResumeTimer();
    if (timer < 0) {
        Say(std::string("cannot watch for resumes from suspend: ") + std::strerror(errno));
    }
    const std::string tool = Tool();
    Say("watching for the chosen card (now " + common::Escaped(common::ChooseBus().Bus) + ")");
    cardi2c_watch::Burst burst;
    for (;;) {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {timer, POLLIN, 0}};
        const int wait = burst.WaitMilliseconds(Clock::now());
        if (poll(fds, timer >= 0 ? 2 : 1, wait) < 0 && errno != EINTR) {
            Say(std::string("cannot wait for devices: ") + std::strerror(errno));
            return 1;
        }
        // The choice as it is now: 'cardi2c use' may have changed it.
        const std::string bus = common::ChooseBus().Bus;
        if ((fds[0].revents & POLLIN) != 0) {
            while (udev_device* device = udev_monitor_receive_device(monitor)) {
                const DeviceEvent event = EventOf(device);
                udev_device_unref(device);
                if (cardi2c_watch::IsChosenCardAppearing(bus, event) &&
                    burst.Add(Clock::now(), bus)) {
                    Say(common::Escaped(bus) + " appeared (" + common::Escaped(event.Node) + ")");
                }
            }
        }
        if (timer >= 0 && (fds[1].revents & POLLIN) != 0 && Resumed(timer) &&
            common::KindOf(bus) != common::BusKind::kSimulated) {
            char node[1024];
            if (cardi2c_check_bus(bus.c_str(), node, sizeof node) == 0 &&
                burst.Add(Clock::now(), bus)) {
                Say("the system resumed (or its clock was set); " + common::Escaped(bus) + " is " +
                    common::Escaped(node));
            }
        }
        if (const std::optional<std::string> due = burst.Due(Clock::now())) {
            Apply(tool, *due);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help" || option == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "-V" || option == "--version") {
            std::printf("cardi2c-watch %s\n", NORMFLIP_VERSION);
            return 0;
        }
        std::fprintf(stderr, "cardi2c-watch: takes no arguments\n%s", kUsage);
        return 2;
    }
    return Watch();
}
