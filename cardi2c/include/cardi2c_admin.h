/* SPDX-License-Identifier: LGPL-2.1-or-later
 * SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org> */
/* cardi2c administration: what the cardi2c tool does to the library's
 * shared state beyond ordinary transactions. Installed beside cardi2c.h
 * for tools of its kind; a card program needs none of it. */
#ifndef CARDI2C_ADMIN_H
#define CARDI2C_ADMIN_H

#include <stddef.h>
#include <stdint.h>

#include "cardi2c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next `count` transactions of any program fail with `status`;
 * status 0 clears what was asked before. Returns 0, or -1 without a block. */
CARDI2C_EXPORT int cardi2c_inject_failure(uint16_t status, uint32_t count) CARDI2C_NOEXCEPT;

/* How many transactions are still to fail as cardi2c_inject_failure asked,
 * with the status in `status`; 0 without a block. Under the block's lock a
 * caller knows whether its next transaction's failure is such a one. */
CARDI2C_EXPORT uint32_t cardi2c_pending_failures(uint16_t* status) CARDI2C_NOEXCEPT;

/* Names the bus of this process's library, in place of CARDI2C_BUS and the
 * settings files, in the forms that they take ("sim", "/dev/i2c-N",
 * "v4l2:/dev/videoN"); cardi2c_bus_source then says "the program's choice".
 * The library takes its bus when it is first used: call this before any
 * other entry. Returns 0; -1, with the bus unchanged, when the library is
 * already in use or `bus` is empty. */
CARDI2C_EXPORT int cardi2c_select_bus(const char* bus) CARDI2C_NOEXCEPT;

/* The block as at boot: version 2, failures cleared, the simulated decoder
 * at power-on, and in the rule table only the persistent rules of
 * busrules.ini, applied once. Returns 0, or -1 without a block. */
CARDI2C_EXPORT int cardi2c_reset(void) CARDI2C_NOEXCEPT;

/* Loads every rule that busrules.ini holds as present into the shared table
 * (each in the place of the first shared rule of its name) and applies each
 * once to its device. Returns how many; CARDI2C_APPLY_NO_BLOCK without a
 * block; CARDI2C_APPLY_UNREADABLE, having said why on stderr, when the
 * rules file exists but cannot be read. */
#define CARDI2C_APPLY_NO_BLOCK (-1)
#define CARDI2C_APPLY_UNREADABLE (-2)
CARDI2C_EXPORT int cardi2c_apply_rules(void) CARDI2C_NOEXCEPT;

/* As cardi2c_apply_rules, and puts into `failed` how many of the rules
 * loaded could not be applied whole: a rule counts as applied only when all
 * its reads and writes went through. Each that failed is said on stderr,
 * with the device and the cause as cardi2c_failure_text gives them. */
CARDI2C_EXPORT int cardi2c_apply_rules_counted(int* failed) CARDI2C_NOEXCEPT;

/* What a transaction's `status` means on this process's bus, as one line:
 * the device, the cause in words and what to do,
 * "i2c:SMBus stub driver (/dev/i2c-0): no device answers at 0x88 (status
 * 19); find the card's bus with 'cardi2c scan -b BUS'". Where the status
 * is that of the calling thread's last failed transaction, the line says
 * what the library knew of it (whether the node opened, which node).
 * Returns the length of the whole line (as snprintf), or -1. */
CARDI2C_EXPORT int cardi2c_failure_text(uint16_t status, char* text, size_t size) CARDI2C_NOEXCEPT;

/* The same line in a language: "cs" for Czech (UTF-8), anything else for
 * English. The names that the system gives (devices, inputs, cards) stay
 * as they are. Returns as cardi2c_failure_text. */
CARDI2C_EXPORT int cardi2c_failure_text_in(const char* language, uint16_t status, char* text,
                                           size_t size) CARDI2C_NOEXCEPT;

/* The lasting form of a bus of the library's forms, into `stable`: an
 * i2c-dev node as "i2c:NAME" when no other adapter has its name, a video
 * node as its /dev/v4l/by-path (else by-id) link; any other bus as it is.
 * Where the number stays, `note` says why (else it is empty). Returns 0,
 * or -1 when a buffer is missing or too small. */
CARDI2C_EXPORT int cardi2c_stable_bus(const char* bus, char* stable, size_t size, char* note,
                                      size_t note_size) CARDI2C_NOEXCEPT;

/* Opens what `bus` names as a transaction would (finding an adapter by its
 * name, following a link), asks it what it is (i2c: I2C_FUNCS; video: a
 * capture device) and closes it again; touches no chip on it. Returns 0,
 * with the node it reached in `node`; else the status, with the line of
 * cardi2c_failure_text in `node`. "sim" is always there. */
CARDI2C_EXPORT int cardi2c_check_bus(const char* bus, char* node, size_t size) CARDI2C_NOEXCEPT;

/* Sets a register of the simulated decoder directly, outside any
 * transaction. Returns 0, or -1 when the bus is not the simulated one. */
CARDI2C_EXPORT int cardi2c_poke(uint8_t reg, uint8_t value) CARDI2C_NOEXCEPT;

