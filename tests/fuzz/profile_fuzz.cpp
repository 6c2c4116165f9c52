// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The profile writer on any file: it never crashes, an edit changes nothing
// outside its key's line or its section, and what it wrote reads back.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/profile_file.h"
#include "run_directory.h"

namespace {

// Splits the input at its first three 0xFF bytes: section, key, value, file.
bool Split(std::string_view input, std::string_view parts[4]) {
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = input.find('\xFF');
        if (at == std::string_view::npos) {
            return false;
        }
        parts[i] = input.substr(0, at);
        input.remove_prefix(at + 1);
    }
    parts[3] = input;
    return true;
}

// The changed middle of two texts, once their common ends are taken off.
struct Change {
    std::string_view removed, added;
};

Change Difference(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    return {before.substr(prefix, before.size() - prefix - suffix),
            after.substr(prefix, after.size() - prefix - suffix)};
}

std::size_t Lines(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        n += c == '\n';
    }
    return n;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

using fuzz_run::Directory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view parts[4];
    if (!Split(std::string_view(reinterpret_cast<const char*>(data), size), parts)) {
        return 0;
    }
    const std::string_view section = parts[0].substr(0, 200), key = parts[1].substr(0, 200),
                           value = parts[2].substr(0, 255), file = parts[3];

    const std::string erased = common::ProfileWithoutSection(std::string(file), section);
    const Change erase = Difference(file, erased);
    if (!erase.added.empty() || (erased.size() != file.size() && erase.removed.empty())) {
        std::abort();  // an erase only ever takes lines away
    }

    if (!common::WritableSection(section) || !common::WritableKey(key) ||
        !common::WritableValue(value)) {
        return 0;
    }
    const std::string written = common::ProfileWithValue(std::string(file), section, key, value);
    const Change write = Difference(file, written);
    // In place: part of one line changes. Added: at most a header, the key,
    // and the ending of a last line that had none.
    if (Lines(write.removed) != 0 || Lines(write.added) > 3) {
        std::abort();
    }

    // A UTF-16 file is read, but the writer never writes into one.
    if (file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF")) {
        return 0;
    }
    // What was written reads back, through the real reader: as the profile
    // functions hand values out, without one pair of matching quotes.
    std::string_view expected = Trimmed(value);
    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
        expected.back() == expected.front()) {
        expected = expected.substr(1, expected.size() - 2);
    }
    const std::string path = Directory() + "/busrules.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << written;
    const common::Profiles profiles(Directory());
    const common::ProfileFile reader(profiles, "busrules.ini");
    const base::String got =
        reader.ReadString(base::String::FromBytes(section), base::String::FromBytes(key),
                          base::String::FromBytes("\x01missing"));
    // The reader looks at the first 4096 bytes of a line; within that, it
    // finds exactly what the writer wrote.
    std::size_t longest = 0;
    for (std::size_t at = 0, next; at < written.size(); at = next + 1) {
        next = written.find('\n', at);
        next = next == std::string::npos ? written.size() : next;
        longest = std::max(longest, next - at);
    }
    if (longest < 4096 && got.Bytes() != expected) {
        std::abort();
    }
    return 0;
}
