#include "cardi2c/lib/library.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cardi2c/lib/i2cdev_backend.h"
#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/rule_application.h"
#include "cardi2c/lib/sim_backend.h"
#include "cardi2c/lib/v4l2_backend.h"
#include "common/windows_directory.h"

namespace cardi2c {

namespace {

class MissingBackend final : public Backend {
  public:
    std::uint16_t Transfer(const BusRequest&) override { return CARDI2C_STATUS_NO_BACKEND; }
};

std::string BusFromEnvironment() {
    const char* bus = std::getenv("CARDI2C_BUS");
    return bus != nullptr && *bus != '\0' ? bus : "sim";
}

}  // namespace

Library& Library::Instance() {
    static Library library(SharedObjectName(), BusFromEnvironment(), common::WindowsDirectory());
    return library;
}

Library::Library(std::string sharedName, const std::string& busName,
                 std::filesystem::path windowsDirectory, DeviceCalls calls)
    : sharedName_(std::move(sharedName)),
      busName_(busName),
      windowsDirectory_(std::move(windowsDirectory)) {
    if (!sharedName_.empty()) {
        memory_ = SharedMemory::Open(sharedName_);
    }
    if (memory_.Object() == nullptr) {
        sharedName_.clear();
        PowerOn(localState_);
    }
    if (busName_ == "sim") {
        backend_ = std::make_unique<SimBackend>(State());
        simulated_ = true;
    } else if (busName_.starts_with("/")) {
        backend_ = std::make_unique<I2cDevBackend>(busName_, calls);
    } else if (busName_.starts_with("v4l2:/")) {
        backend_ = std::make_unique<V4l2Backend>(busName_.substr(5), calls, State());
    } else {
        std::fprintf(stderr,
                     "cardi2c: CARDI2C_BUS=%s is none of sim, /dev/i2c-N or v4l2:/dev/videoN\n",
                     busName_.c_str());
        backend_ = std::make_unique<MissingBackend>();
    }
    // A block made new starts with the rules that are to hold from boot on.
    if (memory_.CreatedHere()) {
        SharedLock lock(memory_);
        ApplyPersistentRulesLocked();
    }
}

int Library::ApplyPersistentRulesLocked() {
    SharedBlock* block = Block();
    if (block == nullptr) {
        return -1;
    }
    common::SharedRuleTable table(*block);
    const common::Profiles profiles(windowsDirectory_);
    const std::vector<int> loaded = LoadPersistentRules(table, profiles);
    for (int index : loaded) {
        ApplyOnce(table.Rule(index), *backend_);
    }
    return static_cast<int>(loaded.size());
}

int Library::ApplyPersistentRules() {
    SharedLock lock(memory_);
    return ApplyPersistentRulesLocked();
}

LibraryState& Library::State() {
    return memory_.Object() != nullptr ? memory_.Object()->State : localState_;
}

SharedBlock* Library::Block() const {
    return memory_.Object() != nullptr ? &memory_.Object()->Block : nullptr;
}

std::uint16_t Library::Access(const BusRequest& request) {
    SharedLock lock(memory_);
    LibraryState& state = State();
    if (state.FailCount > 0) {
        --state.FailCount;
        return state.FailStatus;
    }
    SharedBlock* block = Block();
    if (block == nullptr || request.WriteCount < 2 || request.WriteData == nullptr) {
        return backend_->Transfer(request);
    }
    // The rules change what is written before it reaches the device; the
    // caller's bytes stay as they were.
    std::vector<std::uint8_t> bytes(request.WriteData, request.WriteData + request.WriteCount);
    common::SharedRuleTable table(*block);
    ApplyRules(table, request.Port, bytes.data(), bytes.size());
    BusRequest changed = request;
    changed.WriteData = bytes.data();
    return backend_->Transfer(changed);
}

bool Library::InjectFailure(std::uint16_t status, std::uint32_t count) {
    if (memory_.Object() == nullptr) {
        return false;
    }
    SharedLock lock(memory_);
    State().FailStatus = status;
    State().FailCount = status == 0 ? 0 : count;
    return true;
}

bool Library::Reset() {
    if (memory_.Object() == nullptr) {
        return false;
    }
    SharedLock lock(memory_);
    PowerOn(*memory_.Object());
    ApplyPersistentRulesLocked();
    return true;
}

bool Library::Poke(std::uint8_t reg, std::uint8_t value) {
    if (!simulated_) {
        return false;
    }
    SharedLock lock(memory_);
    State().DecoderRegisters[reg] = value;
    return true;
}

}  // namespace cardi2c
