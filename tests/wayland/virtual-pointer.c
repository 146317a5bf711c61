// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A pointer for end-to-end tests under a wlroots compositor: one virtual pointer device that
// lives as long as this process, driven by commands read line by line from standard input.
// Keeping one device for the whole test matters: a client only binds a seat's pointer once the
// seat has one, so a device created just before a click would lose that click.
//
//   virtual-pointer WIDTH HEIGHT      (the output's size; positions are in its pixels)
//   commands:  move X Y | press left|right | release left|right | click left|right
//
// Each command is sent and flushed to the compositor before the next line is read. "sync"
// answers "ok" on standard output once the compositor has seen everything before it.

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct globals
{
    struct wl_seat *seat;
    struct zwlr_virtual_pointer_manager_v1 *manager;
};

static void global_added(void *data, struct wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t version)
{
    struct globals *globals = data;
    (void)version;
    if (!globals->seat && strcmp(interface, wl_seat_interface.name) == 0)
        globals->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (!globals->manager
             && strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager
                = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_removed(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static uint32_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Parses a non-negative number no larger than max; returns -1 for anything else.
static long parse_number(const char *text, long max)
{
    char *end = NULL;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno || end == text || *end || value < 0 || value > max)
        return -1;
    return value;
}

static int button_code(const char *name)
{
    if (strcmp(name, "left") == 0)
        return BTN_LEFT;
    if (strcmp(name, "right") == 0)
        return BTN_RIGHT;
    return -1;
}

static void button(struct zwlr_virtual_pointer_v1 *pointer, int code, int pressed)
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), (uint32_t)code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
}

// Carries out one command line; returns 0 when it was understood.
static int run_command(struct wl_display *display, struct zwlr_virtual_pointer_v1 *pointer,
                       char *line, long width, long height)
{
    char *verb = strtok(line, " \t\n");
    char *first = strtok(NULL, " \t\n");
    char *second = strtok(NULL, " \t\n");
    if (!verb)
        return 0;
    if (strcmp(verb, "move") == 0 && first && second) {
        long x = parse_number(first, width - 1);
        long y = parse_number(second, height - 1);
        if (x < 0 || y < 0)
            return -1;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y,
                                                (uint32_t)width, (uint32_t)height);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(verb, "sync") == 0 && !first) {
        if (wl_display_roundtrip(display) < 0)
            return -1;
        printf("ok\n");
        fflush(stdout);
        return 0;
    } else if (first && !second
               && (strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0
                   || strcmp(verb, "click") == 0)) {
        int code = button_code(first);
        if (code < 0)
            return -1;
        if (verb[0] != 'r')
            button(pointer, code, 1);
        if (verb[0] != 'p')
            button(pointer, code, 0);
    } else {
        return -1;
    }
    return wl_display_flush(display) < 0 ? -1 : 0;
}

int main(int argc, char *argv[])
{
    long width = argc == 3 ? parse_number(argv[1], 65535) : -1;
    long height = argc == 3 ? parse_number(argv[2], 65535) : -1;
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT   (commands on standard input)\n", argv[0]);
        return 2;
    }

    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual-pointer: cannot connect to the Wayland display\n");
        return 1;
    }
    struct globals globals = {NULL, NULL};
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    int status = 0;
    if (!globals.manager) {
        fprintf(stderr, "virtual-pointer: the compositor offers no virtual pointer manager\n");
        status = 1;
    }

    struct zwlr_virtual_pointer_v1 *pointer = NULL;
    if (status == 0) {
        // Without a seat (a headless compositor has no input devices of its own), a null seat
        // asks for the compositor's default one, which the new device then brings into being.
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager,
                                                                         globals.seat);
        wl_display_roundtrip(display);
        char line[256];
        while (fgets(line, sizeof line, stdin)) {
            if (run_command(display, pointer, line, width, height) != 0) {
                fprintf(stderr, "virtual-pointer: bad command or lost display: %s\n", line);
                status = 1;
                break;
            }
        }
        zwlr_virtual_pointer_v1_destroy(pointer);
    }

    if (globals.manager)
        zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
