// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A bus that carries transactions: the simulated card or a real adapter.
#pragma once

#include <cstdint>
#include <string>

#include "cardi2c.h"
#include "common/bus_failure.h"

namespace cardi2c {

// Where the last failed transaction stopped, for its message: a status
// means one thing before the node opened and another after.
struct FailurePlace {
    common::FailureStage Stage = common::FailureStage::kUnknown;
    std::string Node;  // the node it was on, when it got that far
};

class Backend {
  public:
    // Room for a node's name in the failure kept, so that noting one under
    // the block's lock allocates nothing.
    Backend() { failure_.Node.reserve(256); }
    virtual ~Backend() = default;
    // Carries out one transaction and returns its status (0 on success).
    virtual std::uint16_t Transfer(const BusRequest& request) = 0;
    // Lets go of the device: the end of a transaction, or of a batch of
    // them under the block's lock. The next transfer opens it anew.
    virtual void Release() {}
    // Opens the device and asks it what it is, touching no chip on it: 0,
    // or the status of what failed, as a transfer would give it.
    virtual std::uint16_t Reach() { return 0; }
    // The node that the last open reached; empty for a bus without one.
    virtual std::string Node() const { return {}; }
    const FailurePlace& LastFailure() const { return failure_; }
    void ForgetFailure() {
        failure_.Stage = common::FailureStage::kUnknown;
        failure_.Node.clear();
    }

    // The device's own video standard, named as its viewers know it; false
    // where the decoder's register 0x01 is all there is (no video device).
    virtual bool NameStandard(std::string& name, std::uint16_t& status) {
        (void)name;
        (void)status;
        return false;
    }
    // What the last write of register 0x01 chose and why, where that needs
    // saying; empty otherwise.
    virtual std::string StandardNote() const { return {}; }

  protected:
    // Notes where a transfer failed; returns the status, for `return Failed(...)`.
    std::uint16_t Failed(common::FailureStage stage, const std::string& node,
                         std::uint16_t status) {
        failure_.Stage = stage;
        failure_.Node.assign(node);
        return status;
    }

  private:
    FailurePlace failure_;
};

// Checks what every backend needs of a request: an 8-bit address, and
// buffers wherever a count asks for bytes.
std::uint16_t CheckRequest(const BusRequest& request);

}  // namespace cardi2c
