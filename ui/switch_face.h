// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The one place that decides what the switch button shows of the decoder:
// its caption, what a screen reader hears, and its tooltip. Fed by every
// read of the decoder (a click's, the window's coming to the front, the
// look that keeps the caption fresh); the button's key means what it last
// showed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus/message_language.h"
#include "ui/caption.h"

namespace ui {

// What the switch button shows. The texts beside the caption are UTF-8.
struct ButtonFace {
    base::String Caption;               // "&SECAM"
    std::string AccessibleName;         // what a click does: "Switch to SECAM"
    std::string ToolTip;                // lines about the card; empty: none
    std::string AccessibleDescription;  // the same lines, for a screen reader

    bool operator==(const ButtonFace&) const = default;
};

// Where a face is shown: the window's push button, a recorder in tests.
class ButtonView {
  public:
    virtual ~ButtonView() = default;
    virtual void Show(const ButtonFace& face) = 0;
};

// True when a read's status says that the card is not there: the card
// that the bus names is not plugged in, or its node is gone.
bool CardGone(std::uint16_t status);

class SwitchFace final : public Captioned {
  public:
    SwitchFace(ButtonView& view, const bus::MessageLanguage& language)
        : view_(view), language_(language) {}

    void SetCaption(const base::String& caption) override;
    // A failed read keeps the caption; only a card that is gone is said,
    // until a read answers again.
    void SetReadStatus(std::uint16_t status) override;
    Offer Offers() const override { return OfferOf(caption_); }
    // A line that holds whatever the decoder does (the simulated card's
    // note); empty: none.
    void SetNote(const std::string& note);
    // What the signal on the input is, in the message language, asked
    // again whenever the caption is set; empty: nothing to say.
    void SetSignalSource(std::function<std::string()> source);

    // The face as it stands now.
    ButtonFace Face() const;

  private:
    // The lines of the tooltip and the accessible description, in order.
    std::vector<std::string> CardLines() const;
    // Shows the face where it differs from the one on show: the look
    // that keeps the caption fresh sets the same caption every time, which
    // a screen reader is not to hear again.
    void Show();

    ButtonView& view_;
    const bus::MessageLanguage& language_;
    base::String caption_;
    bool gone_ = false;
    std::string note_;
    std::function<std::string()> signalSource_;
    std::string signal_;
    bool shownOnce_ = false;
    ButtonFace shown_;
};

}  // namespace ui
