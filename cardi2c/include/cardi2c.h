/* SPDX-License-Identifier: LGPL-2.1-or-later
 * SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org> */
/* cardi2c: the TV card's I2C bus library.
 *
 * One transaction entry, I2CACCESS, and one block of memory shared by every
 * program that loads the library, TORVA_GETSHAREDPTR. The block holds the
 * library's version and the table of watch rules that the library applies to
 * the traffic it carries.
 *
 * Words are in the machine's own byte order: the block is shared by the
 * programs of one machine only, and a request never leaves the process that
 * makes it. The block and its records are packed.
 */
#ifndef CARDI2C_H
#define CARDI2C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CARDI2C_EXPORT __attribute__((visibility("default")))
#else
#define CARDI2C_EXPORT
#endif

/* No entry lets an exception through. */
#ifdef __cplusplus
#define CARDI2C_NOEXCEPT noexcept
#else
#define CARDI2C_NOEXCEPT
#endif

/* Version of the block that this library provides. */
#define CARDI2C_VERSION 2

/* How many rule records the shared block has room for. */
#define CARDI2C_RULE_CAPACITY 64

/* A rule holds at most this many entries. */
#define CARDI2C_RULE_ENTRIES 20

/* Longest rule name, in bytes. */
#define CARDI2C_RULE_NAME_MAX 40

/* Status words that the library itself reports. A backend on real hardware
 * reports the system's error number of the failed call instead (all below
 * 256); the library's own are 256 and above, except NO_DEVICE, which is the
 * number that i2c-dev gives for an address where nothing answers. */
#define CARDI2C_STATUS_OK 0
#define CARDI2C_STATUS_NO_DEVICE 6              /* nothing answers at that address */
#define CARDI2C_STATUS_BAD_REQUEST 0x101        /* counts or pointers that do not fit */
#define CARDI2C_STATUS_NO_BACKEND 0x102         /* CARDI2C_BUS names nothing usable */
#define CARDI2C_STATUS_STANDARD_NOT_TAKEN 0x103 /* the video driver chose another standard */
#define CARDI2C_STATUS_LIBRARY_FAULT 0x104      /* the library itself failed (out of memory) */
#define CARDI2C_STATUS_UNSUPPORTED 0x105        /* the adapter cannot carry such a transfer */
#define CARDI2C_STATUS_NOT_CAPTURE 0x106        /* the video device is not a capture device */
#define CARDI2C_STATUS_NO_SUCH_STANDARD 0x107   /* register 0x01 names no standard: 3 or 6 */
#define CARDI2C_STATUS_NOT_PLUGGED_IN 0x108     /* the card the bus names is not there now */
#define CARDI2C_STATUS_NAME_SHARED 0x109        /* several adapters have the bus's name */
#define CARDI2C_STATUS_NO_COUNTERPART 0x10A     /* that colour system has none of these lines */

/* One I2C transaction. WriteCount bytes from WriteData are sent to the
 * device; then, when ReadCount is not 0, ReadCount bytes are received into
 * ReadData. Status is 0 on success, an error number otherwise. */
typedef struct BusRequest {
    uint16_t Reserved;
    uint16_t Port; /* 8-bit device address, zero-extended */
    uint16_t Status;
    uint16_t WriteCount;
    uint16_t ReadCount;
    const uint8_t* WriteData;
    uint8_t* ReadData;
} BusRequest;

#pragma pack(push, 1)

typedef struct RuleEntry {
    uint16_t RegA;
    uint16_t RegB;
    uint16_t AndMask;
    uint16_t OrValue;
} RuleEntry;

typedef struct SharedRule {
    uint8_t Name[1 + CARDI2C_RULE_NAME_MAX]; /* length byte, then the characters */
    uint16_t WatchPort;
    uint16_t WatchMask;
    uint16_t WatchValue;
    uint8_t WatchRegs[32]; /* register r: bit (r mod 8) of byte (r div 8) */
    uint16_t EntryCount;
    RuleEntry Entries[CARDI2C_RULE_ENTRIES];
} SharedRule;

typedef struct SharedBlock {
    int32_t Version;
    int16_t RuleCount;
    SharedRule RuleTable[CARDI2C_RULE_CAPACITY]; /* rule k (from 1) is RuleTable[k - 1] */
} SharedBlock;

#pragma pack(pop)

/* Performs one transaction; returns the request's Status. */
CARDI2C_EXPORT int I2CACCESS(BusRequest* request) CARDI2C_NOEXCEPT;

/* The shared block, or NULL when the library offers none. The block stays
 * at the same address for as long as the process runs. */
CARDI2C_EXPORT SharedBlock* TORVA_GETSHAREDPTR(void) CARDI2C_NOEXCEPT;

/* The lock that the library takes for every transaction and every change
 * it makes to the block, across processes and threads. A program that edits
 * the rule table holds it for each edit (and across an edit of several
 * steps), so that no other user of the block sees the table half changed.
 * It nests. Returns 0 with the lock held; -1, with nothing held, when the
 * library has no usable block (none, or one found damaged: drop the block's
 * address then). Libraries before this one lack these two entries: look
 * them up at run time and do without where they are missing. */
CARDI2C_EXPORT int cardi2c_lock_block(void) CARDI2C_NOEXCEPT;
CARDI2C_EXPORT void cardi2c_unlock_block(void) CARDI2C_NOEXCEPT;

/* How many records RuleTable has room for (CARDI2C_RULE_CAPACITY of the
 * library that is loaded). */
CARDI2C_EXPORT int CARDI2C_RULECAPACITY(void) CARDI2C_NOEXCEPT;

#ifdef __cplusplus
}
#define CARDI2C_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#define CARDI2C_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#include <stddef.h>

/* The layouts that every user of the block and of the entry relies on. */
CARDI2C_STATIC_ASSERT(offsetof(BusRequest, Port) == 2, "BusRequest.Port");
CARDI2C_STATIC_ASSERT(offsetof(BusRequest, Status) == 4, "BusRequest.Status");
CARDI2C_STATIC_ASSERT(offsetof(BusRequest, WriteCount) == 6, "BusRequest.WriteCount");
CARDI2C_STATIC_ASSERT(offsetof(BusRequest, ReadCount) == 8, "BusRequest.ReadCount");
CARDI2C_STATIC_ASSERT(offsetof(BusRequest, WriteData) % sizeof(void*) == 0, "BusRequest.WriteData");
CARDI2C_STATIC_ASSERT(sizeof(RuleEntry) == 8, "RuleEntry size");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, WatchPort) == 41, "SharedRule.WatchPort");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, WatchMask) == 43, "SharedRule.WatchMask");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, WatchValue) == 45, "SharedRule.WatchValue");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, WatchRegs) == 47, "SharedRule.WatchRegs");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, EntryCount) == 79, "SharedRule.EntryCount");
CARDI2C_STATIC_ASSERT(offsetof(SharedRule, Entries) == 81, "SharedRule.Entries");
CARDI2C_STATIC_ASSERT(sizeof(SharedRule) == 241, "SharedRule size");
CARDI2C_STATIC_ASSERT(offsetof(SharedBlock, RuleCount) == 4, "SharedBlock.RuleCount");
CARDI2C_STATIC_ASSERT(offsetof(SharedBlock, RuleTable) == 6, "SharedBlock.RuleTable");
CARDI2C_STATIC_ASSERT(sizeof(SharedBlock) == 6 + 241 * CARDI2C_RULE_CAPACITY, "SharedBlock size");

#endif /* CARDI2C_H */
