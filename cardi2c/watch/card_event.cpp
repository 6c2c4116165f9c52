// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/watch/card_event.h"

#include <algorithm>

namespace cardi2c_watch {

// Decides from the form of the bus string which field of an "add" event must match exactly: the
// adapter's name, the node or one of its links. A bus of another form, such as sim, matches no
// event.
bool IsChosenCardAppearing(const std::string& bus, const DeviceEvent& event) {
    if (event.Action != "add" || event.Node.empty()) {
        return false;
    }
    if (event.Subsystem == "i2c-dev") {
        if (bus.starts_with("i2c:")) {
            return event.Name == bus.substr(4);
        }
        return bus.starts_with("/") && event.Node == bus;
    }
    // The path may be a link such as /dev/v4l/by-path/..., so the links count as well as the node.
    if (event.Subsystem == "video4linux" && bus.starts_with("v4l2:")) {
        const std::string path = bus.substr(5);
        return event.Node == path ||
               std::find(event.Links.begin(), event.Links.end(), path) != event.Links.end();
    }
    return false;
}

}  // namespace cardi2c_watch
