// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/card_holders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "common/escaped.h"
#include "common/i2c_adapters.h"

namespace common {

namespace fs = std::filesystem;

namespace {

// Whether one of the process's open files is `node` (or what it leads to).
bool Holds(const fs::path& process, const std::string& node, const std::string& real) {
    std::error_code error;
    // An fd folder that cannot be opened yields the end iterator, and a failed step sets `error`;
    // both end the loop without throwing, and the process counts as not holding the node.
    for (fs::directory_iterator it(process / "fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unread;
        const fs::path target = fs::read_symlink(it->path(), unread);
        // An empty `real` means that the node could not be resolved; then only the name as given
        // can match.
        if (!unread && (target == node || (!real.empty() && target == real))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Holder> HoldersOf(const std::string& node, const fs::path& proc, unsigned user,
                              int self) {
    std::error_code error;
    const fs::path canonical = fs::canonical(node, error);
    // The links under fd show resolved paths, so a node given as a link under /dev/v4l matches
    // only through its canonical path.
    const std::string real = error ? std::string() : canonical.string();
    std::vector<Holder> holders;
    for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
        // With an empty prefix the whole entry name must be digits: "4242" gives 4242, "self"
        // gives -1 and is skipped.
        const int pid = NumberAfter(it->path().filename().string(), "");
        struct stat owner {};
        // A process that exits during the walk fails this stat and is passed over.
        if (pid <= 0 || pid == self || ::stat(it->path().c_str(), &owner) != 0 ||
            owner.st_uid != user) {
            continue;
        }
        if (Holds(it->path(), node, real)) {
            holders.push_back({pid, Escaped(FirstLine(it->path() / "comm").value_or("?"))});
        }
    }
    // Directory order is not promised to be numeric, so the promised PID order is made here.
    std::sort(holders.begin(), holders.end(),
              [](const Holder& a, const Holder& b) { return a.Pid < b.Pid; });
    return holders;
}

std::vector<Holder> HoldersOf(const std::string& node) {
    return HoldersOf(node, "/proc", ::getuid(), static_cast<int>(::getpid()));
}

std::string StreamingFrom(const std::vector<Holder>& holders, const std::string& node) {
    std::string names;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // Three holders a, b and c are joined as "a, b and c": nothing before the first, " and "
        // before the last.
        names += i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ";
        names += holders[i].Command + " (PID " + std::to_string(holders[i].Pid) + ")";
    }
    if (names.empty()) {
        return {};
    }
    return names + (holders.size() == 1 ? " is" : " are") + " streaming from " + node;
}

}  // namespace common
