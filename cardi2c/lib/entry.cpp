// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The library's exported entries, over the process's one Library.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cardi2c.h"
#include "cardi2c/lib/i2cdev_backend.h"
#include "cardi2c/lib/library.h"
#include "cardi2c/lib/scan.h"
#include "cardi2c/lib/v4l2_backend.h"
#include "cardi2c_admin.h"
#include "common/warning.h"

namespace {

using cardi2c::Library;

// The entries are called from C and from programs we do not know: nothing
// may unwind across them. What would escape (the library's first use could
// not allocate, say) becomes the entry's failure value.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        common::Warn(error.what());
    } catch (...) {
        common::Warn("unexpected failure");
    }
    return failure;
}

// Cuts the text to size - 1 characters and ends it with a NUL, which strncpy leaves out when the
// text fills the room: "/dev/i2c-1" with a size of 5 becomes "/dev". The size must be at least 1,
// or size - 1 would wrap.
void CopyOut(const std::string& text, char* out, std::size_t size) {
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

// One backend serves the whole scan and is not released between probes, so the node stays open
// from one address to the next and is closed when the backend goes out of scope.
int ScanBus(const char* device, bool quick, char* table, std::size_t size) {
    cardi2c::I2cDevBackend bus(device, cardi2c::DeviceCalls::System());
    int unusable = 0;  // the error that rules the whole bus out
    const std::string grid = cardi2c::ScanTable([&](std::uint8_t address) {
        if (unusable != 0) {
            return cardi2c::Probe::kAbsent;
        }
        const std::uint16_t status = bus.Probe(address, quick);
        // These errors speak of the node or the adapter, not of the chip at one address; any other
        // error except EBUSY counts as nothing answering there.
        if (status == ENOENT || status == EACCES || status == EPERM || status == ENOTTY ||
            status == CARDI2C_STATUS_UNSUPPORTED) {
            unusable = status;  // nothing more to probe
        }
        return status == 0       ? cardi2c::Probe::kPresent
               : status == EBUSY ? cardi2c::Probe::kBusy
                                 : cardi2c::Probe::kAbsent;
    });
    if (unusable != 0) {
        table[0] = '\0';
        return unusable;
    }
    CopyOut(grid, table, size);
    return 0;
}

int ListVideo(char* list, std::size_t size) {
    std::vector<std::string> nodes;
    std::error_code error;
    // The error_code forms report a failure instead of throwing it: a /dev that cannot be read
    // ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length check keeps out a bare "video", in which the digit search would find nothing
        // wrong; "video-x0" fails at its hyphen.
        if (name.starts_with("video") && name.size() > 5 &&
            name.find_first_not_of("0123456789", 5) == std::string::npos) {
            nodes.push_back(it->path().string());
        }
    }
    // The paths differ only in their digits, so a shorter one has the smaller number, and equal
    // lengths compare digit by digit.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;  // video2 before video10
    });
    CopyOut(cardi2c::ListVideoNodes(nodes, cardi2c::DeviceCalls::System()), list, size);
    return static_cast<int>(nodes.size());
}

// The node of this process's bus where it is a video device; empty
// otherwise.
std::string VideoNode() {
    const std::string& bus = Library::Instance().BusName();
    return common::KindOf(bus) == common::BusKind::kVideo ? common::NodeOf(bus) : std::string();
}

}  // namespace

