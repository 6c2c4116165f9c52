// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/locked_file.h"
#include "common/warning.h"

namespace common {

namespace {

using namespace std::string_view_literals;

// A line longer than this is read only up to here; the rest is passed over.
constexpr std::size_t kLineMax = kLineBytes;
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

// A file's bytes as lines, for editing: each line's span without its line
// ending, and where the next line starts.
struct Line {
    std::size_t start, end, next;
};

// The part of a line that reading looks at (see kLineMax).
std::string_view LineText(std::string_view contents, const Line& line) {
    return contents.substr(line.start, std::min(line.end - line.start, kLineMax));
}

// Where the lines of the text start: behind a UTF-8 byte-order mark.
std::size_t FirstLineStart(std::string_view contents) {
    return contents.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

Line LineAt(std::string_view contents, std::size_t at) {
    const std::size_t newline = contents.find('\n', at);
    const std::size_t next = newline == std::string_view::npos ? contents.size() : newline + 1;
    std::size_t end = newline == std::string_view::npos ? contents.size() : newline;
    if (end > at && contents[end - 1] == '\r') {
        --end;
    }
    return {at, end, next};
}

// The lines that start in [from, to).
std::vector<Line> SplitLines(std::string_view contents, std::size_t from, std::size_t to) {
    std::vector<Line> lines;
    for (std::size_t at = from; at < to;) {
        lines.push_back(LineAt(contents, at));
        at = lines.back().next;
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

// The start of the first header line at or after `from`: a line whose
// first non-blank, within what reading looks at, is '[' (Classify takes
// every such line for a header). Found by looking at the '[' characters
// alone, so that the lines between headers cost no more than a search.
std::size_t NextHeader(std::string_view contents, std::size_t from) {
    const std::size_t first = FirstLineStart(contents);
    for (std::size_t bracket = contents.find('[', from); bracket != std::string_view::npos;
         bracket = contents.find('[', bracket + 1)) {
        std::size_t start = bracket;
        while (start > first && IsBlank(contents[start - 1])) {
            --start;
        }
        if ((start == first || contents[start - 1] == '\n') && start >= from &&
            bracket - start < kLineMax) {
            return start;
        }
    }
    return std::string_view::npos;
}

// Whether the header line at `start` names `section`. Most headers differ
// from the name in their first character, and are passed over on that.
bool HeaderNames(std::string_view contents, std::size_t start, std::string_view section) {
    if (!section.empty()) {
        std::size_t at = contents.find('[', start) + 1;
        while (at < contents.size() && IsBlank(contents[at])) {
            ++at;
        }
        if (at < contents.size() && Fold(contents[at]) != Fold(section.front())) {
            return false;
        }
    }
    const LineSyntax header = Classify(LineText(contents, LineAt(contents, start)));
    return header.kind == LineSyntax::kSection && SameName(header.name, section);
}

// The lines of the first section of a name: its header first, up to the
// next header or the end of the text.
struct SectionLines {
    std::vector<Line> lines;
    std::size_t end;  // where the next header starts, or the text's size
};

std::optional<SectionLines> FindSection(std::string_view contents, std::string_view section) {
    std::size_t header = NextHeader(contents, FirstLineStart(contents));
    while (header != std::string_view::npos && !HeaderNames(contents, header, section)) {
        header = NextHeader(contents, header + 1);
    }
    if (header == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t end = NextHeader(contents, header + 1);
    if (end == std::string_view::npos) {
        end = contents.size();
    }
    return SectionLines{SplitLines(contents, header, end), end};
}

// The ending of one line: what it has, or the file's own when it has none
// (the last line).
std::string_view EndingOf(std::string_view contents, const Line& line) {
    if (line.next > line.start && contents[line.next - 1] == '\n') {
        return line.next - line.end == 2 ? "\r\n" : "\n";
    }
    return LineEnding(contents);
}

// The ending a line added at the end of the text takes: that of the last
// line, or the file's own.
std::string_view EndingAtEnd(std::string_view contents) {
    const std::size_t first = FirstLineStart(contents);
    if (contents.size() <= first) {
        return LineEnding(contents);
    }
    // The last line starts behind the last line ending but one.
    const std::size_t before =
        contents.size() >= 2 ? contents.rfind('\n', contents.size() - 2) : std::string_view::npos;
    const std::size_t start =
        before == std::string_view::npos || before < first ? first : before + 1;
    return EndingOf(contents, LineAt(contents, start));
}

bool IsComment(std::string_view text) {
    return Trim(text).starts_with(';');
}

// Where a section's own lines end (an index into its lines). The comment
// lines directly above the next section's header, with the blank lines just
// above them, belong to the next section; other comments after the last key
// are this one's.
std::size_t OwnEnd(std::string_view contents, const SectionLines& section) {
    const std::vector<Line>& lines = section.lines;
    const std::size_t last = lines.size();
    if (section.end == contents.size()) {
        return last;  // the file's last section: everything up to the end is its own
    }
    std::size_t end = last;
    while (end - 1 > 0 && IsComment(LineText(contents, lines[end - 1]))) {
        --end;
    }
    if (end == last) {
        return last;
    }
    while (end - 1 > 0 && Trim(LineText(contents, lines[end - 1])).empty()) {
        --end;
    }
    return end;
}

// A DOS end-of-file mark (^Z) stays last: edits are made before it. Where
// the text ends, before any such marks.
std::size_t TextEnd(std::string_view contents) {
    std::size_t end = contents.size();
    while (end > 0 && contents[end - 1] == '\x1A') {
        --end;
    }
    return end;
}

// The encoding of text in UTF-16 (with its byte-order mark); nullptr for
// any other bytes.
const char* Utf16Name(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE")   ? "UTF-16 (little-endian)"
           : bytes.starts_with("\xFE\xFF") ? "UTF-16 (big-endian)"
                                           : nullptr;
}

// Text in UTF-16, as the code page: for reading only. Nullopt when the
// bytes are not UTF-16.
std::optional<std::string> FromUtf16(std::string_view bytes) {
    if (Utf16Name(bytes) == nullptr) {
        return std::nullopt;
    }
    const bool little = bytes.starts_with("\xFF\xFE");
    std::string utf8;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const char32_t unit = little ? (second << 8 | first) : (first << 8 | second);
        // Surrogates stand for characters no code page has.
        base::AppendUtf8(utf8, unit >= 0xD800 && unit < 0xE000 ? U'?' : unit);
    }
    return base::Utf8ToCp1250(utf8);
}

// A value as the profile functions hand it out: blanks around it trimmed,
// then one pair of matching quotes around it removed.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Up to this many keys, a key is found by a look through them all.
constexpr std::size_t kKeysLookedThrough = 8;

// Whether the line from `at` may be a section's header: its first byte
// that is no blank is '[' (every header's is).
bool MayBeHeader(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    return at < text.size() && text[at] == '[';
}

// How many lines may be headers of sections (at least as many as are).
std::size_t Headers(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = LineAt(text, at).next) {
        count += MayBeHeader(text, at) ? 1 : 0;
    }
    return count;
}

// How many lines with a '=' stand from `at` to the next that may be a
// header: the room a section's keys take (a key's line has one). Every
// line is looked at once for each of these counts, as the next header
// ends it.
std::size_t KeyLinesBeforeHeader(std::string_view text, std::size_t at) {
    std::size_t lines = 0;
    while (at < text.size() && !MayBeHeader(text, at)) {
        const Line line = LineAt(text, at);
        lines += text.substr(at, line.end - at).find('=') != std::string_view::npos ? 1 : 0;
        at = line.next;
    }
    return lines;
}

}  // namespace

bool SameProfileName(std::string_view a, std::string_view b) {
    return SameName(a, b);
}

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

void Profiles::WriteOnce(std::string_view bareName,
                         const std::function<void(ProfileAccessor&)>& edits) const {
    ProfileFile(*this, bareName).WriteOnce(edits);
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
    return section.find_first_of("\r\n\0]"sv) == std::string_view::npos;
}

bool WritableKey(std::string_view key) {
    const std::string_view name = TrimFront(key);
    return key.find_first_of("\r\n\0="sv) == std::string_view::npos && !name.starts_with('[') &&
           !name.starts_with(';');
}

bool WritableValue(std::string_view value) {
    return value.find_first_of("\r\n\0"sv) == std::string_view::npos;
}

std::string ProfileWithValue(std::string contents, std::string_view section, std::string_view key,
                             std::string_view value) {
    section = CutName(section);
    key = CutName(key);
    const std::string_view text(contents.data(), TextEnd(contents));
    const std::optional<SectionLines> found = FindSection(text, section);
    if (!found) {
        const std::string_view ending = EndingAtEnd(text);
        std::string added;
        if (!text.empty() && text.back() != '\n' && text != kByteOrderMark) {
            added = ending;  // the last line is ended first
        }
        added.append("[").append(section).append("]").append(ending);
        added.append(key).append("=").append(value).append(ending);
        contents.insert(text.size(), added);
        return contents;
    }
    const std::vector<Line>& lines = found->lines;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const LineSyntax syntax = Classify(LineText(text, lines[i]));
        if (syntax.kind == LineSyntax::kKey && SameName(syntax.name, key)) {
            const std::size_t valueAt = lines[i].start + syntax.valueAt;
            contents.replace(valueAt, lines[i].end - valueAt, value);
            return contents;
        }
    }
    // A new key goes behind the section's last line that holds anything of
    // its own, so that blank lines, and what heads the next section, stay
    // where they are. It takes the ending of the line it follows.
    std::size_t behind = 0;
    for (std::size_t i = 1; i < OwnEnd(text, *found); ++i) {
        if (!Trim(LineText(text, lines[i])).empty()) {
            behind = i;
        }
    }
    const std::string_view ending = EndingOf(text, lines[behind]);
    std::string added = std::string(key).append("=").append(value).append(ending);
    if (lines[behind].next == text.size() && text.back() != '\n') {  // no ending yet
        added.insert(0, ending);
    }
    contents.insert(lines[behind].next, added);
    return contents;
}

std::string ProfileWithoutSection(std::string contents, std::string_view section) {
    section = CutName(section);
    const std::string_view text(contents.data(), TextEnd(contents));
    const std::optional<SectionLines> found = FindSection(text, section);
    if (!found) {
        return contents;
    }
    const std::size_t end = OwnEnd(text, *found);
    const std::size_t from = found->lines.front().start;
    const std::size_t to = end < found->lines.size() ? found->lines[end].start : found->end;
    contents.erase(from, to - from);
    return contents;
}

ProfileFile::ProfileFile(const Profiles& profiles, std::string_view bareName)
    : bareName_(bareName), path_(profiles.Locate(bareName)) {}

ProfileText ProfileText::Parse(std::string_view bytes) {
    ProfileText text;
    const std::optional<std::string> decoded = FromUtf16(bytes);
    std::string_view contents = decoded ? std::string_view(*decoded) : bytes;
    // The text ends at a DOS end-of-file mark, as the writer sees it: on a
    // last line without an ending, it is no part of the value.
    contents = contents.substr(0, TextEnd(contents));
    // Room for every section at once: neither the sections nor their index
    // grow (and copy) on the way through a large file.
    const std::size_t headers = Headers(contents);
    text.sections_.reserve(headers);
    text.firstSections_.Reserve(headers);
    Section* current = nullptr;
    std::size_t number = 0;
    for (std::size_t at = FirstLineStart(contents); at < contents.size();) {
        const Line whole = LineAt(contents, at);
        const std::string_view line = LineText(contents, whole);
        at = whole.next;
        ++number;
        if (line.size() < whole.end - whole.start) {
            text.cutLines_.push_back(number);
        }
        const LineSyntax syntax = Classify(line);
        if (syntax.kind == LineSyntax::kSection) {
            // Only the first section of a name counts; later ones are passed
            // over. (A section's address holds until the next one is added.)
            if (text.firstSections_.Add(syntax.name, text.sections_.size(), text.SectionName())) {
                current = &text.sections_.emplace_back();
                current->Name = syntax.name;
                current->Keys.reserve(KeyLinesBeforeHeader(contents, at));
            } else {
                current = nullptr;
            }
        } else if (syntax.kind == LineSyntax::kKey && current != nullptr) {
            // The first key of a name is the one that is read.
            current->AddKey(syntax.name, Unquoted(Trim(line.substr(syntax.valueAt))));
        }
    }
    return text;
}

const ProfileText::Section* ProfileText::Find(std::string_view section) const {
    const std::optional<std::size_t> found = firstSections_.Find(CutName(section), SectionName());
    return found ? &sections_[*found] : nullptr;
}

const ProfileText::Section* ProfileText::FindAfter(std::string_view section,
                                                   const Section* previous) const {
    if (previous != nullptr && previous + 1 < sections_.data() + sections_.size() &&
        SameName(previous[1].Name, CutName(section))) {
        return previous + 1;  // the first of its name: only those are kept
    }
    return Find(section);
}

void ProfileText::Section::AddKey(std::string_view name, std::string_view value) {
    const auto nameAt = [this](std::size_t at) -> std::string_view { return Keys[at].Name; };
    if (firstKeys_ != nullptr || Keys.size() == kKeysLookedThrough) {
        if (firstKeys_ == nullptr) {
            // Room for the keys that the section was given room for.
            firstKeys_ = std::make_unique<ProfileNameIndex>();
            firstKeys_->Reserve(std::max(Keys.capacity(), Keys.size() * 2));
            for (std::size_t at = 0; at < Keys.size(); ++at) {
                firstKeys_->Add(Keys[at].Name, at, nameAt);
            }
        }
        repeated_ = !firstKeys_->Add(name, Keys.size(), nameAt) || repeated_;
    } else {
        repeated_ = repeated_ || Value(name) != nullptr;
    }
    Keys.push_back({std::string(name), std::string(value)});
}

const std::string* ProfileText::Section::Value(std::string_view key) const {
    key = CutName(key);
    if (firstKeys_ == nullptr) {
        for (const Key& each : Keys) {
            if (SameName(each.Name, key)) {
                return &each.Value;  // the first of that name
            }
        }
        return nullptr;
    }
    const std::optional<std::size_t> found =
        firstKeys_->Find(key, [this](std::size_t at) -> std::string_view { return Keys[at].Name; });
    return found ? &Keys[*found].Value : nullptr;
}

std::uint32_t ProfileNameIndex::Hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a, of the name folded
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(Fold(c))) * 16777619u;
    }
    return hash;
}

