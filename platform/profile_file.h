// Private-profile files (WIN.INI, busrules.ini): sections of key=value lines
// in the Windows directory, named by a bare file name. One accessor serves
// one operation and is released when it goes out of scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/short_string.h"

namespace platform {

// Section and key names are cut to this many characters.
inline constexpr std::size_t kProfileNameMax = 127;

// The Windows directory that bare file names refer to.
class Profiles {
  public:
    explicit Profiles(std::filesystem::path windowsDirectory)
        : directory_(std::move(windowsDirectory)) {}

    const std::filesystem::path& Directory() const { return directory_; }

    // The file that a bare name means: an existing file whose name matches it
    // whatever the case (the exact spelling first), otherwise the name as given.
    std::filesystem::path Locate(std::string_view bareName) const;
    bool Exists(std::string_view bareName) const;

  private:
    std::filesystem::path directory_;
};

// The integer reader of the profile functions: blanks ahead, an optional
// sign, then decimal digits, or hexadecimal digits behind "$" or "0x" (x in
// either case). Anything else, or a value outside 32 bits, is nullopt.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

class ProfileFile {
  public:
    ProfileFile(const Profiles& profiles, std::string_view bareName);
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // The key's value, blanks around it trimmed, or the default when the
    // section or key is missing or the file cannot be read. Never fails.
    base::String ReadString(const base::String& section, const base::String& key,
                            const base::String& fallback) const;
    std::int32_t ReadInteger(const base::String& section, const base::String& key,
                             std::int32_t fallback) const;

  private:
    std::optional<std::string> FindValue(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
};

}  // namespace platform
