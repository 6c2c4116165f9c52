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
};

inline RecordedRequest Record(const BusRequest& request) {
    return {request.Reserved,
            request.Port,
            request.Status,
            request.WriteCount,
            request.ReadCount,
            std::string(reinterpret_cast<const char*>(request.WriteData),
                        request.WriteData ? request.WriteCount : 0),
            request.ReadData == nullptr};
}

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
        requests.push_back(Record(request));
        for (std::size_t i = 0; i < answer.ReadBytes.size() && i < request.ReadCount; ++i) {
            request.ReadData[i] = static_cast<std::uint8_t>(answer.ReadBytes[i]);
        }
        request.Status = answer.Status;
    }
    SharedBlock* GetSharedPtr() override { return block; }

    std::deque<Answer> answers;
    std::vector<RecordedRequest> requests;
    SharedBlock* block = nullptr;
};

struct ShownBox {
    bool System;
    std::string Text;  // code-page bytes
    std::string Caption;
    std::uint16_t Style;
};

class RecordingMessageBoxes final : public platform::MessageBoxes {
  public:
    void SystemMessageBox(const base::String& text, const base::String& caption,
                          std::uint16_t style) override {
        shown.push_back({true, std::string(text.Bytes()), std::string(caption.Bytes()), style});
    }
    void ApplicationMessageBox(const base::String& text, const base::String& caption,
                               std::uint16_t style) override {
        shown.push_back({false, std::string(text.Bytes()), std::string(caption.Bytes()), style});
    }

    std::vector<ShownBox> shown;
};

}  // namespace testing_support

namespace testing_support {

// A decoder at 0x88 behind the bus entry: writes set registers from the
// pointer byte on, reads return them; each transaction is recorded, and
// queued statuses fail the next ones.
class DecoderBusEntry final : public bus::BusEntry {
  public:
    void I2cAccess(BusRequest& request) override {
        requests.push_back(Record(request));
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
    std::vector<RecordedRequest> requests;
    SharedBlock* block = nullptr;
};

}  // namespace testing_support
