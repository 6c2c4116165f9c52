// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/library.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "cardi2c/lib/failure_words.h"
#include "cardi2c/lib/i2cdev_backend.h"
#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/rule_application.h"
#include "cardi2c/lib/sim_backend.h"
#include "cardi2c/lib/v4l2_backend.h"
#include "common/bus_choice.h"
#include "common/decoder.h"
#include "common/escaped.h"
#include "common/warning.h"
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

// The last failed transaction of this thread, for the words of its status:
// what they are made from, kept without a look at the system (made into
// words only when asked for, outside the block's lock).
struct LastFailure {
    LastFailure() { Place.Node.reserve(256); }
    std::uint16_t Status = 0;
    std::uint16_t Port = 0;
    FailurePlace Place;
};
thread_local LastFailure lastFailure;

void Note(LastFailure& failure, std::uint16_t status, std::uint16_t port,
          const FailurePlace& place) {
    failure.Status = status;
    failure.Port = port;
    failure.Place.Stage = place.Stage;
    failure.Place.Node.assign(place.Node);  // in the room it has, where it fits
}

std::string RuleName(const SharedRule& rule) {
    const int length = rule.Name[0] > CARDI2C_RULE_NAME_MAX ? CARDI2C_RULE_NAME_MAX : rule.Name[0];
    return std::string(reinterpret_cast<const char*>(rule.Name + 1),
                       static_cast<std::size_t>(length));
}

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
                 std::filesystem::path windowsDirectory, std::string busSource, DeviceCalls calls,
                 SystemPaths paths)
    : sharedName_(std::move(sharedName)),
      busName_(busName),
      busSource_(std::move(busSource)),
      windowsDirectory_(std::move(windowsDirectory)),
      paths_(std::move(paths)) {
    if (!sharedName_.empty()) {
        memory_ = SharedMemory::Open(sharedName_);
        memory_.KeepThreadsApartWith(threads_);
    }
    PowerOn(localState_);
    if (memory_.Object() == nullptr) {
        sharedName_.clear();
    }
    if (busName_ == "sim") {
        backend_ = std::make_unique<SimBackend>([this]() -> LibraryState& { return State(); });
        simulated_ = true;
    } else if (KindOf(busName_) == common::BusKind::kI2c) {
        backend_ = std::make_unique<I2cDevBackend>(busName_, calls, ForceFromEnvironment(), paths_);
    } else if (KindOf(busName_) == common::BusKind::kVideo) {
        backend_ = std::make_unique<V4l2Backend>(
            busName_.substr(kVideoPrefix.size()), calls,
            [this]() -> LibraryState& { return State(); }, paths_);
    } else {
        common::Warn("the bus \"" + common::Escaped(busName_) + "\" (from " + busSource_ +
                     ") is none of " + std::string(common::kBusFormWords));
        backend_ = std::make_unique<MissingBackend>();
    }
    loaded_.reserve(CARDI2C_RULE_CAPACITY);
    notApplied_.resize(CARDI2C_RULE_CAPACITY);
    for (NotApplied& note : notApplied_) {
        note.What.reserve(48);
        note.Place.Node.reserve(128);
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

Library::Hold::Hold(Library& library) : library_(library) {
    // The thread's failure record is made before the lock, with its room.
    static_cast<void>(lastFailure.Status);
    library_.threads_.lock();
    block_ = library_.memory_.Lock();
}

Library::Hold::~Hold() {
    if (block_) {
        library_.memory_.Unlock();
    }
    library_.DropSpentRules();
    library_.threads_.unlock();
}

void Library::DropSpentRules() {
    if (!memory_.HeldHere()) {
        spentRules_.reset();
    }
}

int Library::PutAndApplyLocked(const std::optional<std::vector<PersistentRule>>& rules) {
    bootRulesPending_ = false;
    notAppliedCount_ = 0;
    notLoaded_ = 0;
    loaded_.clear();
    SharedObject* object = memory_.Object();
    if (object == nullptr) {
        return kNoBlock;
    }
    if (!rules) {
        return kUnreadableRules;
    }
    memory_.WillEdit();
    common::SharedRuleTable table(object->Block);
    notLoaded_ = PutPersistentRules(table, *rules, loaded_);
    // Each rule as it was loaded: loading a later rule may have moved it.
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        NotApplied& note = notApplied_[notAppliedCount_];
        note.Status = 0;
        const std::uint16_t status = ApplyOnce(
            loaded_[i],
            [this, &note](const BusRequest& request) {
                const std::uint16_t carried = Carry(request);
                if (carried != 0 && note.Status == 0) {
                    note.Status = carried;
                    note.Port = request.Port;
                    note.Place.Stage = backend_->LastFailure().Stage;
                    note.Place.Node.assign(backend_->LastFailure().Node);
                }
                return carried;
            },
            note.What);
        if (status != 0) {
            note.Rule = i;
            ++notAppliedCount_;
        }
    }
    return static_cast<int>(loaded_.size());
}

int Library::ReportNotApplied() {
    if (notLoaded_ != 0) {
        SayTableFull(std::exchange(notLoaded_, 0));
    }
    for (std::size_t k = 0; k < notAppliedCount_; ++k) {
        const NotApplied& note = notApplied_[k];
        common::FailureContext context = Context(note.Status, note.Place);
        context.Port = note.Port;
        common::Warn("the rule \"" + RuleName(loaded_[note.Rule]) +
                     "\" was not applied: could not " + note.What + ": " +
                     FailureLineOnBus(busName_, context, paths_));
    }
    const auto count = static_cast<int>(notAppliedCount_);
    notAppliedCount_ = 0;
    return count;
}

void Library::ReachForRules(const std::optional<std::vector<PersistentRule>>& rules) {
    // Touches no chip; should it fail, the transfers fail alike and say so.
    if (rules && !rules->empty() && holds_ <= 0) {
        backend_->Reach();
    }
}

void Library::ApplyBootRules() {
    if (bootRulesPending_) {
        PutAndApplyLocked(bootRules_);
        // Once in a block's life, at its first use: said here, under the
        // lock; the rules themselves are freed once it is let go.
        ReportNotApplied();
        spentRules_ = std::move(bootRules_);
        bootRules_.reset();
    }
}

std::optional<std::vector<PersistentRule>> Library::ReadRules() {
    {
        // A block made here has read them already, and not yet put them in.
        const Hold hold(*this);
        if (bootRulesPending_) {
            bootRulesPending_ = false;
            return std::exchange(bootRules_, std::nullopt);
        }
    }
    return ReadPersistentRules(common::Profiles(windowsDirectory_));
}

int Library::ApplyPersistentRules(int* failed) {
    // The file is read and parsed, and the device reached, before the
    // lock: other programs on the bus wait only while the rules go into
    // the table and to the device. What could not be applied is said
    // after it.
    const auto rules = ReadRules();
    const std::lock_guard threads(threads_);
    ReachForRules(rules);
    int loaded = 0;
    {
        const Hold hold(*this);
        loaded = PutAndApplyLocked(rules);
        EndUse();
    }
    const int notApplied = ReportNotApplied();
    if (failed != nullptr) {
        *failed = notApplied;
    }
    return loaded;
}

LibraryState& Library::State() {
    return memory_.Object() != nullptr ? memory_.Object()->State : localState_;
}

SharedBlock* Library::Block() {
    const Hold hold(*this);
    ApplyBootRules();
    EndUse();
    return memory_.Object() != nullptr ? &memory_.Object()->Block : nullptr;
}

bool Library::LockBlock() {
    threads_.lock();
    if (!memory_.Lock()) {
        threads_.unlock();
        return false;
    }
    // The program may edit the table under it.
    memory_.WillEdit();
    ++holds_;
    ApplyBootRules();
    return true;
}

void Library::UnlockBlock() {
    // An unlock without a lock (or after a lock that failed) holds nothing
    // to end.
    if (!memory_.HeldHere()) {
        return;
    }
    --holds_;
    EndUse();
    memory_.Unlock();
    DropSpentRules();
    threads_.unlock();
}

void Library::EndUse() {
    if (holds_ <= 0) {
        holds_ = 0;
        backend_->Release();
    }
}

std::uint16_t Library::Carry(const BusRequest& request) {
    backend_->ForgetFailure();
    const std::uint16_t status = backend_->Transfer(request);
    if (status != 0) {
        Note(lastFailure, status, request.Port, backend_->LastFailure());
    }
    return status;
}

common::FailureContext Library::Context(std::uint16_t status, const FailurePlace& place) const {
    return FailureOnBus(simulated_ ? std::string(common::kSimulatedBus) : busName_, status, place,
                        paths_);
}

std::string Library::FailureText(std::uint16_t status, common::FailureLanguage language) {
    const bool last = lastFailure.Status == status;
    common::FailureContext context = Context(status, last ? lastFailure.Place : FailurePlace{});
    context.Port = last ? lastFailure.Port : common::DecoderAddress;
    // What the switch of the standard chose, and what the driver took.
    if (status == CARDI2C_STATUS_STANDARD_NOT_TAKEN || status == CARDI2C_STATUS_NO_COUNTERPART) {
        context.Detail = backend_->StandardNote();
    }
    return FailureLineOnBus(busName_, context, paths_, language);
}

std::uint16_t Library::Access(const BusRequest& request) {
    const Hold hold(*this);
    ApplyBootRules();
    LibraryState& state = State();
    if (state.FailCount > 0) {
        --state.FailCount;
        Note(lastFailure, state.FailStatus, request.Port, {common::FailureStage::kInjected, {}});
        EndUse();
        return state.FailStatus;
    }
    SharedObject* object = memory_.Object();
    std::uint16_t status = 0;
    if (object == nullptr || request.WriteCount < 2 || request.WriteData == nullptr) {
        status = Carry(request);
    } else {
        // The rules change what is written before it reaches the device;
        // the caller's bytes stay as they were. A copy on the stack where
        // it fits: nothing allocated under the lock.
        std::uint8_t room[256];
        std::vector<std::uint8_t> larger;
        std::uint8_t* bytes = room;
        if (request.WriteCount > sizeof room) {
            larger.resize(request.WriteCount);
            bytes = larger.data();
        }
        std::memcpy(bytes, request.WriteData, request.WriteCount);
        common::SharedRuleTable table(object->Block);
        ApplyRules(table, request.Port, std::span(bytes, request.WriteCount));
        BusRequest changed = request;
        changed.WriteData = bytes;
        status = Carry(changed);
    }
    EndUse();
    return status;
}

bool Library::InjectFailure(std::uint16_t status, std::uint32_t count) {
    const Hold hold(*this);
    if (!hold.Block()) {
        return false;
    }
    ApplyBootRules();
    EndUse();
    State().FailStatus = status;
    State().FailCount = status == 0 ? 0 : count;
    return true;
}

std::uint32_t Library::PendingFailures(std::uint16_t& status) {
    const Hold hold(*this);
    if (!hold.Block()) {
        return 0;
    }
    status = State().FailStatus;
    return State().FailCount;
}

bool Library::Reset() {
    const auto rules = ReadRules();
    const std::lock_guard threads(threads_);
    ReachForRules(rules);
    {
        const Hold hold(*this);
        SharedObject* object = memory_.Object();
        if (!hold.Block() || object == nullptr) {
            EndUse();
            return false;
        }
        memory_.WillEdit();
        cardi2c::Reset(*object);
        PutAndApplyLocked(rules);
        EndUse();
    }
    ReportNotApplied();
    return true;
}

bool Library::NameStandard(std::string& name, std::uint16_t& status) {
    const Hold hold(*this);
    ApplyBootRules();
    const bool video = backend_->NameStandard(name, status);
    EndUse();
    return video;
}

bool Library::Poke(std::uint8_t reg, std::uint8_t value) {
    if (!simulated_) {
        return false;
    }
    const Hold hold(*this);
    ApplyBootRules();
    EndUse();
    State().DecoderRegisters[reg] = value;
    return true;
}

}  // namespace cardi2c
