// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The application object's error display: an error raised in an event
// handler is shown under the application's title, and the program goes on.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/short_string.h"
#include "platform/halt.h"
#include "platform/message_boxes.h"

namespace platform {

class ErrorDisplay {
  public:
    // `programPath` is the program file as started (argv[0]); `onHalt` ends
    // the event loop with an exit code, for a halt asked for in a handler.
    ErrorDisplay(MessageBoxes& boxes, std::string_view programPath,
                 std::function<void(int)> onHalt = {})
        : boxes_(boxes), title_(TitleOf(programPath)), onHalt_(std::move(onHalt)) {}

    // The error's text and a full stop, with the stop icon and one OK button.
    void ShowException(const std::exception& error);

    // Runs an event handler; whatever it raises ends there and is shown,
    // except a halt, which is kept (PendingHalt) and handed to `onHalt`.
    template <typename Handler>
    void Handle(Handler&& handler) noexcept {
        const Running running(depth_);
        try {
            handler();
        } catch (const HaltRequest& halt) {
            RequestHalt(halt.ExitCode);
        } catch (const std::exception& error) {
            ShowException(error);
        } catch (...) {
            ShowException(std::runtime_error("Unknown error"));
        }
    }

    // Whether a handler is running (it may be waiting in a message box).
    bool Handling() const { return depth_ > 0; }

    // The exit code of a halt that a handler asked for.
    std::optional<int> PendingHalt() const { return pendingHalt_; }

    // The program file's name without directory and extension, its first
    // letter in upper case and the rest in lower case: "normflip" -> "Normflip".
    static base::String TitleOf(std::string_view programPath);

  private:
    struct Running {
        explicit Running(int& depth) : depth_(depth) { ++depth_; }
        ~Running() { --depth_; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        int& depth_;
    };

    void RequestHalt(int exitCode) noexcept;

    MessageBoxes& boxes_;
    base::String title_;
    std::function<void(int)> onHalt_;
    std::optional<int> pendingHalt_;
    int depth_ = 0;
};

}  // namespace platform
