#include "common/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "common/locked_file.h"

namespace common {

namespace {

// A line longer than this is read only up to here; the rest is passed over.
constexpr std::size_t kLineMax = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

std::string_view TrimFront(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimFront(text);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view CutName(std::string_view name) {
    return Trim(Trim(name).substr(0, kProfileNameMax));
}

// What one line of a profile file is. Reading and writing both classify
// lines here, so that a write always finds what a read finds.
struct LineSyntax {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;    // the section's or key's name, cut and trimmed
    std::size_t valueAt = 0;  // for a key: where its value starts in the line
};

LineSyntax Classify(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';') {
        return {};
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        return {LineSyntax::kSection,
                CutName(text.substr(1, close == std::string_view::npos ? text.npos : close - 1)),
                0};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    // A new value takes the place of the old one, behind the blanks after '='.
    std::size_t valueAt = equals + 1;
    while (valueAt < line.size() && IsBlank(line[valueAt])) {
        ++valueAt;
    }
    return {LineSyntax::kKey, CutName(line.substr(0, equals)), valueAt};
}

// Reads a file line by line, each cut to kLineMax, whatever its size.
class LineReader {
  public:
    explicit LineReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {}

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
            if (line.size() < kLineMax) {
                line += static_cast<char>(c);
            }
        }
        return any && Strip(line);
    }

  private:
    bool Strip(std::string& line) {
        if (first_ && line.starts_with(kByteOrderMark)) {
            line.erase(0, kByteOrderMark.size());
        }
        first_ = false;
        return true;
    }

    std::ifstream in_;
    bool first_ = true;
};

// A file's bytes as lines, for editing: each line's span without its line
// ending, and where the next line starts.
struct Line {
    std::size_t start, end, next;
};

// The part of a line that reading looks at (see kLineMax).
std::string_view LineText(std::string_view contents, const Line& line) {
    return contents.substr(line.start, std::min(line.end - line.start, kLineMax));
}

std::vector<Line> SplitLines(std::string_view contents) {
    std::vector<Line> lines;
    std::size_t at = contents.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (at < contents.size()) {
        const std::size_t newline = contents.find('\n', at);
        const std::size_t next = newline == std::string_view::npos ? contents.size() : newline + 1;
        std::size_t end = newline == std::string_view::npos ? contents.size() : newline;
        if (end > at && contents[end - 1] == '\r') {
            --end;
        }
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

// The line ending the file already uses; CRLF for a new file.
std::string_view LineEnding(std::string_view contents) {
    const std::size_t newline = contents.find('\n');
    if (newline == std::string_view::npos) {
        return "\r\n";
    }
    return newline > 0 && contents[newline - 1] == '\r' ? "\r\n" : "\n";
}

// The first section of that name: the index of its header line and the
// index one past its last line; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(std::string_view contents,
                                                               const std::vector<Line>& lines,
                                                               std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineSyntax header = Classify(LineText(contents, lines[i]));
        if (header.kind != LineSyntax::kSection || !SameName(header.name, section)) {
            continue;
        }
        std::size_t last = i + 1;
        while (last < lines.size() &&
               Classify(LineText(contents, lines[last])).kind != LineSyntax::kSection) {
            ++last;
        }
        return std::pair{i, last};
    }
    return std::nullopt;
}

// Makes sure the file's last line is ended before more is added behind it.
void EndLastLine(std::string& contents, std::string_view ending) {
    if (!contents.empty() && contents.back() != '\n' &&
        !(contents.size() == kByteOrderMark.size() && contents == kByteOrderMark)) {
        contents += ending;
    }
}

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
        if (SameName(name, bareName) && (found.empty() || name < found.filename().string())) {
            found = it->path();
        }
    }
    return found.empty() ? exact : found;
}

std::unique_ptr<ProfileAccessor> Profiles::Open(std::string_view bareName) const {
    return std::make_unique<ProfileFile>(*this, bareName);
}

bool Profiles::Exists(std::string_view bareName) const {
    std::error_code error;
    return std::filesystem::is_regular_file(Locate(bareName), error);
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
    text = TrimFront(text);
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
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    const auto bits = static_cast<std::uint32_t>(negative ? ~value + 1 : value);
    return static_cast<std::int32_t>(bits);
}

bool WritableSection(std::string_view section) {
    return section.find_first_of(std::string_view("\r\n\0]", 4)) == std::string_view::npos;
}

bool WritableKey(std::string_view key) {
    const std::string_view name = TrimFront(key);
    return key.find_first_of(std::string_view("\r\n\0=", 4)) == std::string_view::npos &&
           !name.starts_with('[') && !name.starts_with(';');
}

