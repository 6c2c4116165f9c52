// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* hold_timer.so: preloaded into a program (LD_PRELOAD), it times how long
 * the program holds the block's lock (the lock record's robust mutex, the
 * one robust mutex of a program of this library), from the moment it is
 * taken to the unlock, and at the program's end appends one line to the
 * file that HOLD_TIMER_OUT names: "hold_ms=LONGEST run_ms=WHOLE". This is
 * how long other programs on the block waited for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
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

/* glibc's kind bit of a robust mutex. */
static int Robust(const pthread_mutex_t* mutex) {
    return (mutex->__data.__kind & 16) != 0;
}

static int Taken(pthread_mutex_t* mutex, int result) {
    if (Robust(mutex) && (result == 0 || result == EOWNERDEAD)) {
        since = Now();
    }
    return result;
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    static int (*real)(pthread_mutex_t*);
    if (real == NULL) {
        real = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_trylock");
    }
    return Taken(mutex, real(mutex));
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline) {
    static int (*real)(pthread_mutex_t*, const struct timespec*);
    if (real == NULL) {
        real = (int (*)(pthread_mutex_t*, const struct timespec*))dlsym(RTLD_NEXT,
                                                                        "pthread_mutex_timedlock");
    }
    return Taken(mutex, real(mutex, deadline));
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    static int (*real)(pthread_mutex_t*);
    if (real == NULL) {
        real = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_unlock");
    }
    if (Robust(mutex) && since != 0) {
        const double held = Now() - since;
        longest = held > longest ? held : longest;
        since = 0;
    }
    return real(mutex);
}

__attribute__((destructor)) static void Report(void) {
    const char* path = getenv("HOLD_TIMER_OUT");
    FILE* out = path != NULL ? fopen(path, "a") : NULL;
    if (out != NULL) {
        fprintf(out, "hold_ms=%.4f run_ms=%.3f\n", longest, Now() - started);
        fclose(out);
    }
}
