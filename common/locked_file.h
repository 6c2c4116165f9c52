// A file that several processes rewrite: each rewrite holds an advisory lock
// on a lock file beside it, and replaces the file whole and atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace common {

class LockedFile {
  public:
    // Takes the lock, waiting for other writers; Locked() tells whether it
    // could (the lock file "<name>.lock" must be creatable beside the file).
    explicit LockedFile(std::filesystem::path path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool Locked() const { return lockFd_ >= 0; }

    // The file's bytes: empty when it does not exist, nullopt when it exists
    // but cannot be read.
    std::optional<std::string> Read() const;

    // Writes `contents` to a temporary file in the same directory, flushes
    // it to disk and renames it over the file, keeping the file's
    // permissions. False, with the file untouched, when any step fails or the
    // file is read-only.
    bool Replace(const std::string& contents) const;

  private:
    std::filesystem::path path_;
    int lockFd_ = -1;
};

}  // namespace common
