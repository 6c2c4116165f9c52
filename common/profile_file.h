// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Private-profile files (WIN.INI, busrules.ini): sections of key=value lines
// in the Windows directory, named by a bare file name. One accessor serves
// one operation and is released when it goes out of scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_string.h"

namespace common {

class LockedFile;

// Whether two section or key names are one, whatever their case (ASCII).
bool SameProfileName(std::string_view a, std::string_view b);

// Section and key names are cut to this many characters.
inline constexpr std::size_t kProfileNameMax = 127;
// Of a line, reading looks at this many bytes.
inline constexpr std::size_t kLineBytes = 4096;

// The platform's error for a write or section erase that could not be made;
// its text is "Unable to write to <bare file name>".
class ProfileWriteError : public std::runtime_error {
  public:
    explicit ProfileWriteError(std::string_view bareName)
        : std::runtime_error("Unable to write to " + std::string(bareName)) {}
};

// The integer reader of the profile functions: blanks ahead, an optional
// sign, then decimal digits, or hexadecimal digits behind "$" or "0x" (x in
// either case). Anything else, or a value outside 32 bits, is nullopt.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// Where the first of each name stands among a list of names, whatever their
// case: an open-addressing table of positions and hashes, in one block, so
// that a lookup in a file of many sections touches a slot or two and the
// name it finds, and making it allocates a handful of times.
class ProfileNameIndex {
  public:
    // The position of the first name equal to `name` (`nameAt` gives the
    // name at a position); nullopt when there is none.
    template <typename NameAt>
    std::optional<std::size_t> Find(std::string_view name, const NameAt& nameAt) const;
    // Adds `name`, at `position`, unless an earlier position has it; true
    // when added.
    template <typename NameAt>
    bool Add(std::string_view name, std::size_t position, const NameAt& nameAt);
    // Room for `names` without growing.
    void Reserve(std::size_t names);
    bool Empty() const { return used_ == 0; }

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = 0;  // plus one; 0 marks a free slot
    };
    static std::uint32_t Hash(std::string_view name);
    void Grow(std::size_t slots);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A profile file's text as the profile functions read it, parsed once:
// sections and keys by name whatever their case, the first of a name
// counting; values with the blanks around them and one pair of matching
// quotes removed. A UTF-8 byte-order mark is passed over; UTF-16 text (with
// its byte-order mark) is read in the code page.
class ProfileText {
  public:
    struct Key {
        std::string Name;
        std::string Value;
    };
    class Section {
      public:
        std::string Name;       // as the file spells it
        std::vector<Key> Keys;  // in file order
        // The value of the first key of that name; nullptr when there is none.
        const std::string* Value(std::string_view key) const;
        // Whether `key`, one of Keys, is the first of its name: the one
        // that is read.
        bool IsFirstOfItsName(const Key& key) const {
            return !repeated_ || Value(key.Name) == &key.Value;
        }

      private:
        friend class ProfileText;
        void AddKey(std::string_view name, std::string_view value);
        // The first key of each name, once the section has more keys than
        // a look through them all finds at once (most sections have not).
        std::unique_ptr<ProfileNameIndex> firstKeys_;
        bool repeated_ = false;  // whether a key's name comes again
    };

    static ProfileText Parse(std::string_view bytes);
    // The first section of that name; nullptr when there is none.
    const Section* Find(std::string_view section) const;
    // The same, looking first at the section after `previous` (one that
    // Find gave): a reader that goes through sections in the order the
    // file holds them touches them one after the other, not at random.
    const Section* FindAfter(std::string_view section, const Section* previous) const;
    // The lines (from 1) longer than the reader looks at (kLineBytes):
    // what stands behind that is passed over.
    const std::vector<std::size_t>& CutLines() const { return cutLines_; }

  private:
    auto SectionName() const {
        return [this](std::size_t at) -> std::string_view { return sections_[at].Name; };
    }
    std::vector<Section> sections_;
    std::vector<std::size_t> cutLines_;
    // The first section of each name.
    ProfileNameIndex firstSections_;
};

// One profile file, open for one operation.
class ProfileAccessor {
  public:
    virtual ~ProfileAccessor() = default;

    // The key's value with the blanks around it trimmed, or `fallback` when
    // the section or key is missing or the file cannot be read. Never fails.
    virtual base::String ReadString(const base::String& section, const base::String& key,
                                    const base::String& fallback) const = 0;
    virtual std::int32_t ReadInteger(const base::String& section, const base::String& key,
                                     std::int32_t fallback) const = 0;

