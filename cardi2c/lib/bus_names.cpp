// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/bus_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "cardi2c.h"

namespace cardi2c {

namespace {

namespace fs = std::filesystem;

using common::NumberAfter;

std::string I2cNode(const SystemPaths& paths, int number) {
    return (paths.Dev / ("i2c-" + std::to_string(number))).string();
}

// The video nodes videoN under `dev`, video2 before video10.
std::vector<std::string> VideoNodes(const fs::path& dev) {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // The error_code forms make a missing or unreadable folder end the loop instead of throwing,
    // so the result is then empty or holds what was read so far.
    for (fs::directory_iterator it(dev, error), end; !error && it != end; it.increment(error)) {
        const int number = NumberAfter(it->path().filename().string(), "video");
        if (number >= 0) {
            nodes.emplace_back(number, it->path().string());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (auto& node : nodes) {
        paths.push_back(std::move(node.second));
    }
    return paths;
}

// Whether two paths lead to one file (std::filesystem::equivalent refuses
// device nodes).
bool SameFile(const fs::path& a, const fs::path& b) {
    // stat follows symbolic links, so a link and the node it leads to give the same device and
    // inode pair. A dangling link or a missing path makes the answer false.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

int I2cNumber(std::string_view node) {
    // Only the last path component counts: "/dev/i2c-3" and a bare "i2c-3" both give 3.
    const std::size_t slash = node.rfind('/');
    return NumberAfter(slash == std::string_view::npos ? node : node.substr(slash + 1), "i2c-");
}

Found FindI2cAdapter(const SystemPaths& paths, std::string_view name) {
    std::vector<int> matches;
    for (const I2cAdapter& adapter : ListI2cAdapters(paths.Sys)) {
        if (adapter.Name == name) {
            matches.push_back(adapter.Number);
        }
    }
    // Detail depends on the failure: with no match it lists the adapters that are present, with
    // several it lists their numbers, as in "i2c-1, i2c-4". Node stays empty in both cases.
    if (matches.empty()) {
        return {{}, CARDI2C_STATUS_NOT_PLUGGED_IN, PresentCards(paths, common::BusKind::kI2c)};
    }
    if (matches.size() > 1) {
        std::string list;
        for (const int number : matches) {
            list += (list.empty() ? "i2c-" : ", i2c-") + std::to_string(number);
        }
        return {{}, CARDI2C_STATUS_NAME_SHARED, list};
    }
    return {I2cNode(paths, matches.front()), 0, {}};
}

std::string VideoLink(const SystemPaths& paths, const std::string& node) {
    // by-id is consulted only when by-path has no link to the node.
    for (const char* folder : {"v4l/by-path", "v4l/by-id"}) {
        std::vector<std::string> links;
        std::error_code error;
        for (fs::directory_iterator it(paths.Dev / folder, error), end; !error && it != end;
             it.increment(error)) {
            if (SameFile(it->path(), node)) {
                links.push_back(it->path().string());
            }
        }
        if (!links.empty()) {
            // Directory order is unspecified, so sorting makes the same set of links give the same
            // choice on each call.
            std::sort(links.begin(), links.end());
            return links.front();
        }
    }
    return {};
}

bool IsVideoLink(const SystemPaths& paths, const std::string& path) {
    // This compares text only and does not ask whether the link exists. The closing slash keeps a
    // sibling such as "/dev/v4l-old" from matching.
    const std::string folder = (paths.Dev / "v4l").string() + "/";
    return path.starts_with(folder);
}

StableBus Stable(const SystemPaths& paths, const std::string& bus) {
    if (bus.starts_with("/")) {
        const int number = I2cNumber(bus);
        const std::optional<std::string> name =
            number >= 0 ? I2cAdapterName(paths.Sys, number) : std::nullopt;
        // An empty name is refused as well, since "i2c:" with nothing after it would identify no
        // particular adapter.
        if (!name || name->empty()) {
            return {bus, "the number can change when adapters come and go"};
        }
        const Found found = FindI2cAdapter(paths, *name);
        // A shared name would make a later lookup fail with NAME_SHARED, so the numbered path is
        // kept and the note names the adapters in conflict.
        if (found.Status == CARDI2C_STATUS_NAME_SHARED) {
            return {bus, "kept by its number, which can change: " + found.Detail +
                             " share the name \"" + *name + "\""};
        }
        return {std::string(kI2cNamePrefix) + *name, {}};
    }
    if (bus.starts_with(kVideoPrefix)) {
        const std::string node = bus.substr(kVideoPrefix.size());
        // A path already under the link folder is kept as given, so a by-id link is not swapped
        // for a by-path one.
        if (IsVideoLink(paths, node)) {
            return {bus, {}};
        }
        const std::string link = VideoLink(paths, node);
        if (link.empty()) {
            return {bus,
                    "kept by its number, which can change: no /dev/v4l/by-path link leads "
                    "to it (is udev running?)"};
        }
        return {std::string(kVideoPrefix) + link, {}};
    }
    // "sim" and buses already in the "i2c:NAME" form come through here unchanged.
    return {bus, {}};
}

std::string NodeNow(const SystemPaths& paths, const std::string& bus) {
    if (bus.starts_with(kI2cNamePrefix)) {
        // Node is empty both when no adapter has the name and when several share it, so either
        // case reads as nothing there.
        return FindI2cAdapter(paths, std::string_view(bus).substr(kI2cNamePrefix.size())).Node;
    }
    std::string node = bus.starts_with(kVideoPrefix) ? bus.substr(kVideoPrefix.size()) : bus;
    std::error_code error;
    if (fs::is_symlink(node, error)) {
        // canonical resolves the whole chain of links and fails when the target is gone, so the
        // link of an unplugged card gives an empty string.
        const fs::path target = fs::canonical(node, error);
        return error ? std::string() : target.string();
    }
    return fs::exists(node, error) ? node : std::string();
}

std::string PresentCards(const SystemPaths& paths, common::BusKind kind) {
    std::string list;
    const auto add = [&list](const std::string& card) {
        list += (list.empty() ? "" : ", ") + card;
    };
    // Kinds other than I2C and video match neither branch and give an empty list.
    if (kind == common::BusKind::kI2c) {
        for (const I2cAdapter& adapter : ListI2cAdapters(paths.Sys)) {
            add(std::string(kI2cNamePrefix) + adapter.Name + " (i2c-" +
                std::to_string(adapter.Number) + ")");
        }
    } else if (kind == common::BusKind::kVideo) {
        for (const std::string& node : VideoNodes(paths.Dev)) {
            const std::string link = VideoLink(paths, node);
            // With a link the entry reads "v4l2:LINK (/dev/video0)"; without one it is just
            // "v4l2:/dev/video0".
            add(std::string(kVideoPrefix) + (link.empty() ? node : link + " (" + node + ")"));
        }
    }
    return list;
}

}  // namespace cardi2c
