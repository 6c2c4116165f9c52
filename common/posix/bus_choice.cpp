#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "common/bus_choice.h"

namespace common {

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path UserBusFile() {
    if (const char* config = Variable("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "cardi2c" / "cardi2c.conf";
    }
    std::filesystem::path home = ".";
    if (const char* variable = Variable("HOME")) {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
        home = entry->pw_dir;
    }
    return home / ".config" / "cardi2c" / "cardi2c.conf";
}

BusChoice ChooseBus() {
    const char* variable = Variable(std::string(kBusVariable).c_str());
    return ChooseBus(variable != nullptr ? std::optional<std::string>(variable) : std::nullopt,
                     UserBusFile(), kSystemBusFile);
}

}  // namespace common
