// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Recording fakes of the bus entry and the message boxes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "bus/bus_entry.h"
#include "cardi2c/lib/register_pointer.h"
#include "common/decoder.h"
#include "platform/message_boxes.h"

namespace testing_support {

// One transaction as the program asked for it.
struct RecordedRequest {
    std::uint16_t Reserved, Port, Status, WriteCount, ReadCount;
    std::string Written;  // the WriteCount bytes at WriteData
    bool ReadDataNull;
    int LockDepth;  // how deep the block's lock was held meanwhile
};

inline RecordedRequest Record(const BusRequest& request, int lockDepth = 0) {
    return {request.Reserved,
            request.Port,
            request.Status,
            request.WriteCount,
            request.ReadCount,
            std::string(reinterpret_cast<const char*>(request.WriteData),
                        request.WriteData ? request.WriteCount : 0),
            request.ReadData == nullptr,
            lockDepth};
}

// The block's lock as the fakes keep it: how deep it is held, how often it
// was taken from outside, and what the table looked like each time it was
// let go (what other programs could see).
struct FakeBlockLock {
    bus::BlockLock Take() {
        if (goneAfter >= 0 && depth == 0 && outermost >= goneAfter) {
            answer = bus::BlockLock::kBlockGone;
        }
        if (answer == bus::BlockLock::kHeld && depth++ == 0) {
            ++outermost;
        }
        return answer;
    }
    void Release(const SharedBlock* block) {
        if (--depth == 0 && block != nullptr) {
            const int count = block->RuleCount;
            const int entries = count >= 1 && count <= CARDI2C_RULE_CAPACITY
                                    ? block->RuleTable[count - 1].EntryCount
                                    : -1;
            released.push_back(std::to_string(count) + " rules, the last with " +
                               std::to_string(entries) + " entries");
        }
    }

    bus::BlockLock answer = bus::BlockLock::kHeld;
    int goneAfter = -1;  // >= 0: the block is found damaged once this many holds were taken
    int depth = 0;
    int outermost = 0;
    std::vector<std::string> released;
};

// Answers each transaction with the next scripted status and read bytes;
// with nothing scripted, success and no bytes written to the buffer.
class FakeBusEntry final : public bus::BusEntry {
  public:
    struct Answer {
        std::uint16_t Status = 0;
        std::string ReadBytes;
    };

    void I2cAccess(BusRequest& request) override {
        Answer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        requests.push_back(Record(request, lock.depth));
        for (std::size_t i = 0; i < answer.ReadBytes.size() && i < request.ReadCount; ++i) {
            request.ReadData[i] = static_cast<std::uint8_t>(answer.ReadBytes[i]);
        }
        request.Status = answer.Status;
    }
    SharedBlock* GetSharedPtr() override { return block; }
    bus::BlockLock LockBlock() override { return lock.Take(); }
    void UnlockBlock() override { lock.Release(block); }
    std::string FailureText(std::uint16_t) override { return failureText; }
    std::string FailureTextIn(std::uint16_t, bool english) override {
        return english ? failureText : czechFailureText;
    }

    std::string failureText;       // what the library says of a failure; empty: it says nothing
    std::string czechFailureText;  // the same in Czech
    std::deque<Answer> answers;
    std::vector<RecordedRequest> requests;
    SharedBlock* block = nullptr;
    FakeBlockLock lock;
};

struct ShownBox {
    bool System;
    std::string Text;  // code-page bytes
    std::string Caption;
    std::uint16_t Style;
    int LockDepth;       // how deep the block's lock was held while it was up
    std::string Detail;  // UTF-8, under the text; empty: none
};

class RecordingMessageBoxes final : public platform::MessageBoxes {
  public:
    void SystemMessageBox(const base::String& text, const base::String& caption,
                          std::uint16_t style) override {
        shown.push_back(
            {true, std::string(text.Bytes()), std::string(caption.Bytes()), style, Depth(), {}});
    }
    void ApplicationMessageBox(const base::String& text, const base::String& caption,
                               std::uint16_t style) override {
        shown.push_back(
            {false, std::string(text.Bytes()), std::string(caption.Bytes()), style, Depth(), {}});
    }
    void DetailedMessageBox(const base::String& text, const std::string& detail,
                            const base::String& caption, std::uint16_t style) override {
        shown.push_back({false, std::string(text.Bytes()), std::string(caption.Bytes()), style,
                         Depth(), detail});
    }

    std::vector<ShownBox> shown;
    const FakeBlockLock* lock = nullptr;  // the fake's lock, where there is one

  private:
    int Depth() const { return lock != nullptr ? lock->depth : 0; }
};

}  // namespace testing_support

namespace testing_support {

// A decoder at 0x88 behind the bus entry: writes set registers from the
// pointer byte on, reads return them; each transaction is recorded, and
// queued statuses fail the next ones.
class DecoderBusEntry final : public bus::BusEntry {
  public:
    void I2cAccess(BusRequest& request) override {
        requests.push_back(Record(request, lock.depth));
        if (failEvery != 0) {
            request.Status = failEvery;
            return;
        }
        if (!failures.empty()) {
            request.Status = failures.front();
            failures.pop_front();
            return;
        }
        if (request.Port != common::DecoderAddress) {
            request.Status = CARDI2C_STATUS_NO_DEVICE;
            return;
        }
        request.Status = cardi2c::WalkRegisters(
            request, pointer,
            [this](std::uint8_t reg, std::uint8_t byte) -> std::uint16_t {
                registers[reg] = byte;
                return 0;
            },
            [this](std::uint8_t reg, std::uint8_t& byte) -> std::uint16_t {
                byte = registers[reg];
                return 0;
            });
    }
    SharedBlock* GetSharedPtr() override { return block; }
    bus::BlockLock LockBlock() override { return lock.Take(); }
    void UnlockBlock() override { lock.Release(block); }

    // The bytes of every write, in order.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const RecordedRequest& r : requests) {
            if (r.ReadCount == 0) {
                writes.push_back(r.Written);
            }
        }
        return writes;
    }

    std::uint8_t registers[256] = {};
    std::uint8_t pointer = 0;
    std::deque<std::uint16_t> failures;
    std::uint16_t failEvery = 0;  // not 0: every transaction fails so (a card that is gone)
    std::vector<RecordedRequest> requests;
    SharedBlock* block = nullptr;
    FakeBlockLock lock;
};

}  // namespace testing_support
