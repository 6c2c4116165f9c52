// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The link to the bus library's shared block, and the refusal to run beside
// a library that is too old.
#pragma once

#include <cstdint>
#include <string>

#include "app/language.h"
#include "bus/bus_entry.h"
#include "platform/message_boxes.h"
#include "rules/rule_registry.h"
#include "rules/shared_block_source.h"

namespace app {

class LibraryLink final : public rules::SharedBlockSource {
  public:
    LibraryLink(bus::BusEntry& entry, const Language& language, platform::MessageBoxes& boxes,
                rules::RuleRegistry& registry, std::string downloadAddress)
        : entry_(entry),
          language_(language),
          boxes_(boxes),
          registry_(registry),
          downloadAddress_(std::move(downloadAddress)) {}

    void LinkLibrary();
    // Returns when the block is new enough or absent; otherwise shows the
    // version error and halts with exit code 1.
    void RequireLibraryVersion(std::int16_t required);

    // The shared block, or nullptr; set by LinkLibrary, and dropped only
    // when the library finds the block damaged.
    SharedBlock* SharedPtr() const override { return sharedPtr_; }
    bool LockBlock() const override;
    void UnlockBlock() const override;

    // Lets go of every hold of the block's lock that the program has, for
    // a moment that may last (a box that waits for the user): how many
    // there were. TakeAgain takes them again; if the block is found
    // damaged on the way, the program goes on without it, and the unlocks
    // of the holds not taken again do nothing.
    int LetGo() const;
    void TakeAgain(int holds) const;

  private:
    base::String VersionErrorText(std::int16_t required) const;

    bus::BusEntry& entry_;
    const Language& language_;
    platform::MessageBoxes& boxes_;
    rules::RuleRegistry& registry_;
    std::string downloadAddress_;
    mutable SharedBlock* sharedPtr_ = nullptr;
    mutable int holds_ = 0;  // LockBlock holds not yet ended
};

}  // namespace app
