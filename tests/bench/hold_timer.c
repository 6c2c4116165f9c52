// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* hold_timer.so: preloaded into a program (LD_PRELOAD), it times how long
 * the program holds each exclusive flock, from the moment it is granted to
 * the unlock, and at the program's end appends one line to the file that
 * HOLD_TIMER_OUT names: "hold_ms=LONGEST run_ms=WHOLE". The block's lock is
 * the flock that the lock record's mutex holds around, so this is how long
 * other programs on the block waited for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>

static double started, since, longest;

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

__attribute__((constructor)) static void Start(void) {
    started = Now();
}

int flock(int fd, int operation) {
    static int (*real)(int, int);
    if (real == NULL) {
        real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    }
    if ((operation & LOCK_UN) != 0 && since != 0) {
        const double held = Now() - since;
        longest = held > longest ? held : longest;
        since = 0;
    }
    const int result = real(fd, operation);
    if (result == 0 && (operation & LOCK_EX) != 0) {
        since = Now();
    }
    return result;
}

__attribute__((destructor)) static void Report(void) {
    const char* path = getenv("HOLD_TIMER_OUT");
    FILE* out = path != NULL ? fopen(path, "a") : NULL;
    if (out != NULL) {
        fprintf(out, "hold_ms=%.4f run_ms=%.3f\n", longest, Now() - started);
        fclose(out);
    }
}
