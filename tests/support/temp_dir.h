// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A fresh directory for one test, removed with everything in it afterwards,
// and names that no other test or user shares.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
  public:
    // In the temporary directory.
    TempDir();
    // Where every user can reach it: in the temporary directory when every
    // folder above it lets others through, else in the first of /tmp,
    // /var/tmp and /dev/shm that does; so that a test that switches to
    // another user does not depend on where it was started (a TMPDIR in a
    // folder of mode 0700).
    struct EveryUser {};
    explicit TempDir(EveryUser);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes `bytes` to a file in the directory and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

// A shared-memory name of this process and test, e.g. /normflip-test-123-4.
std::string UniqueShmName();
// Removes the library's objects of that name: the block, its undo record
// and its lock record.
void RemoveSharedObjects(const std::string& name);

// Reads a whole file; empty when it is missing.
std::string ReadFile(const std::filesystem::path& path);

// A file of tests/fixtures.
std::string Fixture(const std::string& name);

// The rules file that "SECAM on startup" writes into an empty one.
std::string SecamRulesFile();

}  // namespace testing_support
