// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/locked_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/warning.h"

namespace common {

namespace {

namespace fs = std::filesystem;

// How many links may stand between the name and the file, as the kernel
// allows.
constexpr int kMaxLinks = 40;

// Room kept behind a file's bytes as read, for the line an edit adds.
constexpr std::size_t kEditRoom = 1024;

// A file-size limit kills a process that writes past it (SIGXFSZ) unless
// the signal is ignored; then the write fails with EFBIG, like a full disk.
// A handler of the program's own is left alone.
void IgnoreFileSizeSignal() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up, open, to whoever closes it.
    void Release() { fd_ = -1; }
    // Closes now, reporting whether the close went well.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".tmp.";
}

// The complete new content of a file that is being rewritten in place,
// beside it: a writer that finds it (under the lock, so its writer is gone)
// finishes the rewrite from it.
std::string JournalName(const std::string& name) {
    return "." + name + ".journal";
}

std::string TemporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    return TemporaryPrefix(name) + std::to_string(getpid()) + "." + std::to_string(counter++);
}

// Temporary files of writers that were killed on the way: their process is
// gone. Run under the lock, so that no live writer's file is among them.
void RemoveStaleTemporaries(int directory, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    alignas(struct dirent64) char buffer[8192];
    for (;;) {
        const ssize_t n = ::getdents64(directory, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view entryName(entry->d_name);
            if (!entryName.starts_with(prefix)) {
                continue;
            }
            const std::string rest(entryName.substr(prefix.size()));
            char* after = nullptr;
            const long pid = std::strtol(rest.c_str(), &after, 10);
            if (pid <= 0 || after == rest.c_str() || *after != '.' || pid == getpid()) {
                continue;
            }
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                ::unlinkat(directory, entry->d_name, 0);
            }
        }
    }
}

// The file that a write of `path` changes: `path` itself, or where its
// symbolic links lead, with what lstat says of it (st_mode 0 for a new
// file). Follows only links of the user or of root (as the kernel's
// protected links do), refuses loops and dangling links.
std::optional<fs::path> WriteTarget(const fs::path& path, struct stat& status) {
    fs::path at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (::lstat(at.c_str(), &status) != 0) {
            if (errno == ENOENT && hops == 0) {
                status = {};
                return at;  // a new file
            }
            Warn("cannot write " + path.string() + ": " +
                 (errno == ENOENT ? "the link " + at.string() + " leads nowhere"
                                  : std::string(std::strerror(errno))));
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) {
            return at;
        }
        if (status.st_uid != ::geteuid() && status.st_uid != 0) {
            Warn("not writing through " + at.string() + ": the link belongs to another user (uid " +
                 std::to_string(status.st_uid) + ")");
            return std::nullopt;
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(at, error);
        if (error) {
            return std::nullopt;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    Warn("cannot write " + path.string() + ": too many links (a loop?)");
    return std::nullopt;
}

// The directory that is to take a new file, open; invalid when it does not
// exist or is read-only (even to root).
Descriptor OpenWritableDirectory(const fs::path& directory) {
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || (status.st_mode & 0222) == 0 ||
        ::access(directory.c_str(), W_OK) != 0) {
        return Descriptor(-1);
    }
    return fd;
}

// Why a write of `path` will be refused, known before its lock; empty when
// nothing says so yet: the directory is read-only (even to root), or the
// file is there and is read-only, or is not a file.
std::string Refusal(const fs::path& path) {
    struct stat status {};
    const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (::stat(directory.c_str(), &status) == 0 && (status.st_mode & 0222) == 0) {
        return "the directory " + directory.string() + " is read-only";
    }
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return "it is not a file";
        }
        if ((status.st_mode & 0222) == 0) {
            return "it is read-only";
        }
    }
    return {};
}

