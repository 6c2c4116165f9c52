// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* A bus library of the oldest kind a program may meet: the two entries and
 * nothing more, and a block of version 1. Built as libcardi2c.so.0 in a
 * folder of its own, it stands in for the real library. */
#include "cardi2c.h"

static SharedBlock block = {1, 0, {{{0}}}};

int I2CACCESS(BusRequest* request) {
    request->Status = 0;
    return 0;
}

SharedBlock* TORVA_GETSHAREDPTR(void) {
    return &block;
}
