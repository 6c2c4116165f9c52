// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The library as one process sees it: its mapping of the shared object and
// the backend that CARDI2C_BUS chose.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/bus_names.h"
#include "cardi2c/lib/device_calls.h"
#include "cardi2c/lib/failure_words.h"
#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/shared_memory.h"
#include "cardi2c_admin.h"

namespace cardi2c {

class Library {
  public:
    // The process's one library, made on first use: on the bus that
    // SelectBus named, else on the one common::ChooseBus gives.
    static Library& Instance();
    // Names the bus of the process's library in place of CARDI2C_BUS and
    // the settings; false, with nothing changed, once that library is made.
    static bool SelectBus(const std::string& busName);

    // `windowsDirectory` holds the rules file; `busSource` says where the
    // bus was chosen, for messages; `calls` are the system calls of the
    // hardware backends, and `paths` where they find the system's devices.
    Library(std::string sharedName, const std::string& busName,
            std::filesystem::path windowsDirectory, std::string busSource = "CARDI2C_BUS",
            DeviceCalls calls = DeviceCalls::System(), SystemPaths paths = {});

    // What ApplyPersistentRules answers when it could not do its work.
    static constexpr int kNoBlock = CARDI2C_APPLY_NO_BLOCK;
    static constexpr int kUnreadableRules = CARDI2C_APPLY_UNREADABLE;

    // The shared block, or nullptr without one (or once it is damaged).
    SharedBlock* Block();
    // The block's lock, for programs that edit its rule table; it nests, and
    // every transaction takes it too. False, with nothing held, when there
    // is no usable block.
    bool LockBlock();
    void UnlockBlock();

    std::uint16_t Access(const BusRequest& request);
    // What a failed transaction of this thread with `status` means: the
    // device, the cause and what to do, in one line (common::FailureLine).
    std::string FailureText(std::uint16_t status,
                            common::FailureLanguage language = common::FailureLanguage::kEnglish);
    bool InjectFailure(std::uint16_t status, std::uint32_t count);
    // How many transfers are still to fail, and with which status; 0 without
    // a block.
    std::uint32_t PendingFailures(std::uint16_t& status);
    bool Reset();
    // The video device's standard by name (Backend::NameStandard), under
    // the lock; false where the bus has no video device.
    bool NameStandard(std::string& name, std::uint16_t& status);
    std::string StandardNote() const { return backend_->StandardNote(); }
    bool Poke(std::uint8_t reg, std::uint8_t value);
    // Loads the persistent rules into the table and applies each once to
    // its device; the number loaded, kNoBlock or kUnreadableRules. Each
    // rule that could not be applied whole is said on stderr, with its
    // device and cause, and counted in `failed`.
    int ApplyPersistentRules(int* failed = nullptr);
    const std::string& SharedName() const { return sharedName_; }
    const std::string& BusName() const { return busName_; }
    const std::string& BusSource() const { return busSource_; }

  private:
    // Holds the process's lock, and the block's where there is a usable
    // block, for one scope: every transaction and every change of the
    // library's state runs alone, among the threads of this process and
    // the programs on the block.
    class Hold {
      public:
        explicit Hold(Library& library);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Whether the block is there and whole, and its lock held.
        bool Block() const { return block_; }

      private:
        Library& library_;
        bool block_;
    };

    // A loaded rule that could not be applied whole: where its first
    // failed transfer stopped, kept for the words said once the block's
    // lock is let go.
    struct NotApplied {
        std::size_t Rule = 0;  // in loaded_
        std::uint16_t Status = 0;
        std::uint16_t Port = 0;
        std::string What;  // "read register 0x01"
        FailurePlace Place;
    };

    LibraryState& State();
    // The persistent rules: those that a block made here read already, or
    // else the file's, read without the lock.
    std::optional<std::vector<PersistentRule>> ReadRules();
    // Puts read rules into the table and applies each once; the lock is
    // held, and nothing is allocated meanwhile (a first allocation after
    // the file's parse was freed costs the allocator's tidying of it). The
    // rules not applied are noted, for ReportNotApplied.
    int PutAndApplyLocked(const std::optional<std::vector<PersistentRule>>& rules);
    // Says each rule that the last PutAndApplyLocked could not apply, on
    // stderr with its device and cause; how many there were.
    int ReportNotApplied();
    // Opens the device for a batch of rules before the block's lock is
    // taken (the process's is held), so that other programs do not wait
    // while it is looked up and opened.
    void ReachForRules(const std::optional<std::vector<PersistentRule>>& rules);
    // Frees the boot rules once they are applied and the block's lock is let go.
    void DropSpentRules();
    // One transfer on the backend, its failure noted for FailureText.
    std::uint16_t Carry(const BusRequest& request);
    // The end of a use of the bus under the lock: the outermost lets the
    // device go.
    void EndUse();
    common::FailureContext Context(std::uint16_t status, const FailurePlace& place) const;
    // The rules of a block made here, once, under the lock.
    void ApplyBootRules();

    std::string sharedName_;
    std::string busName_;
    std::string busSource_;
    std::filesystem::path windowsDirectory_;
    SharedMemory memory_;
    // Taken before the block's lock, always: the threads of this process
    // are kept apart also when there is no block. A forked child finds it
    // free and its holds at 0 (lock_record.h).
    ProcessLock threads_{[](void* library) { static_cast<Library*>(library)->holds_ = 0; }, this};
    LibraryState localState_{};  // the decoder when there is no shared object
    SystemPaths paths_;
    std::unique_ptr<Backend> backend_;
    // How many LockBlock holds are open (counted under the block's lock):
    // while one is, the device stays open for the batch.
    int holds_ = 0;
    bool simulated_ = false;
    // Both under the lock (Hold).
    bool bootRulesPending_ = false;
    std::optional<std::vector<PersistentRule>> bootRules_;
    std::optional<std::vector<PersistentRule>> spentRules_;  // applied, to be freed
    // Room made once, under the process's lock: the rules that a batch
    // loaded, and those of them that it could not apply.
    std::vector<SharedRule> loaded_;
    std::vector<NotApplied> notApplied_;
    std::size_t notAppliedCount_ = 0;
    // Rules of the file that the full table left out at the last put.
    std::size_t notLoaded_ = 0;
};

}  // namespace cardi2c
