// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* transfer_counter.so: preloaded into a program (LD_PRELOAD), it counts the
 * program's I2CACCESS calls and, whenever the program gets SIGUSR1 (within
 * 50 ms, from a thread of its own) and at its end, writes
 * "transfers=N cpu_ms=M" (the count so far and the process's processor
 * time) over the file that TRANSFER_COUNTER_OUT names.
 * tests/bench/keep_fresh.sh reads it between the window's states. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "cardi2c.h"

static atomic_ulong transfers;
static volatile sig_atomic_t asked;

static void Write(void) {
    const char* path = getenv("TRANSFER_COUNTER_OUT");
    if (path == NULL) {
        return;
    }
    struct timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    FILE* out = fopen(path, "w");
    if (out != NULL) {
        fprintf(out, "transfers=%lu cpu_ms=%.1f\n", (unsigned long)atomic_load(&transfers),
                (double)cpu.tv_sec * 1e3 + (double)cpu.tv_nsec / 1e6);
        fclose(out);
    }
}

static void Ask(int signal) {
    (void)signal;
    asked = 1;
}

// Writes the count when asked, whether or not transfers come.
static void* Poll(void* unused) {
    (void)unused;
    const struct timespec pause = {0, 50 * 1000 * 1000};
    for (;;) {
        nanosleep(&pause, NULL);
        if (asked) {
            asked = 0;
            Write();
        }
    }
    return NULL;
}

__attribute__((constructor)) static void Start(void) {
    signal(SIGUSR1, Ask);
    pthread_t poller;
    if (pthread_create(&poller, NULL, Poll, NULL) == 0) {
        pthread_detach(poller);
    }
}

__attribute__((destructor)) static void End(void) {
    Write();
}

int I2CACCESS(BusRequest* request) {
    static int (*real)(BusRequest*);
    if (real == NULL) {
        real = (int (*)(BusRequest*))dlsym(RTLD_NEXT, "I2CACCESS");
    }
    atomic_fetch_add(&transfers, 1);
    return real(request);
}
