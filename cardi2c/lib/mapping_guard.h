// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Survives a shared object that another process truncates under our
// mapping. An access to the pages of a mapping past the object's end raises
// SIGBUS, in the library's code or in a program's (which reads and edits
// the block in place). A guarded mapping that faults so is replaced, at the
// same address, by private zero pages: the access that faulted is made
// again and succeeds, every later one too, and the mapping is marked
// damaged, so that the library (and through it the program) goes on
// without the block, as display servers do with client buffers that shrink.
//
// Nothing is unwound: a jump out of the signal handler would skip the
// destructors of whatever code was running, the library's lock among them,
// and could not reach the program's own accesses at all. What the handler
// does is one mmap over the pages and one atomic store. A SIGBUS outside
// every guarded mapping goes to the handler that was there before (or kills
// the process, as it would have).
#pragma once

#include <atomic>
#include <cstddef>

namespace cardi2c {

// Guards `length` bytes at `address` (a whole mapping, page-aligned) until
// Unguard: a SIGBUS in it replaces it and sets `damaged` to true. False when
// every place for a mapping is taken (the mapping is then not guarded).
bool Guard(void* address, std::size_t length, std::atomic<bool>* damaged);
void Unguard(void* address);

}  // namespace cardi2c