/* Scans an i2c-dev bus (such as "/dev/i2c-1") with a one-byte read of every
 * address from 0x08 to 0x77 (SMBus receive byte, or plain I2C where the
 * adapter has no SMBus read) and writes the i2cdetect-style grid, a
 * null-terminated text, into `table`: "UU" where a driver holds the
 * address. Returns 0; the error number that opening the device gave; or
 * CARDI2C_STATUS_UNSUPPORTED when the adapter can do no such probe. Writes
 * nothing to any device. */
CARDI2C_EXPORT int cardi2c_scan(const char* device, char* table, size_t size) CARDI2C_NOEXCEPT;

/* The same with an SMBus quick write to each address instead of a read, as
 * i2cdetect -q does: for adapters that cannot read, and chips that a read
 * upsets. Some chips take a quick write for a write. */
CARDI2C_EXPORT int cardi2c_scan_quick(const char* device, char* table,
                                      size_t size) CARDI2C_NOEXCEPT;

/* Lists the Video4Linux capture nodes (/dev/video*), one line each: the
 * path, the card's name and its current standard, tab-separated, into
 * `list` as a null-terminated text. Read-only. Returns how many nodes were
 * looked at. */
CARDI2C_EXPORT int cardi2c_list_video(char* list, size_t size) CARDI2C_NOEXCEPT;

/* The inputs of a Video4Linux device, read-only, as one line of text:
 * 'inputs: 0 "Camera" without, 1 "Television" with standards (current)'.
 * Returns 0, or -1 when the device cannot be opened. */
CARDI2C_EXPORT int cardi2c_video_inputs(const char* device, char* text,
                                        size_t size) CARDI2C_NOEXCEPT;

/* The standard of the bus's Video4Linux device, named as its viewers know
 * it ("PAL-D/K", "SECAM-L", "NTSC-M"; "PAL" and "SECAM" for the whole
 * family), into `name` as a null-terminated text. Returns 0; the error
 * number of reading it; or -1 when the bus is no video device (where
 * register 0x01 is all there is to the standard). */
CARDI2C_EXPORT int cardi2c_video_standard(char* name, size_t size) CARDI2C_NOEXCEPT;

/* What the signal on the current input of the bus's Video4Linux device is,
 * as its driver detects it (VIDIOC_QUERYSTD). */
struct cardi2c_signal {
    /* The standards it can be (V4L2's mask); 0 for no signal or no lock. */
    uint64_t standards;
    /* Register 0x01's code for a switch to it: 3 (PAL) or 6 (SECAM) where
     * the signal names one colour system of 625 lines, else 0. */
    uint8_t code;
    /* Whether the signal is there but the decoder does not lock to it. */
    uint8_t no_lock;
    /* In words: "SECAM-D/K", "625 lines, 50 Hz (PAL or SECAM)", "no
     * signal", "no lock on the signal". */
    char name[80];
    /* Where `code` is 0, why no switch follows the signal. */
    char refusal[160];
};

/* Fills `signal`. Returns 0; CARDI2C_SIGNAL_UNTOLD where the driver cannot
 * tell (it has no VIDIOC_QUERYSTD, or the input has no standards); the
 * error number of opening the device; or -1 when the bus is no video
 * device. Opens the device read-only and changes nothing. */
#define CARDI2C_SIGNAL_UNTOLD (-2)
CARDI2C_EXPORT int cardi2c_video_signal(struct cardi2c_signal* signal) CARDI2C_NOEXCEPT;

/* One input of the bus's Video4Linux device (VIDIOC_ENUMINPUT). */
struct cardi2c_input {
    uint32_t index;
    uint8_t has_standards; /* a tuner, composite, S-Video; not a webcam */
    uint8_t current;
    char name[64];
    /* The standards it offers, as viewers name them; "" for none. */
    char standards[160];
};

/* Input `index` of the bus's video device into `input`. Returns 0; EINVAL
 * past the last; the error number of opening the device; or -1 when the
 * bus is no video device. Read-only. */
CARDI2C_EXPORT int cardi2c_video_input(uint32_t index,
                                       struct cardi2c_input* input) CARDI2C_NOEXCEPT;

/* Selects input `index` of the bus's video device (VIDIOC_S_INPUT), as
 * v4l2-ctl --set-input does. Returns 0; the error number; or -1 when the
 * bus is no video device. */
CARDI2C_EXPORT int cardi2c_select_input(uint32_t index) CARDI2C_NOEXCEPT;

/* What this process's last write of register 0x01 to a Video4Linux device
 * chose and why, as one line into `text`, where that needs saying: a
 * standard without a counterpart of the same sound system and line count,
 * one that spans several systems, a switch back to where the last one came
 * from, another standard than asked taken by the driver. Empty otherwise. */
CARDI2C_EXPORT void cardi2c_standard_note(char* text, size_t size) CARDI2C_NOEXCEPT;

/* Where the library's state lives, for messages: the shared object's name
 * ("" without a block) and the bus in use ("sim" or a device path). */
CARDI2C_EXPORT const char* cardi2c_shared_name(void) CARDI2C_NOEXCEPT;
CARDI2C_EXPORT const char* cardi2c_bus_name(void) CARDI2C_NOEXCEPT;
/* Where the bus was chosen: "CARDI2C_BUS", the settings file's path, or
 * "the built-in default". */
CARDI2C_EXPORT const char* cardi2c_bus_source(void) CARDI2C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* CARDI2C_ADMIN_H */
