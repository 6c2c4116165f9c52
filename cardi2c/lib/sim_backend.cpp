#include "sim_backend.h"

namespace cardi2c {

std::uint16_t CheckRequest(const BusRequest& request) {
    if (request.Port > 0xFF || (request.WriteCount != 0 && request.WriteData == nullptr) ||
        (request.ReadCount != 0 && request.ReadData == nullptr)) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    return CARDI2C_STATUS_OK;
}

std::uint16_t SimBackend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    if (request.Port != kDecoderPort) {
        return CARDI2C_STATUS_NO_DEVICE;
    }
    // The first byte written sets the register pointer; further bytes fill
    // registers from there, and reads continue from where it points.
    if (request.WriteCount > 0) {
        state_.DecoderPointer = request.WriteData[0];
        for (std::uint16_t i = 1; i < request.WriteCount; ++i) {
            state_.DecoderRegisters[state_.DecoderPointer++] = request.WriteData[i];
        }
    }
    for (std::uint16_t i = 0; i < request.ReadCount; ++i) {
        request.ReadData[i] = state_.DecoderRegisters[state_.DecoderPointer++];
    }
    return CARDI2C_STATUS_OK;
}

}  // namespace cardi2c
