// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
/* startup_watch: what a launcher sees of a program that it started with
 * startup notification. Prints, one a line and in the order the X server
 * delivers them, each startup-notification message sent to the root window
 * (_NET_STARTUP_INFO_BEGIN and _NET_STARTUP_INFO, 20 bytes a part, a
 * message ending at its NUL) and "map 0xWINDOW" for each top-level window
 * mapped. "ready" comes first, once it listens. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "startup_watch: cannot open the display\n");
        return 2;
    }
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    char message[4096];
    size_t length = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            printf("map 0x%lx\n", (unsigned long)event.xmap.window);
            fflush(stdout);
        } else if (event.type == ClientMessage && event.xclient.format == 8 &&
                   (event.xclient.message_type == begin || event.xclient.message_type == more)) {
            if (event.xclient.message_type == begin) {
                length = 0;
            }
            for (int i = 0; i < 20; ++i) {
                const char c = event.xclient.data.b[i];
                if (c == '\0') {
                    message[length] = '\0';
                    printf("%s\n", message);
                    fflush(stdout);
                    length = 0;
                    break;
                }
                if (length + 1 < sizeof message) {
                    message[length++] = c;
                }
            }
        }
    }
}
