// A Video4Linux device in the place of the card's decoder at 0x88: register
// 0x01's standard bits become the device's video standard (VIDIOC_S_STD,
// VIDIOC_G_STD); everything else lives in a copy in the library's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/device_calls.h"
#include "cardi2c/lib/library_state.h"

namespace cardi2c {

class V4l2Backend final : public Backend {
  public:
    V4l2Backend(std::string path, DeviceCalls calls, StateSource state)
        : device_(std::move(path), calls), state_(std::move(state)) {}

    std::uint16_t Transfer(const BusRequest& request) override;

  private:
    std::uint16_t WriteRegister(std::uint8_t reg, std::uint8_t value);
    std::uint16_t ReadRegister(std::uint8_t reg, std::uint8_t& value);

    DeviceFile device_;
    StateSource state_;
};

// One line for each V4L2 capture node among `paths`: its path, the card's
// name and its current standard ("PAL", "SECAM", "NTSC", another's number,
// or why there is none). Opens each read-only and changes nothing.
std::string ListVideoNodes(const std::vector<std::string>& paths, DeviceCalls calls);

}  // namespace cardi2c