void ProfileNameIndex::Reserve(std::size_t names) {
    std::size_t slots = 16;
    while (slots < names * 2) {
        slots *= 2;
    }
    if (slots > slots_.size()) {
        Grow(slots);
    }
}

void ProfileNameIndex::Grow(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot& slot : old) {
        if (slot.position != 0) {
            std::size_t at = slot.hash & (slots - 1);
            while (slots_[at].position != 0) {
                at = (at + 1) & (slots - 1);
            }
            slots_[at] = slot;
        }
    }
}

template <typename NameAt>
std::optional<std::size_t> ProfileNameIndex::Find(std::string_view name,
                                                  const NameAt& nameAt) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint32_t hash = Hash(name);
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        if (slot.position == 0) {
            return std::nullopt;
        }
        if (slot.hash == hash && SameName(nameAt(slot.position - 1), name)) {
            return slot.position - 1;
        }
    }
}

template <typename NameAt>
bool ProfileNameIndex::Add(std::string_view name, std::size_t position, const NameAt& nameAt) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Grow(std::max<std::size_t>(16, slots_.size() * 2));
    }
    const std::uint32_t hash = Hash(name);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].position != 0; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].hash == hash && SameName(nameAt(slots_[at].position - 1), name)) {
            return false;
        }
    }
    slots_[at] = {hash, static_cast<std::uint32_t>(position + 1)};
    ++used_;
    return true;
}

