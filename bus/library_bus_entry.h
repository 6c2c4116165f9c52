// The bus entry of the program as it runs: the loaded libcardi2c.
#pragma once

#include "bus/bus_entry.h"

namespace bus {

class LibraryBusEntry final : public BusEntry {
  public:
    void I2cAccess(BusRequest& request) override;
    SharedBlock* GetSharedPtr() override;
};

}  // namespace bus
