// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A file that several processes rewrite: each rewrite holds an advisory lock
// on a lock file beside the name the programs agree on, and one on the file
// itself, which serialises the writers of one file whatever name they write
// through (hard and symbolic links); and it replaces the file whole: atomically by a rename where
// it can, in place (with the whole new content safely on disk beside it first) where a rename would
// lose something of the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace common {

// No rules or settings file comes near this size; a larger one is refused
// whole, so that reading it takes neither the memory nor the time.
inline constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

// The bytes of a file for reading: empty when it is missing, or when it is
// not a regular file (a FIFO, a device: opened without blocking and left
// alone); nullopt when it exists but cannot be read (errno says why:
// EFBIG for a file above kMaxFileBytes).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

class LockedFile {
  public:
    // Takes the lock "<name>.lock" beside `path`, waiting for other writers,
    // and then the lock of the file that `path` leads to (when it is there),
    // which writers through its other names take too; Locked() tells
    // whether it could take the first. When it could not, one line on
    // stderr says which lock file and why. Where a write is sure to be
    // refused (a read-only directory or file), no lock file is made. With
    // the lock, a rewrite in place that a killed writer left halfway is
    // finished from its journal first.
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
    // - contents larger than kMaxFileBytes are refused, with a line on
    //   stderr: no reader would take them.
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
    //   disk beside it (".<name>.journal"), so that every name sees it and
    //   nothing of the file changes but its content; the next writer
    //   finishes from that copy what a killed one left halfway.
    // - when the directory cannot be synced after the rename, the file is
    //   written all the same: true, and a line on stderr says that it is
    //   not yet known to be on disk.
    // Temporary files that writers killed on the way left beside the file
    // are removed.
    bool Replace(const std::string& contents) const;

  private:
    std::filesystem::path path_;
    int lockFd_ = -1;
    int fileLockFd_ = -1;  // the file's own lock; -1 without a file
};

}  // namespace common
