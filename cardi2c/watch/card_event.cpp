// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/watch/card_event.h"

#include <algorithm>

#include "common/bus_forms.h"

namespace cardi2c_watch {

bool IsChosenCardAppearing(const std::string& bus, const DeviceEvent& event) {
    if (event.Action != "add" || event.Node.empty()) {
        return false;
    }
    const common::BusKind kind = common::KindOf(bus);
    // Checked before the names, so that an equal name or path in another subsystem does not match.
    if (event.Subsystem != common::Subsystem(kind)) {
        return false;
    }
    if (kind == common::BusKind::kI2c) {
        // A bus chosen by the name prefix is matched on the event's Name; any other i2c bus must
        // equal the node exactly.
        if (bus.starts_with(common::kI2cNamePrefix)) {
            return event.Name == common::NodeOf(bus);
        }
        return event.Node == bus;
    }
    if (kind == common::BusKind::kVideo) {
        const std::string path = common::NodeOf(bus);
        // The chosen path may be one of the node's links rather than the node itself.
        return event.Node == path ||
               std::find(event.Links.begin(), event.Links.end(), path) != event.Links.end();
    }
    return false;
}

}  // namespace cardi2c_watch
