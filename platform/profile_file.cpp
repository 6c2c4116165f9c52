/*
 * Looks up one value at a time in an INI-style file by scanning it from the top, with no cache and
 * no writing. The bare file name is resolved to a path once, when the accessor is built, ignoring
 * case if the exact spelling is absent. Each read then opens that path anew, so a change to the
 * file's contents shows at the next read. Both typed reads share one search, which yields nothing
 * for a missing file, section or key, and they turn that into the caller's fallback.
 */
#include "profile_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

// A line longer than this is read only up to here; the rest is passed over.
constexpr std::size_t kLineMax = 4096;

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The carriage return goes only at the end, where a CRLF file leaves one because lines are split
// at the line feed alone.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Applied to the names asked for and to those in the file alike, so two names that agree in their
// first 127 characters count as the same.
std::string_view CutName(std::string_view name) {
    return Trim(name).substr(0, kProfileNameMax);
}

// Reads a file line by line, each cut to kLineMax, whatever its size.
class LineReader {
  public:
    explicit LineReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {}

    // Returns false only when nothing is left: a last line without a line feed still counts, and a
    // file that could not be opened has no lines.
    bool Next(std::string& line) {
        line.clear();
        if (!in_) {
            return false;
        }
        bool any = false;
        for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
            any = true;
            if (c == '\n') {
                return Strip(line);
            }
            // Excess characters are still consumed, so the next call starts at a real line start
            // and not in the middle of this line.
            if (line.size() < kLineMax) {
                line += static_cast<char>(c);
            }
        }
        return any && Strip(line);
    }

  private:
    // Returns true in every case so that Next can end with it. A byte order mark left in place
    // would hide a "[" at the start of the first line.
    bool Strip(std::string& line) {
        if (first_ && line.starts_with(kByteOrderMark)) {
            line.erase(0, kByteOrderMark.size());
        }
        first_ = false;
        return true;
    }

    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::ifstream in_;
    bool first_ = true;
};

}  // namespace

std::filesystem::path Profiles::Locate(std::string_view bareName) const {
    std::filesystem::path exact = directory_ / std::string(bareName);
    std::error_code error;
    if (std::filesystem::exists(exact, error)) {
        return exact;
    }
    std::filesystem::path found;
    for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Among several spellings the lowest in byte order wins, so the result does not depend on
        // the order of the directory: for "win.ini", "WIN.INI" is taken before "Win.ini".
        if (SameName(name, bareName) && (found.empty() || name < found.filename().string())) {
            found = it->path();
        }
    }
    return found.empty() ? exact : found;
}

bool Profiles::Exists(std::string_view bareName) const {
    std::error_code error;
    return std::filesystem::is_regular_file(Locate(bareName), error);
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A sign or prefix without digits is no number, and neither is an empty value.
    if (text.empty()) {
        return std::nullopt;
    }
    // Decimal must fit a signed 32-bit number; hexadecimal may use all 32
    // bits, 80000000 and above reading as negative.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && Fold(c) >= 'A' && Fold(c) <= 'F') {
            digit = Fold(c) - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        // Cannot overflow 64 bits: the value was at most 0xFFFFFFFF before this step, and the
        // limit is checked after every digit.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    // Negates in two's complement and keeps the low 32 bits: "-$1" gives FFFFFFFF, which is -1,
    // and "-2147483648" works without overflowing a signed type.
    const auto bits = static_cast<std::uint32_t>(negative ? ~value + 1 : value);
    return static_cast<std::int32_t>(bits);
}

ProfileFile::ProfileFile(const Profiles& profiles, std::string_view bareName)
    : path_(profiles.Locate(bareName)) {}

std::optional<std::string> ProfileFile::FindValue(std::string_view section,
                                                  std::string_view key) const {
    section = CutName(section);
    key = CutName(key);
    LineReader reader(path_);
    std::string line;
    bool inSection = false;
    bool seenSection = false;
    while (reader.Next(line)) {
        std::string_view text = Trim(line);
        if (!text.empty() && text.front() == '[') {
            // Any further header ends the search, whatever its name, since the wanted section is
            // over.
            if (seenSection) {
                return std::nullopt;  // only the first section of a name counts
            }
            // Without a closing bracket the rest of the line is the name; text behind the bracket
            // is ignored.
            const std::size_t close = text.find(']');
            const std::string_view name =
                CutName(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
            inSection = SameName(name, section);
            seenSection = inSection;
            continue;
        }
        if (!inSection || text.empty() || text.front() == ';') {
            continue;
        }
        // Splits at the first equals sign, so "a=b=c" gives "b=c" for key "a". The first matching
        // line wins, and lines without the sign are passed over.
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && SameName(CutName(text.substr(0, equals)), key)) {
            return std::string(Trim(text.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

// A key with nothing behind its equals sign counts as found and gives an empty string, not the
// fallback.
base::String ProfileFile::ReadString(const base::String& section, const base::String& key,
                                     const base::String& fallback) const {
    const std::optional<std::string> value = FindValue(section.Bytes(), key.Bytes());
    return value ? base::String::FromBytes(*value) : fallback;
}

std::int32_t ProfileFile::ReadInteger(const base::String& section, const base::String& key,
                                      std::int32_t fallback) const {
    const std::optional<std::string> value = FindValue(section.Bytes(), key.Bytes());
    if (!value) {
        return fallback;
    }
    // Here an empty, malformed or out-of-range value gives the fallback too, just as a missing key
    // does.
    return ParseProfileInteger(*value).value_or(fallback);
}

}  // namespace platform
