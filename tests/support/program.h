// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The program's core put together as main does, on a fake bus entry, a
// block of its own and a temporary Windows directory.
#pragma once

#include <cstring>
#include <memory>

#include "app/language.h"
#include "app/library_link.h"
#include "app/unlocked_boxes.h"
#include "bus/transfers.h"
#include "platform/error_display.h"
#include "rules/rules.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/video_standard.h"

namespace testing_support {

template <typename Entry>
struct Program {
    explicit Program(bool withBlock = true) {
        std::memset(block.get(), 0, sizeof(SharedBlock));
        block->Version = 2;
        entry.block = withBlock ? block.get() : nullptr;
        boxes.lock = &entry.lock;
        language.SelectLanguage();
        link.LinkLibrary();
    }

    std::filesystem::path RulesFile() const { return dir.Path() / "busrules.ini"; }
    std::string RulesText() const { return ReadFile(RulesFile()); }

    TempDir dir;
    common::Profiles profiles{dir.Path()};
    Entry entry;
    RecordingMessageBoxes boxes;  // what the user is shown
    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    app::Language language{profiles, [] { return 1; }, ""};  // English
    rules::RuleRegistry registry;
    app::LibraryLink link{entry, language, boxes, registry, "https://example.org"};
    app::UnlockedBoxes unlockedBoxes{boxes, link};  // as main puts them together
    bus::Transfers transfers{entry, language, unlockedBoxes};
    rules::Rules rules{link, registry, profiles};
    ui::VideoStandard standard{transfers, rules};
    platform::ErrorDisplay errors{unlockedBoxes, "/usr/bin/normflip"};
};

// A switch button that only keeps its captions, and the statuses of the
// reads that it was told of; it offers what its last caption offers.
struct CaptionRecorder final : ui::Captioned {
    void SetCaption(const base::String& caption) override {
        captions.emplace_back(caption.Bytes());
    }
    void SetReadStatus(std::uint16_t status) override { statuses.push_back(status); }
    ui::Offer Offers() const override {
        return captions.empty() ? ui::Offer::kUnknown
                                : ui::OfferOf(base::String::FromBytes(captions.back()));
    }
    std::vector<std::string> captions;
    std::vector<std::uint16_t> statuses;
};

}  // namespace testing_support
