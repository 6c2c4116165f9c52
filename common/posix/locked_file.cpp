#include "common/locked_file.h"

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
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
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

bool SyncDirectory(const fs::path& directory) {
    const Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && ::fsync(fd.Get()) == 0;
}

std::string TemporaryPrefix(const fs::path& file) {
    return "." + file.filename().string() + ".tmp.";
}

fs::path TemporaryBeside(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    return file.parent_path() /
           (TemporaryPrefix(file) + std::to_string(getpid()) + "." + std::to_string(counter++));
}

// Temporary files of writers that were killed on the way: their process is
// gone. Run under the lock, so that no live writer's file is among them.
void RemoveStaleTemporaries(const fs::path& file) {
    const std::string prefix = TemporaryPrefix(file);
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::string rest = name.substr(prefix.size());
        char* after = nullptr;
        const long pid = std::strtol(rest.c_str(), &after, 10);
        if (pid <= 0 || after == rest.c_str() || *after != '.' || pid == getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlink(it->path().c_str());
        }
    }
}

// The file that a write of `path` changes: `path` itself, or where its
// symbolic links lead. Follows only links of the user or of root (as the
// kernel's protected links do), refuses loops and dangling links.
std::optional<fs::path> WriteTarget(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0) {
            if (errno == ENOENT && hops == 0) {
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

// Whether the directory takes new files: it must exist and, even for root,
// not be read-only.
bool WritableDirectory(const fs::path& directory) {
    struct stat status {};
    return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_mode & 0222) != 0 && ::access(directory.c_str(), W_OK) == 0;
}

// Writes `contents` to a new file beside `target`, with the old file's owner
// and permissions where it has one, flushed to disk. `owned` tells whether
// the owner and group could be kept.
std::optional<fs::path> WriteBeside(const fs::path& target, const struct stat* old,
                                    const std::string& contents, bool& owned) {
    const fs::path temporary = TemporaryBeside(target);
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         old != nullptr ? 0600 : 0666));
    if (!fd.Valid()) {
        return std::nullopt;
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
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return temporary;
}

// Writes `contents` into the file itself, from its start.
bool WriteInPlace(const fs::path& target, const std::string& contents) {
    Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.Valid() && WriteAll(fd.Get(), contents) &&
           ::ftruncate(fd.Get(), static_cast<off_t>(contents.size())) == 0 &&
           ::fsync(fd.Get()) == 0 && fd.Close();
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
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

LockedFile::LockedFile(fs::path path) : path_(std::move(path)) {
    std::error_code ignored;
    fs::create_directories(path_.parent_path(), ignored);
    const fs::path lock = path_.string() + ".lock";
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
            break;
        }
    }
}

LockedFile::~LockedFile() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // releases the lock
    }
}

std::optional<std::string> LockedFile::Read() const {
    return ReadFileBytes(path_);
}

bool LockedFile::Replace(const std::string& contents) const {
    IgnoreFileSizeSignal();
    const std::optional<fs::path> target = WriteTarget(path_);
    if (!target) {
        return false;
    }
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
                   ::access(target->c_str(), W_OK) != 0)) {
        return false;  // not a file, or read-only even to root, as the user marked it
    }
    const fs::path directory = target->parent_path();
    if (!WritableDirectory(directory)) {
        return false;
    }
    RemoveStaleTemporaries(*target);
    bool owned = false;
    const std::optional<fs::path> temporary =
        WriteBeside(*target, exists ? &old : nullptr, contents, owned);
    if (!temporary) {
        return false;
    }
    if (exists && (old.st_nlink > 1 || !owned)) {
        // A rename would part the file from its other names, or give it our
        // owner or group: the content goes into the file itself. The copy
        // beside it is whole on disk first, and is kept should this fail.
        const std::optional<std::string> before = ReadFileBytes(*target);
        if (!WriteInPlace(*target, contents)) {
            if (before && WriteInPlace(*target, *before)) {
                ::unlink(temporary->c_str());
            }
            return false;
        }
        ::unlink(temporary->c_str());
        return SyncDirectory(directory);
    }
    if (::rename(temporary->c_str(), target->c_str()) != 0) {
        ::unlink(temporary->c_str());
        return false;
    }
    // The rename reaches the disk with the directory.
    return SyncDirectory(directory);
}

}  // namespace common
