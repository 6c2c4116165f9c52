// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/switch_face.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cardi2c.h"

namespace {

struct FixedLanguage final : bus::MessageLanguage {
    explicit FixedLanguage(bool english) : english(english) {}
    bool IsEnglish() const override { return english; }
    bool english;
};

// Every face the button was given, in order.
struct RecordingView final : ui::ButtonView {
    void Show(const ui::ButtonFace& face) override { faces.push_back(face); }
    std::vector<ui::ButtonFace> faces;
};

struct Face {
    std::string caption, name, toolTip, description;
};

Face Shown(const RecordingView& view) {
    EXPECT_FALSE(view.faces.empty());
    if (view.faces.empty()) {
        return {};
    }
    const ui::ButtonFace& f = view.faces.back();
    return {std::string(f.Caption.Bytes()), f.AccessibleName, f.ToolTip, f.AccessibleDescription};
}

TEST(SwitchFace, TheCaptionNamesTheStandardAndTheNameWhatAClickDoes) {
    const struct {
        bool english;
        const char* caption;
        const char* name;
        ui::Offer offer;
    } cases[] = {
        {true, "&SECAM", "Switch to SECAM", ui::Offer::kSecam},
        {true, "&PAL", "Switch to PAL", ui::Offer::kPal},
        {false, "&SECAM", "Přepnout na SECAM", ui::Offer::kSecam},
        {false, "&PAL", "Přepnout na PAL", ui::Offer::kPal},
    };
    for (const auto& c : cases) {
        FixedLanguage language(c.english);
        RecordingView view;
        ui::SwitchFace face(view, language);
        EXPECT_EQ(face.Offers(), ui::Offer::kUnknown);
        face.SetCaption(base::Ascii(c.caption));
        const Face shown = Shown(view);
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.name, c.name);
        EXPECT_EQ(shown.toolTip, "");
        EXPECT_EQ(shown.description, "");
        EXPECT_EQ(face.Offers(), c.offer) << c.caption;
    }
}

TEST(SwitchFace, OnlyTheTwoCaptionsOfferAStandard) {
    EXPECT_EQ(ui::OfferOf(base::Ascii("cbSwitch")), ui::Offer::kUnknown);
    EXPECT_EQ(ui::OfferOf(base::Ascii("")), ui::Offer::kUnknown);
    EXPECT_EQ(ui::OfferOf(base::Ascii("SECAM")), ui::Offer::kUnknown);
    EXPECT_EQ(ui::OfferOf(base::Ascii("&SECAM")), ui::Offer::kSecam);
    EXPECT_EQ(ui::OfferOf(base::Ascii("&PAL")), ui::Offer::kPal);
}

// A card that is gone keeps the caption, and the tooltip and accessible
// description say so in the message language until a read answers again;
// any other failure says nothing and changes nothing.
TEST(SwitchFace, ACardThatIsGoneIsSaidUntilItAnswersAgain) {
    const struct {
        bool english;
        std::uint16_t status;
        bool gone;
        const char* line;
    } cases[] = {
        {true, CARDI2C_STATUS_NOT_PLUGGED_IN, true, "The card is not plugged in."},
        {false, CARDI2C_STATUS_NOT_PLUGGED_IN, true, "Karta není zapojena."},
        {true, ENOENT, true, "The card is not plugged in."},
        {true, EACCES, false, ""},
        {true, ENODATA, false, ""},
        {true, EBUSY, false, ""},
        {true, 7, false, ""},
    };
    for (const auto& c : cases) {
        FixedLanguage language(c.english);
        RecordingView view;
        ui::SwitchFace face(view, language);
        face.SetCaption(base::Ascii("&PAL"));
        const std::size_t before = view.faces.size();
        face.SetReadStatus(c.status);
        EXPECT_EQ(ui::CardGone(c.status), c.gone) << c.status;
        EXPECT_EQ(view.faces.size(), before + (c.gone ? 1 : 0)) << c.status;
        const Face shown = Shown(view);
        EXPECT_EQ(shown.caption, "&PAL") << c.status;
        EXPECT_EQ(shown.toolTip, c.line) << c.status;
        EXPECT_EQ(shown.description, c.line) << c.status;
        // Said once, however many reads find it gone.
        face.SetReadStatus(c.status);
        EXPECT_EQ(view.faces.size(), before + (c.gone ? 1 : 0)) << c.status;
        face.SetReadStatus(0);
        EXPECT_EQ(Shown(view).toolTip, "") << c.status;
        EXPECT_EQ(Shown(view).description, "") << c.status;
    }
}

// The look that keeps the caption fresh sets the same caption every time:
// the button is given it once, so that a screen reader hears nothing new.
TEST(SwitchFace, TheSameFaceIsShownOnce) {
    FixedLanguage language(true);
    RecordingView view;
    ui::SwitchFace face(view, language);
    for (int i = 0; i < 3; ++i) {
        face.SetCaption(base::Ascii("&PAL"));
        face.SetReadStatus(0);
    }
    EXPECT_EQ(view.faces.size(), 1u);
    face.SetCaption(base::Ascii("&SECAM"));
    face.SetCaption(base::Ascii("&SECAM"));
    EXPECT_EQ(view.faces.size(), 2u);
    EXPECT_EQ(Shown(view).caption, "&SECAM");
}

// The note (the simulated card's) is a line of its own, after what is said
// of the card.
TEST(SwitchFace, TheNoteIsALineOfItsOwn) {
    FixedLanguage language(true);
    RecordingView view;
    ui::SwitchFace face(view, language);
    face.SetCaption(base::Ascii("&SECAM"));
    face.SetNote("Simulated card.");
    EXPECT_EQ(Shown(view).toolTip, "Simulated card.");
    face.SetReadStatus(CARDI2C_STATUS_NOT_PLUGGED_IN);
    EXPECT_EQ(Shown(view).toolTip, "The card is not plugged in.\nSimulated card.");
    EXPECT_EQ(Shown(view).description, "The card is not plugged in.\nSimulated card.");
    EXPECT_EQ(Shown(view).caption, "&SECAM");
}

}  // namespace
