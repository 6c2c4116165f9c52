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
// and could not reach the program's own accesses at all. A SIGBUS outside
// every guarded mapping goes to the handler that was there before our
// first Guard (or kills the process, as it would have).
//
// What the handler relies on, and keeps to:
// - It calls mmap alone (sigaction and raise too, when it hands a signal
//   on to the default action): on Linux these are plain system calls, safe
//   in a handler. It takes no lock and allocates nothing; it saves errno
//   and puts it back, so that the code it interrupted finds errno as it was.
// - It reads a slot of the table (start, length, flag) only between
//   entering and leaving a count of handlers at work. Unguard empties the
//   slot, then waits until no handler is at work before it returns: the
//   caller unmaps only after that, so that no handler pairs a start with
//   another mapping's length, or maps zeros over whatever the address holds
//   once it is unmapped. Guard fills a slot's length and flag before its
//   start, which the handler looks at first. Slots change only under a
//   mutex of Guard and Unguard, never from a handler.
// - The slots and the counter are lock-free atomics in static storage,
//   made before the handler is installed.
#pragma once

#include <atomic>
#include <cstddef>

namespace cardi2c {

// How many mappings can be guarded at once: those of every library object
// that the process has open (a block, its undo record and its lock record
// each).
inline constexpr int kGuardedMappings = 16;

// Guards `length` bytes at `address` (a whole mapping, page-aligned) until
// Unguard: a SIGBUS in it replaces it and sets `damaged` to true. False when
// all kGuardedMappings places are taken (the mapping is then not guarded).
// The first Guard of the process installs the handler, keeping the one that
// was there before for the signals that are not ours.
bool Guard(void* address, std::size_t length, std::atomic<bool>* damaged);
// Ends the guard of the mapping at `address`; when it returns, no handler
// is using its place, and the mapping may be unmapped. Nothing for an
// address that is not guarded.
void Unguard(void* address);

}  // namespace cardi2c
