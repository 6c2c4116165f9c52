// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The real profile files of a directory, with every write and erase recorded
// in order and every accessor's release counted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/profile_file.h"

namespace testing_support {

// Forwards reads and edits to real profile files and logs the edits, so a test can check both what
// was asked for and what reached the disk. Open and WriteOnce each hand out an Accessor that
// refers back to its RecordingProfiles, adds every write or erase to the shared call list and
// counts its own end there. The RecordingProfiles must therefore outlive the accessors that Open
// returned.
struct ProfileCall {
    std::string section, key, value;  // key "*" for a section erase
    bool operator==(const ProfileCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProfileCall& call) {
    return out << "[" << call.section << "] " << call.key << "=" << call.value;
}

class RecordingProfiles final : public common::ProfileDirectory {
  public:
    explicit RecordingProfiles(std::filesystem::path directory) : real_(std::move(directory)) {}

    std::unique_ptr<common::ProfileAccessor> Open(std::string_view bareName) const override {
        // Counted before the real open, so an attempt that throws is counted too.
        ++opened;
        return std::make_unique<Accessor>(*this, real_.Open(bareName));
    }
    bool Exists(std::string_view bareName) const override { return real_.Exists(bareName); }
    // The writes are recorded one by one, and reach the file together.
    void WriteOnce(std::string_view bareName,
                   const std::function<void(common::ProfileAccessor&)>& edits) const override {
        ++opened;
        ++writtenOnce;
        real_.WriteOnce(bareName, [&](common::ProfileAccessor& real) {
            // Lives only for this callback, so its release is counted before the real WriteOnce
            // returns.
            Accessor recording(*this, real);
            edits(recording);
        });
    }

    // Mutable because the interface makes Open and WriteOnce const, and the accessors reach their
    // owner through a const reference.
    mutable std::vector<ProfileCall> calls;
    mutable int opened = 0;
    mutable int released = 0;
    mutable int writtenOnce = 0;  // the accessors of WriteOnce among those opened

  private:
    class Accessor final : public common::ProfileAccessor {
      public:
        Accessor(const RecordingProfiles& owner, std::unique_ptr<common::ProfileAccessor> real)
            : owner_(owner), owned_(std::move(real)), real_(owned_.get()) {}
        // For an accessor that WriteOnce lends: owned_ stays null, and destroying this object
        // leaves the real one alone.
        Accessor(const RecordingProfiles& owner, common::ProfileAccessor& real)
            : owner_(owner), real_(&real) {}
        ~Accessor() override { ++owner_.released; }

        base::String ReadString(const base::String& s, const base::String& k,
                                const base::String& d) const override {
            return real_->ReadString(s, k, d);
        }
        std::int32_t ReadInteger(const base::String& s, const base::String& k,
                                 std::int32_t d) const override {
            return real_->ReadInteger(s, k, d);
        }
        void WriteString(const base::String& s, const base::String& k,
                         const base::String& v) override {
            // Recorded before it is forwarded, so a write that throws still appears in the list.
            owner_.calls.push_back(
                {std::string(s.Bytes()), std::string(k.Bytes()), std::string(v.Bytes())});
            real_->WriteString(s, k, v);
        }
        void EraseSection(const base::String& s) override {
            owner_.calls.push_back({std::string(s.Bytes()), "*", ""});
            real_->EraseSection(s);
        }

      private:
        const RecordingProfiles& owner_;
        // Must stay declared before real_: members are initialised in declaration order, and real_
        // takes its pointer from owned_.
        std::unique_ptr<common::ProfileAccessor> owned_;
        common::ProfileAccessor* real_;
    };

    common::Profiles real_;
};

}  // namespace testing_support
