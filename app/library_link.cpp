// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/library_link.h"

#include "platform/halt.h"

namespace app {

// Fetches the shared block, checks its version and counts the lock holds, so that they can all be
// let go and taken again. LinkLibrary sets the pointer first, as RequireLibraryVersion reads it,
// and clears the registry only once that check has returned. LockBlock and UnlockBlock keep the
// count that LetGo empties and TakeAgain rebuilds. Once the pointer is null, LockBlock answers
// false without asking the library.
void LibraryLink::LinkLibrary() {
    sharedPtr_ = entry_.GetSharedPtr();
    RequireLibraryVersion(2);
    registry_.Clear();
}

bool LibraryLink::LockBlock() const {
    if (sharedPtr_ == nullptr) {
        return false;
    }
    switch (entry_.LockBlock()) {
        case bus::BlockLock::kHeld:
            ++holds_;
            return true;
        case bus::BlockLock::kNoLock:
            return false;
        case bus::BlockLock::kBlockGone:
            // The library has said so on stderr; go on as without a block.
            sharedPtr_ = nullptr;
            return false;
    }
    return false;
}

void LibraryLink::UnlockBlock() const {
    // With no hold counted, the library is not called, so an unlock without a matching lock is
    // harmless to the count.
    if (holds_ > 0) {
        --holds_;
        entry_.UnlockBlock();
    }
}

int LibraryLink::LetGo() const {
    // Saved before the loop, as each UnlockBlock lowers the count.
    const int holds = holds_;
    while (holds_ > 0) {
        UnlockBlock();
    }
    return holds;
}

void LibraryLink::TakeAgain(int holds) const {
    // Stops at the first refusal: of 3 holds with the second refused, one is counted, and the last
    // two of the three unlocks do nothing.
    for (int i = 0; i < holds && LockBlock(); ++i) {
    }
}

base::String LibraryLink::VersionErrorText(std::int16_t required) const {
    const base::String address = base::String::FromUtf8(downloadAddress_);
    base::String text;
    if (language_.IsEnglish()) {
        text = base::Ascii("This program needs BusShim library version ") +
               base::Decimal(required) + base::Ascii(" or higher.\rYou can download it from ") +
               address + base::Ascii(".");
    } else {
        text = base::String::FromUtf8("Tento program potřebuje knihovnu BusShim verze ") +
               base::Decimal(required) +
               base::String::FromUtf8(" nebo vyšší.\rMůžete si ji stáhnout z ") + address +
               base::Ascii(".");
    }
    return text;
}

void LibraryLink::RequireLibraryVersion(std::int16_t required) {
    if (sharedPtr_ == nullptr) {
        return;
    }
    if (sharedPtr_->Version >= static_cast<std::int32_t>(required)) {
        return;
    }
    boxes_.SystemMessageBox(VersionErrorText(required), base::Ascii("Version error"),
                            platform::kMbOk);
    platform::Halt(1);
}

}  // namespace app
