// The library's exported entries, over the process's one Library.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cardi2c.h"
#include "cardi2c_admin.h"
#include "i2cdev_backend.h"
#include "library.h"
#include "scan.h"
#include "v4l2_backend.h"

using cardi2c::Library;

extern "C" {

int I2CACCESS(BusRequest* request) {
    if (request == nullptr) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    request->Status = Library::Instance().Access(*request);
    return request->Status;
}

SharedBlock* TORVA_GETSHAREDPTR(void) {
    return Library::Instance().Block();
}

int CARDI2C_RULECAPACITY(void) {
    return CARDI2C_RULE_CAPACITY;
}

int cardi2c_inject_failure(uint16_t status, uint32_t count) {
    return Library::Instance().InjectFailure(status, count) ? 0 : -1;
}

int cardi2c_reset(void) {
    return Library::Instance().Reset() ? 0 : -1;
}

int cardi2c_poke(uint8_t reg, uint8_t value) {
    return Library::Instance().Poke(reg, value) ? 0 : -1;
}

int cardi2c_apply_rules(void) {
    return Library::Instance().ApplyPersistentRules();
}

int cardi2c_scan(const char* device, char* table, size_t size) {
    if (device == nullptr || table == nullptr || size == 0) {
        return EINVAL;
    }
    cardi2c::I2cDevBackend bus(device, cardi2c::DeviceCalls::System());
    int unusable = 0;  // the error that rules the whole bus out
    const std::string grid = cardi2c::ScanTable([&](std::uint8_t address) {
        if (unusable != 0) {
            return cardi2c::Probe::kAbsent;
        }
        const std::uint16_t status = bus.ProbeRead(address);
        if (status == ENOENT || status == EACCES || status == EPERM || status == ENOTTY) {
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
    std::strncpy(table, grid.c_str(), size - 1);
    table[size - 1] = '\0';
    return 0;
}

int cardi2c_list_video(char* list, size_t size) {
    if (list == nullptr || size == 0) {
        return 0;
    }
    std::vector<std::string> nodes;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("video") && name.size() > 5 &&
            name.find_first_not_of("0123456789", 5) == std::string::npos) {
            nodes.push_back(it->path().string());
        }
    }
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;  // video2 before video10
    });
    const std::string text = cardi2c::ListVideoNodes(nodes, cardi2c::DeviceCalls::System());
    std::strncpy(list, text.c_str(), size - 1);
    list[size - 1] = '\0';
    return static_cast<int>(nodes.size());
}

const char* cardi2c_shared_name(void) {
    return Library::Instance().SharedName().c_str();
}

const char* cardi2c_bus_name(void) {
    return Library::Instance().BusName().c_str();
}

}  // extern "C"
