// Where the rule operations find the bus library's shared block.
#pragma once

#include "cardi2c.h"

namespace rules {

class SharedBlockSource {
  public:
    virtual ~SharedBlockSource() = default;
    // The block that start-up linked to, or nullptr when the library gave none.
    virtual SharedBlock* SharedPtr() const = 0;
};

}  // namespace rules