ProfileText ProfileFile::Text() const {
    if (gathered_ != nullptr && gathered_->contents) {
        return ProfileText::Parse(*gathered_->contents);  // what the writes so far made
    }
    return ProfileText::Parse(ReadFileBytes(path_).value_or(std::string()));
}

std::optional<std::string> ProfileFile::FindValue(std::string_view section,
                                                  std::string_view key) const {
    const ProfileText text = Text();
    const ProfileText::Section* found = text.Find(section);
    const std::string* value = found != nullptr ? found->Value(key) : nullptr;
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

ProfileFile::Read ProfileFile::ReadText() const {
    Read read;
    std::error_code status;
    const std::filesystem::file_status type = std::filesystem::status(path_, status);
    if (status || !std::filesystem::exists(type)) {
        read.Text = ProfileText::Parse({});  // a missing file reads as empty
        return read;
    }
    if (!std::filesystem::is_regular_file(type)) {
        read.Why =
            std::filesystem::is_directory(type) ? "it is a directory"
            : std::filesystem::is_fifo(type)    ? "it is a FIFO, not a file"
            : std::filesystem::is_character_file(type) || std::filesystem::is_block_file(type)
                ? "it is a device, not a file"
            : std::filesystem::is_socket(type) ? "it is a socket, not a file"
                                               : "it is not a file";
        return read;
    }
    errno = 0;
    const std::optional<std::string> bytes = ReadFileBytes(path_);
    if (!bytes) {
        read.TooLarge = errno == EFBIG;
        read.Why = read.TooLarge ? "it is larger than " + std::to_string(kMaxFileBytes >> 20) +
                                       " MB, more than any rules or settings file holds, and none "
                                       "of it is read"
                                 : std::string(std::strerror(errno != 0 ? errno : EACCES));
        return read;
    }
    read.Text = ProfileText::Parse(*bytes);
    return read;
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

std::string ProfileFile::Writable(const LockedFile& file, std::optional<std::string> contents,
                                  int error) const {
    if (!contents) {
        if (file.Locked() && error == EFBIG) {
            Warn(path_.string() + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                 " MB, more than any rules or settings file holds; it is left as it is");
        } else if (file.Locked()) {
            // What is not read cannot be kept: nothing is written.
            Warn("cannot write " + path_.string() + ": it cannot be read (" +
                 std::strerror(error != 0 ? error : EIO) + "); it is left as it is");
        }
        throw ProfileWriteError(bareName_);
    }
    if (const char* encoding = Utf16Name(*contents)) {
        // Our text is 8-bit: written into it, the file would hold two encodings.
        Warn(path_.string() + " is " + encoding + " text; it is left as it is");
        throw ProfileWriteError(bareName_);
    }
    return std::move(*contents);
}

template <typename Edit>
void ProfileFile::Rewrite(Edit&& edit) const {
    if (gathered_ != nullptr) {
        // Gathered: the first write finds out whether the file can be
        // written over, as a write of its own would.
        if (!gathered_->edited) {
            gathered_->contents =
                Writable(*gathered_->file, std::move(gathered_->contents), gathered_->error);
            gathered_->edited = true;
        }
        gathered_->contents = edit(std::move(*gathered_->contents));
        return;
    }
    const LockedFile file(path_);
    std::optional<std::string> contents = file.Locked() ? file.Read() : std::nullopt;
    const int error = errno;
    if (!file.Replace(edit(Writable(file, std::move(contents), error)))) {
        throw ProfileWriteError(bareName_);
    }
}

void ProfileFile::WriteOnce(const std::function<void(ProfileAccessor&)>& edits) {
    const LockedFile file(path_);
    Gathered gathered;
    gathered.contents = file.Locked() ? file.Read() : std::nullopt;
    gathered.error = errno;
    gathered.file = &file;
    gathered_ = &gathered;
    try {
        edits(*this);
    } catch (...) {
        gathered_ = nullptr;
        throw;
    }
    gathered_ = nullptr;
    if (gathered.edited && !file.Replace(*gathered.contents)) {
        throw ProfileWriteError(bareName_);
    }
}

void ProfileFile::WriteString(const base::String& section, const base::String& key,
                              const base::String& value) {
    if (!WritableSection(section.Bytes()) || !WritableKey(key.Bytes()) ||
        !WritableValue(value.Bytes())) {
        throw ProfileWriteError(bareName_);
    }
    Rewrite([&](std::string contents) {
        return ProfileWithValue(std::move(contents), section.Bytes(), key.Bytes(), value.Bytes());
    });
}

void ProfileFile::EraseSection(const base::String& section) {
    if (!WritableSection(section.Bytes())) {
        throw ProfileWriteError(bareName_);
    }
    Rewrite([&](std::string contents) {
        return ProfileWithoutSection(std::move(contents), section.Bytes());
    });
}

}  // namespace common