bool WritableValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string ProfileWithValue(std::string contents, std::string_view section, std::string_view key,
                             std::string_view value) {
    section = CutName(section);
    key = CutName(key);
    const std::string_view ending = LineEnding(contents);
    const std::vector<Line> lines = SplitLines(contents);
    const auto found = FindSection(contents, lines, section);
    if (!found) {
        EndLastLine(contents, ending);
        contents.append("[").append(section).append("]").append(ending);
        contents.append(key).append("=").append(value).append(ending);
        return contents;
    }
    const auto [header, last] = *found;
    for (std::size_t i = header + 1; i < last; ++i) {
        const LineSyntax syntax = Classify(LineText(contents, lines[i]));
        if (syntax.kind == LineSyntax::kKey && SameName(syntax.name, key)) {
            const std::size_t valueAt = lines[i].start + syntax.valueAt;
            contents.replace(valueAt, lines[i].end - valueAt, value);
            return contents;
        }
    }
    // A new key goes behind the section's last line that holds anything, so
    // that blank lines before the next section stay where they are.
    std::size_t behind = header;
    for (std::size_t i = header + 1; i < last; ++i) {
        if (!Trim(LineText(contents, lines[i])).empty()) {
            behind = i;
        }
    }
    std::string added = std::string(key).append("=").append(value).append(ending);
    if (lines[behind].next == contents.size() && contents.back() != '\n') {  // no ending yet
        added.insert(0, ending);
    }
    contents.insert(lines[behind].next, added);
    return contents;
}

std::string ProfileWithoutSection(std::string contents, std::string_view section) {
    section = CutName(section);
    const std::vector<Line> lines = SplitLines(contents);
    const auto found = FindSection(contents, lines, section);
    if (!found) {
        return contents;
    }
    const auto [header, last] = *found;
    const std::size_t from = lines[header].start;
    const std::size_t to = last < lines.size() ? lines[last].start : contents.size();
    contents.erase(from, to - from);
    return contents;
}

ProfileFile::ProfileFile(const Profiles& profiles, std::string_view bareName)
    : bareName_(bareName), path_(profiles.Locate(bareName)) {}

template <typename Visit>
void ProfileFile::ForEachKey(std::string_view section, Visit&& visit) const {
    section = CutName(section);
    LineReader reader(path_);
    std::string line;
    bool inSection = false;
    while (reader.Next(line)) {
        const LineSyntax syntax = Classify(line);
        if (syntax.kind == LineSyntax::kSection) {
            if (inSection) {
                return;  // only the first section of a name counts
            }
            inSection = SameName(syntax.name, section);
        } else if (inSection && syntax.kind == LineSyntax::kKey &&
                   !visit(syntax.name, Trim(std::string_view(line).substr(syntax.valueAt)))) {
            return;
        }
    }
}

std::optional<std::string> ProfileFile::FindValue(std::string_view section,
                                                  std::string_view key) const {
    key = CutName(key);
    std::optional<std::string> found;
    ForEachKey(section, [&](std::string_view name, std::string_view value) {
        if (SameName(name, key)) {
            found = std::string(value);
            return false;
        }
        return true;
    });
    return found;
}

std::vector<std::string> ProfileFile::ReadKeys(std::string_view section) const {
    std::vector<std::string> keys;
    ForEachKey(section, [&](std::string_view name, std::string_view) {
        keys.emplace_back(name);
        return true;
    });
    return keys;
}

std::optional<std::string> ProfileFile::SectionSpelling(std::string_view section) const {
    section = CutName(section);
    LineReader reader(path_);
    std::string line;
    while (reader.Next(line)) {
        const LineSyntax syntax = Classify(line);
        if (syntax.kind == LineSyntax::kSection && SameName(syntax.name, section)) {
            return std::string(syntax.name);
        }
    }
    return std::nullopt;
}

bool ProfileFile::Readable(std::error_code& error) const {
    error.clear();
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    if (error || !std::filesystem::exists(status)) {
        const bool missing = error == std::errc::no_such_file_or_directory || !error;
        if (missing) {
            error.clear();
        }
        return missing;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        if (!std::filesystem::is_directory(status)) {
            error = std::make_error_code(std::errc::invalid_argument);
        }
        return false;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        error = std::error_code(errno != 0 ? errno : EACCES, std::generic_category());
        return false;
    }
    return true;
}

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
    return ParseProfileInteger(*value).value_or(fallback);
}

void ProfileFile::WriteString(const base::String& section, const base::String& key,
                              const base::String& value) {
    if (!WritableSection(section.Bytes()) || !WritableKey(key.Bytes()) ||
        !WritableValue(value.Bytes())) {
        throw ProfileWriteError(bareName_);
    }
    const LockedFile file(path_);
    const std::optional<std::string> contents = file.Locked() ? file.Read() : std::nullopt;
    if (!contents ||
        !file.Replace(ProfileWithValue(*contents, section.Bytes(), key.Bytes(), value.Bytes()))) {
        throw ProfileWriteError(bareName_);
    }
}

void ProfileFile::EraseSection(const base::String& section) {
    if (!WritableSection(section.Bytes())) {
        throw ProfileWriteError(bareName_);
    }
    const LockedFile file(path_);
    const std::optional<std::string> contents = file.Locked() ? file.Read() : std::nullopt;
    if (!contents || !file.Replace(ProfileWithoutSection(*contents, section.Bytes()))) {
        throw ProfileWriteError(bareName_);
    }
}

}  // namespace common
