#include "bus/library_bus_entry.h"

namespace bus {

void LibraryBusEntry::I2cAccess(BusRequest& request) {
    I2CACCESS(&request);
}

SharedBlock* LibraryBusEntry::GetSharedPtr() {
    return TORVA_GETSHAREDPTR();
}

}  // namespace bus