// Writes `contents` to a new file `temporary` in the directory, with the old
// file's owner and permissions where it has one, flushed to disk. `owned`
// tells whether the owner and group could be kept.
bool WriteBeside(int directory, const std::string& temporary, const struct stat* old,
                 const std::string& contents, bool& owned) {
    Descriptor fd(::openat(directory, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           old != nullptr ? 0600 : 0666));
    if (!fd.Valid()) {
        return false;
    }
    owned = true;
    bool written = true;
    if (old != nullptr) {
        owned = ::fchown(fd.Get(), old->st_uid, old->st_gid) == 0;
        // Set-id and sticky bits are never carried into the rules file.
        written = ::fchmod(fd.Get(), old->st_mode & 0777) == 0;
    }
    written = written && WriteAll(fd.Get(), contents) && ::fsync(fd.Get()) == 0;
    if (!fd.Close() || !written) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// Writes `contents` into the file itself, from its start.
bool WriteInPlace(const fs::path& target, const std::string& contents) {
    Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.Valid() && WriteAll(fd.Get(), contents) &&
           ::ftruncate(fd.Get(), static_cast<off_t>(contents.size())) == 0 &&
           ::fsync(fd.Get()) == 0 && fd.Close();
}

// The journal of a rewrite in place that its writer did not finish: its
// bytes, when it is a regular file of the target's owner or ours.
std::optional<std::string> ReadJournal(int directory, const std::string& journal,
                                       const struct stat& target) {
    const Descriptor fd(
        ::openat(directory, journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_uid != target.st_uid && status.st_uid != ::geteuid()) ||
        static_cast<std::size_t>(status.st_size) > kMaxFileBytes) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Finishes a rewrite in place that a writer left halfway (killed between
// its write and its ftruncate, say): the file becomes what the journal
// holds, whole. Under the lock.
void FinishRewrite(const fs::path& path) {
    // The file that its writer wrote into, where the links lead; what is
    // wrong with the way there is for the write to say.
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    struct stat target {};
    if (error || ::stat(file.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
        return;
    }
    const Descriptor directory(
        ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string journal = JournalName(file.filename().string());
    const std::optional<std::string> contents =
        directory.Valid() ? ReadJournal(directory.Get(), journal, target) : std::nullopt;
    if (!contents) {
        return;
    }
    if (WriteInPlace(file, *contents)) {
        ::unlinkat(directory.Get(), journal.c_str(), 0);
        Warn("finished the rewrite of " + file.string() +
             " that a writer left halfway, from its complete copy beside it");
    }
}

// How often a writer looks again for the file it is to lock, when another
// writer replaced it meanwhile (each time, another writer went first);
// past that the write fails rather than go on unserialised (a program of
// someone else's replacing the file without end).
constexpr int kLockTries = 100000;

// The file that a write of `path` changes, where its links lead, open for
// its lock: only when it is a regular file (opening anything else may do
// something). Invalid when there is none.
Descriptor OpenLockTarget(const fs::path& path, struct stat& status) {
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    if (error || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Descriptor(-1);
    }
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    Descriptor fd(::open(file.c_str(), O_RDONLY | kFlags));
    if (!fd.Valid() && errno == EACCES) {
        fd = Descriptor(::open(file.c_str(), O_WRONLY | kFlags));  // a lock needs either
    }
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Descriptor(-1);
    }
    return fd;
}

// Whether `path` still leads to the file that `status` describes.
bool StillLeadsTo(const fs::path& path, const struct stat& status) {
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && now.st_dev == status.st_dev &&
           now.st_ino == status.st_ino;
}

// The lock of the file itself, which every writer takes whatever name it
// writes through (a hard link, a symbolic link, the name itself): -1 when
// there is no file yet (then only one name reaches it) or it cannot be
// opened; nullopt, with errno, when the lock cannot be taken. A writer that
// replaces the file by a rename holds the old one's lock meanwhile, so the
// lock is good once the name still leads to the file that it locks; else
// that file was replaced, and the new one is locked.
std::optional<int> LockTarget(const fs::path& path) {
    for (int tries = 0; tries < kLockTries; ++tries) {
        struct stat status {};
        Descriptor fd = OpenLockTarget(path, status);
        if (!fd.Valid()) {
            return -1;
        }
        int locked = 0;
        while ((locked = flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            return std::nullopt;  // holding nothing is no lock
        }
        if (StillLeadsTo(path, status)) {
            const int held = fd.Get();
            fd.Release();
            return held;
        }
    }
    errno = EAGAIN;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path) {
    // Without blocking: a FIFO must not stop the reader (who may hold the
    // block's lock) until someone writes to it.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        return errno == ENOENT || errno == ENOTDIR ? std::optional<std::string>(std::string())
                                                   : std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        return std::string();  // read as no file
    }
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileBytes) {
        errno = EFBIG;  // none of it is read
        return std::nullopt;
    }
    // Read straight into the string, with room behind for what an edit
    // adds, so that neither reading nor editing copies the text again.
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    std::string bytes;
    bytes.reserve(size + kEditRoom);
    bytes.resize(size + 1);  // one byte more: a read that fills it is not the end
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() * 2);  // the file grew while it was read
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
        if (n == 0 || done < bytes.size()) {
            break;  // the end: a regular file reads short only there
        }
    }
    bytes.resize(done);
    return bytes;
}

LockedFile::LockedFile(fs::path path) : path_(std::move(path)) {
    std::error_code ignored;
    fs::create_directories(path_.parent_path(), ignored);
    const fs::path lock = path_.string() + ".lock";
    // Where the write will be refused anyway, no lock file is left behind
    // (root could make one in a read-only directory).
    if (const std::string refusal = Refusal(path_); !refusal.empty()) {
        if (::access(lock.c_str(), F_OK) != 0) {
            Warn("not writing " + path_.string() + ": " + refusal);
            return;
        }
    }
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0 && errno == EACCES) {
        // Another user's lock file: a lock needs no write access to it.
        lockFd_ = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (lockFd_ < 0) {
        Warn("cannot lock " + lock.string() + ": " + std::strerror(errno));
        return;
    }
    while (flock(lockFd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Warn("cannot lock " + lock.string() + ": " + std::strerror(errno));
            ::close(lockFd_);
            lockFd_ = -1;
            return;
        }
    }
    const std::optional<int> fileLock = LockTarget(path_);
    if (!fileLock) {
        Warn("cannot lock " + path_.string() + ": " + std::strerror(errno));
        ::close(lockFd_);
        lockFd_ = -1;
        return;
    }
    fileLockFd_ = *fileLock;
    FinishRewrite(path_);
}

LockedFile::~LockedFile() {
    if (fileLockFd_ >= 0) {
        ::close(fileLockFd_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // releases the lock
    }
}

std::optional<std::string> LockedFile::Read() const {
    return ReadFileBytes(path_);
}

bool LockedFile::Replace(const std::string& contents) const {
    if (contents.size() > kMaxFileBytes) {
        // It could not be read back: what it holds would be lost.
        Warn("not writing " + path_.string() + ": it would be larger than " +
             std::to_string(kMaxFileBytes >> 20) +
             " MB, more than any rules or settings file holds, and could not be read back; it "
             "is left as it is");
        errno = EFBIG;
        return false;
    }
    IgnoreFileSizeSignal();
    struct stat old {};
    const std::optional<fs::path> target = WriteTarget(path_, old);
    if (!target) {
        return false;
    }
    const bool exists = old.st_mode != 0;
    if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
                   ::access(target->c_str(), W_OK) != 0)) {
        return false;  // not a file, or read-only even to root, as the user marked it
    }
    const Descriptor directory = OpenWritableDirectory(target->parent_path());
    if (!directory.Valid()) {
        return false;
    }
    const std::string name = target->filename().string();
    RemoveStaleTemporaries(directory.Get(), name);
    bool owned = false;
    const std::string temporary = TemporaryName(name);
    if (!WriteBeside(directory.Get(), temporary, exists ? &old : nullptr, contents, owned)) {
        return false;
    }
    if (exists && (old.st_nlink > 1 || !owned)) {
        // A rename would part the file from its other names, or give it our
        // owner or group: the content goes into the file itself. The copy
        // beside it is whole on disk first, and becomes the journal: a
        // writer killed halfway leaves it, and the next one finishes from
        // it (FinishRewrite).
        const std::string journal = JournalName(name);
        const std::optional<std::string> before = ReadFileBytes(*target);
        if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), journal.c_str()) != 0) {
            ::unlinkat(directory.Get(), temporary.c_str(), 0);
            return false;
        }
        ::fsync(directory.Get());  // the journal's name; the content is on disk already
        if (!WriteInPlace(*target, contents)) {
            if (before && WriteInPlace(*target, *before)) {
                ::unlinkat(directory.Get(), journal.c_str(), 0);
            }
            return false;
        }
        ::unlinkat(directory.Get(), journal.c_str(), 0);
        return true;  // the file's own fsync put the content on disk
    }
    if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0) {
        ::unlinkat(directory.Get(), temporary.c_str(), 0);
        return false;
    }
    // The rename reaches the disk with the directory. Should that fail, the
    // file is written all the same (everyone reads the new content), only
    // not yet known to be on disk: that is what is said, and no failure.
    if (::fsync(directory.Get()) != 0) {
        Warn(target->string() + " is written, but not yet known to be on disk (" +
             std::strerror(errno) + " from the sync of " + target->parent_path().string() + ")");
    }
    return true;
}

}  // namespace common
