// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/switch_face.h"

#include <cerrno>
#include <utility>

#include "cardi2c.h"

namespace ui {

namespace {

// The caption as it reads: without its accelerator's '&' ("&&" is '&').
std::string PlainCaption(const base::String& caption) {
    const std::string utf8 = caption.ToUtf8();
    std::string plain;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The increment inside the test steps past the '&', and the byte after it is copied
        // unexamined: "&SECAM" gives "SECAM", "A&&B" gives "A&B". A lone '&' at the end is
        // dropped.
        if (utf8[i] == '&' && ++i >= utf8.size()) {
            break;
        }
        plain += utf8[i];
    }
    return plain;
}

}  // namespace

// Matches the whole caption, '&' included, so a plain "PAL" counts as unknown.
Offer OfferOf(const base::String& caption) {
    if (caption == base::Ascii("&SECAM")) {
        return Offer::kSecam;
    }
    if (caption == base::Ascii("&PAL")) {
        return Offer::kPal;
    }
    return Offer::kUnknown;
}

bool CardGone(std::uint16_t status) {
    return status == CARDI2C_STATUS_NOT_PLUGGED_IN || status == ENOENT;
}

void SwitchFace::SetCaption(const base::String& caption) {
    caption_ = caption;
    // Asked before Show compares faces, so a changed signal reaches the view even under the same
    // caption.
    signal_ = signalSource_ ? signalSource_() : std::string();
    Show();
}

void SwitchFace::SetReadStatus(std::uint16_t status) {
    const bool gone = CardGone(status);
    // Any other failure says nothing about the card: it may answer the next time.
    if (status != 0 && !gone) {
        // Leaves gone_ as it was: once set, only a status of 0 clears it.
        return;
    }
    if (gone != gone_) {
        gone_ = gone;
        Show();
    }
}

void SwitchFace::Show() {
    ButtonFace face = Face();
    // Before the first call shown_ is a default, empty face; without shownOnce_ an empty first
    // face would equal it and never reach the view.
    if (shownOnce_ && face == shown_) {
        return;
    }
    shownOnce_ = true;
    shown_ = face;
    view_.Show(face);
}

void SwitchFace::SetNote(const std::string& note) {
    note_ = note;
    Show();
}

void SwitchFace::SetSignalSource(std::function<std::string()> source) {
    signalSource_ = std::move(source);
    // Asked at once rather than at the next SetCaption; an empty source clears the earlier text.
    signal_ = signalSource_ ? signalSource_() : std::string();
    Show();
}

std::vector<std::string> SwitchFace::CardLines() const {
    const bool english = language_.IsEnglish();
    std::vector<std::string> lines;
    if (gone_) {
        lines.emplace_back(english ? "The card is not plugged in." : "Karta není zapojena.");
    }
    if (!note_.empty()) {
        lines.push_back(note_);
    }
    if (!signal_.empty()) {
        lines.push_back(signal_);
    }
    return lines;
}

ButtonFace SwitchFace::Face() const {
    ButtonFace face;
    face.Caption = caption_;
    // Until a caption is set the name stays empty, not a bare "Switch to ".
    if (!caption_.Empty()) {
        face.AccessibleName =
            (language_.IsEnglish() ? "Switch to " : "Přepnout na ") + PlainCaption(caption_);
    }
    for (const std::string& line : CardLines()) {
        // The newline goes only between lines, so one line alone has none.
        face.ToolTip += (face.ToolTip.empty() ? "" : "\n") + line;
    }
    face.AccessibleDescription = face.ToolTip;
    return face;
}

}  // namespace ui
