// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "cardi2c/lib/i2cdev_backend.h"
#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/rule_application.h"
#include "cardi2c/lib/sim_backend.h"
#include "cardi2c/lib/v4l2_backend.h"
#include "common/bus_choice.h"
#include "common/windows_directory.h"

namespace cardi2c {

namespace {

class MissingBackend final : public Backend {
  public:
    std::uint16_t Transfer(const BusRequest&) override { return CARDI2C_STATUS_NO_BACKEND; }
};

// CARDI2C_FORCE=1 claims an address that a kernel driver owns all the same,
// as i2c-tools' -f does: at the risk of a device that two drivers drive.
bool ForceFromEnvironment() {
    const char* force = std::getenv("CARDI2C_FORCE");
    return force != nullptr && *force != '\0' && std::strcmp(force, "0") != 0;
}

// The bus that the program named for its library, until the library is made.
struct Selection {
    std::mutex mutex;
    std::string bus;
    bool made = false;
};

Selection& ProgramSelection() {
    static Selection selection;
    return selection;
}

// The bus of the library being made: the program's, else as the
// environment and the settings choose it. From here on it is fixed.
common::BusChoice BusOfProcess() {
    Selection& selection = ProgramSelection();
    const std::lock_guard lock(selection.mutex);
    selection.made = true;
    if (!selection.bus.empty()) {
        return {selection.bus, "the program's choice"};
    }
    return common::ChooseBus();
}

}  // namespace

Library& Library::Instance() {
    static const common::BusChoice bus = BusOfProcess();
    static Library library(SharedObjectName(), bus.Bus, common::WindowsDirectory(), bus.Source);
    return library;
}

bool Library::SelectBus(const std::string& busName) {
    Selection& selection = ProgramSelection();
    const std::lock_guard lock(selection.mutex);
    if (selection.made) {
        return false;
    }
    selection.bus = busName;
    return true;
}

Library::Library(std::string sharedName, const std::string& busName,
                 std::filesystem::path windowsDirectory, std::string busSource, DeviceCalls calls)
    : sharedName_(std::move(sharedName)),
      busName_(busName),
      busSource_(std::move(busSource)),
      windowsDirectory_(std::move(windowsDirectory)) {
    if (!sharedName_.empty()) {
        memory_ = SharedMemory::Open(sharedName_);
    }
    PowerOn(localState_);
    if (memory_.Object() == nullptr) {
        sharedName_.clear();
    }
    if (busName_ == "sim") {
        backend_ = std::make_unique<SimBackend>([this]() -> LibraryState& { return State(); });
        simulated_ = true;
    } else if (busName_.starts_with("/")) {
        backend_ = std::make_unique<I2cDevBackend>(busName_, calls, ForceFromEnvironment());
    } else if (busName_.starts_with("v4l2:/")) {
        backend_ = std::make_unique<V4l2Backend>(busName_.substr(5), calls,
                                                 [this]() -> LibraryState& { return State(); });
    } else {
        std::fprintf(stderr,
                     "cardi2c: the bus \"%s\" (from %s) is none of sim, /dev/i2c-N or "
                     "v4l2:/dev/videoN\n",
                     busName_.c_str(), busSource_.c_str());
        backend_ = std::make_unique<MissingBackend>();
    }
    // A block made new starts with the rules that are to hold from boot on;
    // they are read now, before any lock, and put into the table and
    // applied at the library's first use, unless that use is an apply or a
    // reset of its own.
    if (memory_.CreatedHere()) {
        bootRules_ = ReadPersistentRules(common::Profiles(windowsDirectory_));
        bootRulesPending_ = true;
    }
}

int Library::PutAndApplyLocked(const std::optional<std::vector<PersistentRule>>& rules) {
    bootRulesPending_ = false;
    SharedObject* object = memory_.Object();
    if (object == nullptr) {
        return kNoBlock;
    }
    if (!rules) {
        return kUnreadableRules;
    }
    common::SharedRuleTable table(object->Block);
    const std::vector<SharedRule> loaded = PutPersistentRules(table, *rules);
    // Each rule as it was loaded: loading a later rule may have moved it.
    for (const SharedRule& rule : loaded) {
        ApplyOnce(rule, *backend_);
    }
    return static_cast<int>(loaded.size());
}

void Library::ApplyBootRules() {
    if (bootRulesPending_) {
        PutAndApplyLocked(bootRules_);
        bootRules_.reset();
    }
}

std::optional<std::vector<PersistentRule>> Library::ReadRules() {
    // A block made here has read them already, and not yet put them in.
    if (bootRulesPending_) {
        return std::exchange(bootRules_, std::nullopt);
    }
    return ReadPersistentRules(common::Profiles(windowsDirectory_));
}

int Library::ApplyPersistentRules() {
    // The file is read and parsed before the lock: other programs on the
    // bus wait only while the rules go into the table.
    const auto rules = ReadRules();
    SharedLock lock(memory_);
    return PutAndApplyLocked(rules);
}

LibraryState& Library::State() {
    return memory_.Object() != nullptr ? memory_.Object()->State : localState_;
}

SharedBlock* Library::Block() {
    SharedLock lock(memory_);
    ApplyBootRules();
    return memory_.Object() != nullptr ? &memory_.Object()->Block : nullptr;
}

bool Library::LockBlock() {
    if (!memory_.Lock()) {
        memory_.Unlock();
        return false;
    }
    ApplyBootRules();
    return true;
}

void Library::UnlockBlock() {
    memory_.Unlock();
}

std::uint16_t Library::Access(const BusRequest& request) {
    SharedLock lock(memory_);
    ApplyBootRules();
    LibraryState& state = State();
    if (state.FailCount > 0) {
        --state.FailCount;
        return state.FailStatus;
    }
    SharedObject* object = memory_.Object();
    if (object == nullptr || request.WriteCount < 2 || request.WriteData == nullptr) {
        return backend_->Transfer(request);
    }
    // The rules change what is written before it reaches the device; the
    // caller's bytes stay as they were.
    std::vector<std::uint8_t> bytes(request.WriteData, request.WriteData + request.WriteCount);
    common::SharedRuleTable table(object->Block);
    ApplyRules(table, request.Port, bytes.data(), bytes.size());
    BusRequest changed = request;
    changed.WriteData = bytes.data();
    return backend_->Transfer(changed);
}

bool Library::InjectFailure(std::uint16_t status, std::uint32_t count) {
    SharedLock lock(memory_);
    if (!lock.Usable()) {
        return false;
    }
    ApplyBootRules();
    State().FailStatus = status;
    State().FailCount = status == 0 ? 0 : count;
    return true;
}

std::uint32_t Library::PendingFailures(std::uint16_t& status) {
    SharedLock lock(memory_);
    if (!lock.Usable()) {
        return 0;
    }
    status = State().FailStatus;
    return State().FailCount;
}

bool Library::Reset() {
    const auto rules = ReadRules();
    SharedLock lock(memory_);
    if (!lock.Usable()) {
        return false;
    }
    PowerOn(*memory_.Object());
    PutAndApplyLocked(rules);
    return true;
}

bool Library::NameStandard(std::string& name, std::uint16_t& status) {
    SharedLock lock(memory_);
    ApplyBootRules();
    return backend_->NameStandard(name, status);
}

bool Library::Poke(std::uint8_t reg, std::uint8_t value) {
    if (!simulated_) {
        return false;
    }
    SharedLock lock(memory_);
    ApplyBootRules();
    State().DecoderRegisters[reg] = value;
    return true;
}

}  // namespace cardi2c