extern "C" {

int I2CACCESS(BusRequest* request) noexcept {
    if (request == nullptr) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    request->Status = Guarded<std::uint16_t>(CARDI2C_STATUS_LIBRARY_FAULT,
                                             [&] { return Library::Instance().Access(*request); });
    return request->Status;
}

SharedBlock* TORVA_GETSHAREDPTR(void) noexcept {
    return Guarded<SharedBlock*>(nullptr, [] { return Library::Instance().Block(); });
}

// The lock outlives this call: each 0 returned needs one cardi2c_unlock_block from the same
// thread. Transactions made in between can share one open device, as the library releases its
// backend only when the last hold ends.
int cardi2c_lock_block(void) noexcept {
    return Guarded(-1, [] { return Library::Instance().LockBlock() ? 0 : -1; });
}

void cardi2c_unlock_block(void) noexcept {
    Guarded(0, [] {
        Library::Instance().UnlockBlock();
        return 0;
    });
}

int CARDI2C_RULECAPACITY(void) noexcept {
    return CARDI2C_RULE_CAPACITY;
}

// With status 5 and count 2, the next two accesses return 5 without being carried to the device,
// and the third goes through. Status 0 takes back what is pending.
int cardi2c_inject_failure(uint16_t status, uint32_t count) noexcept {
    return Guarded(-1, [&] { return Library::Instance().InjectFailure(status, count) ? 0 : -1; });
}

// A return of 0 may leave *status unwritten, so read it only when the count is above 0.
uint32_t cardi2c_pending_failures(uint16_t* status) noexcept {
    if (status == nullptr) {
        return 0;
    }
    return Guarded<std::uint32_t>(0, [&] { return Library::Instance().PendingFailures(*status); });
}

int cardi2c_select_bus(const char* bus) noexcept {
    // An empty name is what the library takes for no choice made, so it is refused here.
    if (bus == nullptr || *bus == '\0') {
        return -1;
    }
    // SelectBus is static: calling Instance first would fix the bus and make the choice fail.
    return Guarded(-1, [&] { return Library::SelectBus(bus) ? 0 : -1; });
}

int cardi2c_reset(void) noexcept {
    return Guarded(-1, [] { return Library::Instance().Reset() ? 0 : -1; });
}

int cardi2c_poke(uint8_t reg, uint8_t value) noexcept {
    return Guarded(-1, [&] { return Library::Instance().Poke(reg, value) ? 0 : -1; });
}

// Gives the number of rules put into the table, even if the device did not take some of them.
int cardi2c_apply_rules(void) noexcept {
    return Guarded(-1, [] { return Library::Instance().ApplyPersistentRules(); });
}

int cardi2c_apply_rules_counted(int* failed) noexcept {
    if (failed != nullptr) {
        *failed = 0;
    }
    return Guarded(-1, [&] { return Library::Instance().ApplyPersistentRules(failed); });
}

// Returns the whole length even when the text was cut: a line of 100 characters with a size of 80
// leaves 79 and returns 100. Ask on the thread whose transaction failed, as the library keeps the
// last failure per thread.
int cardi2c_failure_text(uint16_t status, char* text, size_t size) noexcept {
    if (text == nullptr || size == 0) {
        return -1;
    }
    return Guarded(-1, [&] {
        const std::string line = Library::Instance().FailureText(status);
        CopyOut(line, text, size);
        return static_cast<int>(line.size());
    });
}

int cardi2c_failure_text_in(const char* language, uint16_t status, char* text,
                            size_t size) noexcept {
    if (language == nullptr || text == nullptr || size == 0) {
        return -1;
    }
    return Guarded(-1, [&] {
        const bool czech = std::strcmp(language, "cs") == 0;
        const std::string line = Library::Instance().FailureText(
            status, czech ? common::FailureLanguage::kCzech : common::FailureLanguage::kEnglish);
        CopyOut(line, text, size);
        return static_cast<int>(line.size());
    });
}

int cardi2c_stable_bus(const char* bus, char* stable, size_t size, char* note,
                       size_t note_size) noexcept {
    if (bus == nullptr || stable == nullptr || size == 0 || note == nullptr || note_size == 0) {
        return -1;
    }
    return Guarded(-1, [&] {
        const cardi2c::StableBus found = cardi2c::Stable(cardi2c::SystemPaths{}, bus);
        // A cut name could mean another adapter: "/dev/i2c-10" has 11 characters and needs a size
        // of 12, or it would end as "/dev/i2c-1". The note, in contrast, may be cut.
        if (found.Bus.size() >= size) {
            return -1;
        }
        CopyOut(found.Bus, stable, size);
        CopyOut(found.Note, note, note_size);
        return 0;
    });
}

// On status 0 the text is the node, or the bus name itself for the simulated card; otherwise it is
// the words of the failure. The process's Library is not made here, so the bus can still be chosen
// afterwards.
int cardi2c_check_bus(const char* bus, char* node, size_t size) noexcept {
    if (bus == nullptr || node == nullptr || size == 0) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    return Guarded<int>(CARDI2C_STATUS_LIBRARY_FAULT, [&] {
        std::string result;
        const std::uint16_t status =
            cardi2c::CheckBus(bus, result, cardi2c::DeviceCalls::System(), cardi2c::SystemPaths{});
        CopyOut(result, node, size);
        return static_cast<int>(status);
    });
}

int cardi2c_scan(const char* device, char* table, size_t size) noexcept {
    if (device == nullptr || table == nullptr || size == 0) {
        return EINVAL;
    }
    return Guarded(EIO, [&] { return ScanBus(device, false, table, size); });
}

int cardi2c_scan_quick(const char* device, char* table, size_t size) noexcept {
    if (device == nullptr || table == nullptr || size == 0) {
        return EINVAL;
    }
    return Guarded(EIO, [&] { return ScanBus(device, true, table, size); });
}

int cardi2c_list_video(char* list, size_t size) noexcept {
    if (list == nullptr || size == 0) {
        return 0;
    }
    return Guarded(0, [&] { return ListVideo(list, size); });
}

int cardi2c_video_inputs(const char* device, char* text, size_t size) noexcept {
    if (device == nullptr || text == nullptr || size == 0) {
        return -1;
    }
    return Guarded(-1, [&] {
        const std::string inputs = cardi2c::DescribeInputs(device, cardi2c::DeviceCalls::System());
        CopyOut(inputs, text, size);
        return inputs.empty() ? -1 : 0;
    });
}

int cardi2c_video_standard(char* name, size_t size) noexcept {
    if (name == nullptr || size == 0) {
        return EINVAL;
    }
    return Guarded(-1, [&] {
        std::string standard;
        std::uint16_t status = 0;
        // A backend that names no standard gives -1 and an empty name; otherwise the status is
        // returned, which may itself be an error.
        if (!Library::Instance().NameStandard(standard, status)) {
            name[0] = '\0';
            return -1;
        }
        CopyOut(standard, name, size);
        return static_cast<int>(status);
    });
}

int cardi2c_video_signal(struct cardi2c_signal* signal) noexcept {
    if (signal == nullptr) {
        return EINVAL;
    }
    *signal = {};
    return Guarded(-1, [&] {
        const std::string path = VideoNode();
        if (path.empty()) {
            return -1;
        }
        const cardi2c::DetectedSignal detected =
            cardi2c::DetectSignalAt(path, cardi2c::DeviceCalls::System());
        if (detected.What == cardi2c::DetectedSignal::Kind::kUntold) {
            const bool untold = detected.Status == ENOTTY || detected.Status == ENODATA ||
                                detected.Status == EINVAL;
            return untold ? CARDI2C_SIGNAL_UNTOLD : static_cast<int>(detected.Status);
        }
        std::string why;
        signal->standards = detected.Standards;
        signal->no_lock = detected.What == cardi2c::DetectedSignal::Kind::kNoLock ? 1 : 0;
        signal->code = cardi2c::SignalCode(detected.Standards, why);
        if (signal->no_lock != 0) {
            why = "the decoder does not lock to the signal on the input";
        }
        CopyOut(cardi2c::SignalWords(detected), signal->name, sizeof signal->name);
        CopyOut(why, signal->refusal, sizeof signal->refusal);
        return 0;
    });
}

int cardi2c_video_input(uint32_t index, struct cardi2c_input* input) noexcept {
    if (input == nullptr) {
        return EINVAL;
    }
    *input = {};
    return Guarded(-1, [&] {
        const std::string path = VideoNode();
        if (path.empty()) {
            return -1;
        }
        std::uint16_t status = 0;
        const std::vector<cardi2c::VideoInput> inputs =
            cardi2c::InputsAt(path, cardi2c::DeviceCalls::System(), status);
        if (status != 0) {
            return static_cast<int>(status);
        }
        if (index >= inputs.size()) {
            return EINVAL;
        }
        const cardi2c::VideoInput& found = inputs[index];
        input->index = found.Index;
        input->has_standards = found.HasStandards ? 1 : 0;
        input->current = found.Current ? 1 : 0;
        CopyOut(found.Name, input->name, sizeof input->name);
        CopyOut(found.HasStandards ? cardi2c::OfferedName(found.Standards) : std::string(),
                input->standards, sizeof input->standards);
        return 0;
    });
}

int cardi2c_select_input(uint32_t index) noexcept {
    return Guarded(-1, [&] {
        const std::string path = VideoNode();
        if (path.empty()) {
            return -1;
        }
        return static_cast<int>(cardi2c::SelectInput(path, index, cardi2c::DeviceCalls::System()));
    });
}

void cardi2c_standard_note(char* text, size_t size) noexcept {
    if (text == nullptr || size == 0) {
        return;
    }
    // Emptied first, so that the caller finds a valid string even when the note cannot be made.
    text[0] = '\0';
    Guarded(0, [&] {
        CopyOut(Library::Instance().StandardNote(), text, size);
        return 0;
    });
}

const char* cardi2c_shared_name(void) noexcept {
    return Guarded<const char*>("", [] { return Library::Instance().SharedName().c_str(); });
}

const char* cardi2c_bus_name(void) noexcept {
    return Guarded<const char*>("", [] { return Library::Instance().BusName().c_str(); });
}

const char* cardi2c_bus_source(void) noexcept {
    return Guarded<const char*>("", [] { return Library::Instance().BusSource().c_str(); });
}

}  // extern "C"
