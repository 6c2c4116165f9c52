#include "library.h"

#include <cstdio>
#include <cstdlib>

#include "i2cdev_backend.h"
#include "sim_backend.h"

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
    static Library library(SharedObjectName(), BusFromEnvironment());
    return library;
}

Library::Library(std::string sharedName, const std::string& busName)
    : sharedName_(std::move(sharedName)), busName_(busName) {
    if (!sharedName_.empty()) {
        memory_ = SharedMemory::Open(sharedName_);
    }
    if (memory_.Object() == nullptr) {
        sharedName_.clear();
        localState_.DecoderRegisters[0x01] = kPowerOnFormat;
    }
    if (busName_ == "sim") {
        backend_ = std::make_unique<SimBackend>(State());
        simulated_ = true;
    } else if (busName_.starts_with("/")) {
        backend_ = std::make_unique<I2cDevBackend>(busName_, DeviceCalls::System());
    } else {
        std::fprintf(stderr, "cardi2c: CARDI2C_BUS=%s is neither sim nor a device path\n",
                     busName_.c_str());
        backend_ = std::make_unique<MissingBackend>();
    }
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
    return backend_->Transfer(request);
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
