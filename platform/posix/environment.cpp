#include "platform/environment.h"

#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path HomeDirectory() {
    if (const char* home = Variable("HOME")) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

std::filesystem::path WindowsDirectory() {
    if (const char* windir = Variable("WINDIR")) {
        return windir;
    }
    if (const char* config = Variable("XDG_CONFIG_HOME")) {
        return std::filesystem::path(config) / "normflip";
    }
    return HomeDirectory() / ".config" / "normflip";
}

std::optional<int> LocaleCountryCode() {
    // Ask the user's telephone locale without disturbing the program's own.
    locale_t locale = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    std::optional<int> code;
    const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
    if (prefix != nullptr && *prefix != '\0') {
        char* end = nullptr;
        const long value = std::strtol(prefix, &end, 10);
        if (*end == '\0' && value > 0 && value < 10000) {
            code = static_cast<int>(value);
        }
    }
    freelocale(locale);
    return code;
}

}  // namespace platform
