// The library as one process sees it: its mapping of the shared object and
// the backend that CARDI2C_BUS chose.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/device_calls.h"
#include "cardi2c/lib/shared_memory.h"

namespace cardi2c {

class Library {
  public:
    // The process's one library, made on first use from the environment.
    static Library& Instance();

    // `windowsDirectory` holds the rules file; `calls` are the system calls
    // of the hardware backends.
    Library(std::string sharedName, const std::string& busName,
            std::filesystem::path windowsDirectory, DeviceCalls calls = DeviceCalls::System());

    SharedBlock* Block() const;
    std::uint16_t Access(const BusRequest& request);
    bool InjectFailure(std::uint16_t status, std::uint32_t count);
    bool Reset();
    bool Poke(std::uint8_t reg, std::uint8_t value);
    // Loads the persistent rules into the table and applies each once to
    // its device; the number loaded, or -1 without a block.
    int ApplyPersistentRules();
    const std::string& SharedName() const { return sharedName_; }
    const std::string& BusName() const { return busName_; }

  private:
    LibraryState& State();
    int ApplyPersistentRulesLocked();

    std::string sharedName_;
    std::string busName_;
    std::filesystem::path windowsDirectory_;
    SharedMemory memory_;
    LibraryState localState_{};  // the decoder when there is no shared object
    std::unique_ptr<Backend> backend_;
    bool simulated_ = false;
};

}  // namespace cardi2c
