// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What the library keeps in shared memory behind the public block: the
// simulated decoder and the failures a user asked for with `cardi2c fail`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "cardi2c.h"

namespace cardi2c {

inline constexpr std::uint32_t kStateMagic = 0x32433243;  // set last, once the object is whole

// A V4L2 device's last switch between PAL and SECAM: the standard it came
// from and the one it took (the low 32 bits, where every broadcast standard
// lies), so that the switch back returns where it came from.
struct VideoSwitch {
    char Device[32];  // the device's bus info, as VIDIOC_QUERYCAP gives it
    std::uint32_t From;
    std::uint32_t To;
};
inline constexpr int kVideoSwitches = 4;

struct LibraryState {
    std::uint32_t Magic;
    std::uint16_t FailStatus;
    std::uint16_t Reserved;
    std::uint32_t FailCount;
    std::uint8_t DecoderRegisters[256];
    std::uint8_t DecoderPointer;
    // The V4L2 backend's copy of the decoder's registers: register 0x01's
    // low three bits live in the device's video standard, the rest here.
    std::uint8_t VideoRegisters[256];
    std::uint8_t VideoPointer;
    std::uint8_t Reserved2[2];
    // The last few devices' last switches, the newest first.
    VideoSwitch VideoSwitches[kVideoSwitches];
    // Room for what later versions keep, so that their objects keep the size.
    std::uint8_t Spare[2048 - 4 - 2 - 2 - 4 - 256 - 1 - 256 - 1 - 2 - kVideoSwitches * 40];
};

static_assert(sizeof(VideoSwitch) == 40 && offsetof(LibraryState, VideoSwitches) == 528,
              "the switches sit where the spare room began, after the copy's pointer");

static_assert(sizeof(LibraryState) == 2048, "the library's state keeps its size across versions");

// The whole shared-memory object: the block that programs see, then ours.
struct SharedObject {
    SharedBlock Block;
    LibraryState State;
};

static_assert(offsetof(SharedObject, Block) == 0, "programs are handed the object's start");

// Where a backend finds the state it works on, at each transaction: the
// shared object's, or the process's own once the object is gone.
using StateSource = std::function<LibraryState&()>;

// A state that never moves: a backend of its own, made for one check.
inline StateSource FixedState(LibraryState& state) {
    return [&state]() -> LibraryState& { return state; };
}

// The word that says the object is whole; other processes read it while
// one of them initialises the object.
inline std::atomic_ref<std::uint32_t> MagicOf(SharedObject& object) {
    return std::atomic_ref<std::uint32_t>(object.State.Magic);
}

// The decoder at power-on, and no failures asked for.
void PowerOn(LibraryState& state);
// A new object as at boot (version, empty table) and the decoder at
// power-on; the object is marked whole last.
void PowerOn(SharedObject& object);
// The same for an object in use, in an order that a program reading the
// block without the lock never sees half done: the version stays, the
// table empties by its count before its records are cleared.
void Reset(SharedObject& object);

}  // namespace cardi2c
