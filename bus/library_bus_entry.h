// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The bus entry of the program as it runs: the loaded libcardi2c. The two
// entries are bound at load time; the lock is looked up when first needed,
// so that a library without it still runs the program.
#pragma once

#include <string>

#include "bus/bus_entry.h"

namespace bus {

class LibraryBusEntry final : public BusEntry {
  public:
    void I2cAccess(BusRequest& request) override;
    SharedBlock* GetSharedPtr() override;
    BlockLock LockBlock() override;
    void UnlockBlock() override;
    std::string FailureText(std::uint16_t status) override;
    SignalReading Signal() override;
    std::string FailureTextIn(std::uint16_t status, bool english) override;

    // The bus the library drives ("sim" for the simulated card), where the
    // library says; empty where it has no such entry.
    std::string BusName();

  private:
    using LockEntry = int (*)();
    using UnlockEntry = void (*)();

    void LookUp();

    bool lookedUp_ = false;
    LockEntry lock_ = nullptr;
    UnlockEntry unlock_ = nullptr;
};

}  // namespace bus