    // Sets the key's value, at once and atomically; throws ProfileWriteError,
    // changing nothing, when that cannot be done.
    virtual void WriteString(const base::String& section, const base::String& key,
                             const base::String& value) = 0;
    // Removes the section's header and all its lines; throws as WriteString.
    virtual void EraseSection(const base::String& section) = 0;
};

// The Windows directory that bare file names refer to.
class ProfileDirectory {
  public:
    virtual ~ProfileDirectory() = default;
    virtual std::unique_ptr<ProfileAccessor> Open(std::string_view bareName) const = 0;
    virtual bool Exists(std::string_view bareName) const = 0;
    // Runs `edits` on one accessor whose writes reach the file together, in
    // one replacement once `edits` returns, so that the file is as it was or
    // as all of them leave it, never in between, whatever stops the program
    // meanwhile. The bytes are those that the same writes made one by one
    // leave. A write that fails, here or at the end, throws
    // ProfileWriteError, and nothing is written. Without a write, the file
    // is not touched.
    virtual void WriteOnce(std::string_view bareName,
                           const std::function<void(ProfileAccessor&)>& edits) const = 0;
};

class Profiles final : public ProfileDirectory {
  public:
    explicit Profiles(std::filesystem::path windowsDirectory)
        : directory_(std::move(windowsDirectory)) {}

    // The file that a bare name means: an existing file whose name matches it
    // whatever the case (the exact spelling first), otherwise the name as given.
    std::filesystem::path Locate(std::string_view bareName) const;

    std::unique_ptr<ProfileAccessor> Open(std::string_view bareName) const override;
    bool Exists(std::string_view bareName) const override;
    void WriteOnce(std::string_view bareName,
                   const std::function<void(ProfileAccessor&)>& edits) const override;

  private:
    std::filesystem::path directory_;
};

class ProfileFile final : public ProfileAccessor {
  public:
    ProfileFile(const Profiles& profiles, std::string_view bareName);
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    base::String ReadString(const base::String& section, const base::String& key,
                            const base::String& fallback) const override;
    std::int32_t ReadInteger(const base::String& section, const base::String& key,
                             std::int32_t fallback) const override;
    void WriteString(const base::String& section, const base::String& key,
                     const base::String& value) override;
    void EraseSection(const base::String& section) override;

    // The whole file, read once, for a reader that must know when it could
    // not be: Text is nullopt, with the reason in Why as a clause ("it is a
    // FIFO, not a file"), when it exists but cannot be read; TooLarge tells
    // a file refused for its size. A missing file reads as empty.
    struct Read {
        std::optional<ProfileText> Text;
        std::string Why;
        bool TooLarge = false;
    };
    Read ReadText() const;

    // The writes that `edits` makes through this accessor, gathered into
    // one replacement of the file under one hold of its lock
    // (ProfileDirectory::WriteOnce).
    void WriteOnce(const std::function<void(ProfileAccessor&)>& edits);

  private:
    // The bytes that a rewrite starts from, read under `file`'s lock;
    // throws, with a line on stderr, when they cannot be written over.
    std::string Writable(const LockedFile& file, std::optional<std::string> contents,
                         int error) const;
    // The whole file; empty when it cannot be read.
    ProfileText Text() const;
    std::optional<std::string> FindValue(std::string_view section, std::string_view key) const;
    // Reads the file under its lock, edits its bytes and replaces it.
    template <typename Edit>
    void Rewrite(Edit&& edit) const;

    std::string bareName_;
    std::filesystem::path path_;
    // While WriteOnce gathers the writes: what the file is to become.
    struct Gathered {
        std::optional<std::string> contents;  // as read; nullopt when it could not be
        int error = 0;                        // why it could not
        bool edited = false;
        const LockedFile* file = nullptr;
    };
    Gathered* gathered_ = nullptr;
};

// The edits that the writes make, on a file's bytes. Every byte outside the
// key's line, or the section's lines, stays as it was.
std::string ProfileWithValue(std::string contents, std::string_view section, std::string_view key,
                             std::string_view value);
std::string ProfileWithoutSection(std::string contents, std::string_view section);

// Whether a name or value can be written without breaking the file's
// structure: no CR, LF or NUL; no ']' in a section name; no '=' in a key
// name, nor '[' or ';' at its start.
bool WritableSection(std::string_view section);
bool WritableKey(std::string_view key);
bool WritableValue(std::string_view value);

}  // namespace common
