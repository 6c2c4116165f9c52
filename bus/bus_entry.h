// The bus library's two entries, as the program calls them.
#pragma once

#include "cardi2c.h"

namespace bus {

class BusEntry {
  public:
    virtual ~BusEntry() = default;
    // I2CACCESS: one transaction; the outcome is the request's Status.
    virtual void I2cAccess(BusRequest& request) = 0;
    // TORVA_GETSHAREDPTR: the shared block, or nullptr.
    virtual SharedBlock* GetSharedPtr() = 0;
};

}  // namespace bus
