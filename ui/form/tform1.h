// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The main window: the switch button and the "SECAM on startup" check box.
#pragma once

#include <QCheckBox>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

#include "bus/message_language.h"
#include "platform/error_display.h"
#include "platform/qt/form.h"
#include "ui/switch_face.h"
#include "ui/video_standard.h"

namespace ui {

class TForm1 : public platform::qt::Form {
  public:
    // `language` chooses what a screen reader hears and the drawn frame's
    // system menu, as it chooses the messages.
    TForm1(VideoStandard& standard, platform::ErrorDisplay& errors,
           const bus::MessageLanguage& language);

    QPushButton* cbSwitch;
    QCheckBox* CheckBox1;

    // The switch button's tooltip and accessible description: `note` (the
    // simulated card's, or empty), then what `signal` says of the signal on
    // the input in the message language, asked again whenever the caption is
    // set (empty: nothing to say).
    void SetButtonNotes(const QString& note, std::function<std::string()> signal);

    void FormCreate();
    void cbSwitchClick();
    void FormKeyPress(QKeyEvent& key);
    void CheckBox1Click();

    // A line for the button's tooltip and accessible description that
    // holds whatever the decoder does; empty: none.
    void SetButtonNote(const QString& note);

    // How often the caption looks at the decoder while the window is on
    // the screen: another program may switch it at any time.
    static constexpr int kKeepFreshMs = 1000;
    // Whether the caption is being kept fresh now: while the window is
    // shown and not minimised.
    bool KeepingFresh() const;

  private:
    // Runs an event handler through the error display.
    void Run(const std::function<void()>& handler);
    // Reads the decoder again for the caption, once no handler is running.
    void RefreshWhenIdle();
    // The look of the keep-fresh timer: the caption alone, and only while
    // nothing else is going on (a handler, a box).
    void KeepFresh();

    VideoStandard& standard_;
    platform::ErrorDisplay& errors_;
    std::unique_ptr<ButtonView> view_;
    SwitchFace face_;
    QObject* keeper_;  // starts and stops the keep-fresh timer as the window shows
    bool created_ = false;
    bool refreshPending_ = false;
};

// Start-up's last step: Form1 made, shown, and the event loop run until it
// closes. Returns the loop's exit code, or a halt's that a handler asked for.
// `buttonNote`, when not empty, is the switch button's tooltip; `signal`
// adds to it what the signal on the input is (SetButtonNotes).
int RunMainWindow(VideoStandard& standard, platform::ErrorDisplay& errors,
                  const bus::MessageLanguage& language, const QString& buttonNote = QString(),
                  std::function<std::string()> signal = {});

}  // namespace ui
