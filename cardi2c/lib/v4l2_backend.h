// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A Video4Linux device in the place of the card's decoder at 0x88: register
// 0x01's standard bits become the device's video standard (VIDIOC_S_STD,
// VIDIOC_G_STD); everything else lives in a copy in the library's state.
// The node is opened for a transaction (or a batch of them) and closed
// after, as v4l2-ctl does, so that the driver can let the device go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/bus_names.h"
#include "cardi2c/lib/device_calls.h"
#include "cardi2c/lib/library_state.h"
#include "cardi2c/lib/v4l2_backend_standards.h"
#include "cardi2c/lib/video_standards.h"

namespace cardi2c {

class V4l2Backend final : public Backend {
  public:
    // `path` is the node, or a link to it under /dev/v4l (by-path, by-id),
    // which names the card wherever the kernel numbered it.
    V4l2Backend(std::string path, DeviceCalls calls, StateSource state, SystemPaths paths = {})
        : path_(std::move(path)),
          device_(calls),
          state_(std::move(state)),
          paths_(std::move(paths)) {}

    std::uint16_t Transfer(const BusRequest& request) override;
    bool NameStandard(std::string& name, std::uint16_t& status) override;
    // The note of the last switch that this thread made on this backend:
    // kept per thread, as the last failure is, so that a thread that asks
    // never reads what another thread's transfer writes meanwhile.
    std::string StandardNote() const override;
    void Release() override;
    std::uint16_t Reach() override { return OpenCapture(); }
    std::string Node() const override { return path_; }

  private:
    // Opens the device unless it is open, and refuses a node that does not
    // capture video.
    std::uint16_t OpenCapture();
    std::uint16_t WriteRegister(std::uint8_t reg, std::uint8_t value);
    std::uint16_t ReadRegister(std::uint8_t reg, std::uint8_t& value);

    std::string path_;
    DeviceFile device_;
    StateSource state_;
    SystemPaths paths_;
    // Names this backend among the last switches kept for each thread
    // (never reused, unlike an address).
    const std::uint64_t switches_ = NewSwitchesName();
    static std::uint64_t NewSwitchesName();
    // The open device's bus info (VIDIOC_QUERYCAP), which its last switch
    // of standard is kept under.
    std::string busInfo_;
};

// One of a capture device's inputs: whether it carries video standards (a
// tuner, composite, S-Video) or not (a webcam, HDMI).
struct VideoInput {
    unsigned Index;
    std::string Name;
    bool HasStandards;
    bool Current;
    // The standards it offers: VIDIOC_ENUMSTD's for the current input
    // (where the driver lists any), VIDIOC_ENUMINPUT's for the others.
    v4l2_std_id Standards = 0;
};

// The device's inputs, read-only, on a device already open.
std::vector<VideoInput> ReadInputs(DeviceFile& device);
// 'inputs: 0 "Camera" without, 1 "Television" with standards (current)'.
std::string InputsText(const std::vector<VideoInput>& inputs);
// The same for a device path; empty when it cannot be opened.
std::string DescribeInputs(const std::string& path, DeviceCalls calls);

// What the signal on the device's current input is, on a device already
// open.
DetectedSignal ReadSignal(DeviceFile& device);
// The same for a device path; kUntold, with the status of opening it,
// when it cannot be opened.
DetectedSignal DetectSignalAt(const std::string& path, DeviceCalls calls);

// Selects input `index` of the device at `path` (VIDIOC_S_INPUT): 0, or
// the error number of opening the device or of the selection.
std::uint16_t SelectInput(const std::string& path, unsigned index, DeviceCalls calls);

// The inputs of the device at `path`; `status` is that of opening it.
std::vector<VideoInput> InputsAt(const std::string& path, DeviceCalls calls, std::uint16_t& status);

// One line for each V4L2 capture node among `paths`: its path, the card's
// name and bus, its current standard (as v4l2-ctl names it, or why there is none)
// and its inputs, tab-separated; after it a line for each input, begun by
// a tab: 'input 1 "Television" (current): PAL, SECAM; the signal: SECAM-D/K'.
// A node that cannot be opened is its path and, in brackets, why. Opens
// each read-only and changes nothing.
std::string ListVideoNodes(const std::vector<std::string>& paths, DeviceCalls calls);

}  // namespace cardi2c
