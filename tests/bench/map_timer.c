// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* map_timer: starts a program on the X server of $DISPLAY and reports, in
 * one line, how long it took from the start of the process until its first
 * top-level window was mapped, and until the first frame was drawn into
 * that window (the first damage to it, as the DAMAGE extension reports
 * it), and its peak resident memory: while it runs, a moment after that
 * frame (peak_kb, the kernel's high-water mark), and over its whole life
 * (exit_peak_kb), once its window has been closed as a window manager's
 * close button closes it (WM_DELETE_WINDOW), so that any program ends in
 * order through its toolkit's teardown; one that is still there 5 s later
 * is ended with SIGTERM.
 *
 *   map_timer PROGRAM [ARGUMENTS]
 *     ->  "map_ms=123.4 frame_ms=130.1 peak_kb=45678 exit_peak_kb=45999"
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* A window that went before it could be watched is no failure. */
static int IgnoreError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static double Milliseconds(const struct timespec* from, const struct timespec* to) {
    return (double)(to->tv_sec - from->tv_sec) * 1e3 + (double)(to->tv_nsec - from->tv_nsec) / 1e6;
}

/* The process's peak resident memory so far (VmHWM), in KiB; -1 unknown. */
static long HighWaterKb(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (status == NULL) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status) != NULL) {
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
            break;
        }
    }
    fclose(status);
    return kb;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: map_timer PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "map_timer: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreError);
    int damageEvents = 0, damageErrors = 0;
    if (!XDamageQueryExtension(display, &damageEvents, &damageErrors)) {
        fprintf(stderr, "map_timer: the X server has no DAMAGE extension\n");
        return 2;
    }
    /* Without a window manager, top-level windows are the root's children. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    struct timespec start, mapped, drawn;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    /* Each new top-level window is watched for damage from its creation on,
     * before anything can be drawn into it. */
    Window shown = None;
    for (int drawnYet = 0; !drawnYet;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && !event.xmap.override_redirect && shown == None) {
            clock_gettime(CLOCK_MONOTONIC, &mapped);
            shown = event.xmap.window;
        } else if (event.type == damageEvents + XDamageNotify && shown != None &&
                   ((XDamageNotifyEvent*)&event)->drawable == shown) {
            clock_gettime(CLOCK_MONOTONIC, &drawn);
            drawnYet = 1;
        }
    }
    usleep(300 * 1000); /* let it paint, so that the peak counts the shown window */
    const long peak = HighWaterKb(child);
    XEvent close = {0};
    close.xclient.type = ClientMessage;
    close.xclient.window = shown;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, shown, False, NoEventMask, &close);
    XFlush(display);
    int status = 0;
    struct rusage usage;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
        ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == 0) {
            usleep(10 * 1000);
        }
    }
    if (ended == 0) {
        kill(child, SIGTERM);
        wait4(child, &status, 0, &usage);
    }
    printf("map_ms=%.2f frame_ms=%.2f peak_kb=%ld exit_peak_kb=%ld\n",
           Milliseconds(&start, &mapped), Milliseconds(&start, &drawn), peak, usage.ru_maxrss);
    XCloseDisplay(display);
    return 0;
}
