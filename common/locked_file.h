// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A file that several processes rewrite: each rewrite holds an advisory lock
// on a lock file beside the name the programs agree on, and replaces the
// file whole: atomically by a rename where it can, in place (with the whole
// new content safely on disk beside it first) where a rename would lose
// something of the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace common {

// The bytes of a file for reading: empty when it is missing, or when it is
// not a regular file (a FIFO, a device: opened without blocking and left
// alone); nullopt when it exists but cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

class LockedFile {
  public:
    // Takes the lock "<name>.lock" beside `path`, waiting for other writers;
    // Locked() tells whether it could. When it could not, one line on
    // stderr says which lock file and why.
    explicit LockedFile(std::filesystem::path path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool Locked() const { return lockFd_ >= 0; }

    // The file's bytes, as ReadFileBytes reads them.
    std::optional<std::string> Read() const;

    // Makes `contents` the file's content, and reaches the disk before it
    // returns (the directory too). False, with the file as it was, when it
    // cannot be done; in particular:
    // - a symbolic link is written through: the file it leads to changes,
    //   the link stays. A link is followed only when it belongs to the user
    //   or to root; a dangling link, a loop, or anything but a regular file
    //   at the end is refused.
    // - a read-only file, or a file in a read-only directory, is refused
    //   even to root.
    // - the new file keeps the old one's owner, group and permission bits
    //   (never set-id or sticky bits). Where the owner or group cannot be
    //   kept, or the file has other names (hard links), the new content is
    //   written into the file itself, after a complete copy of it is on
    //   disk beside it, so that every name sees it and nothing of the file
    //   changes but its content.
    // Temporary files that writers killed on the way left beside the file
    // are removed.
    bool Replace(const std::string& contents) const;

  private:
    std::filesystem::path path_;
    int lockFd_ = -1;
};

}  // namespace common
