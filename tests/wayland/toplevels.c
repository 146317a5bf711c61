// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The compositor's window list, for end-to-end tests under a wlroots compositor: prints one
// line per toplevel window, in the order the compositor announced them, and exits.
//
//   toplevels   ->   TITLE <tab> APP-ID <tab> STATES (comma-separated: maximized, minimized,
//                    activated, fullscreen; "-" for none)
//
// Tabs and newlines inside a title are printed as spaces, so every window stays one line.

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Connects to the Wayland display, collects the windows announced by the foreign toplevel manager
// in a linked list, and prints those still open. The registry listener binds the manager, whose
// listener appends a node per window, and each node's own listener then fills in its title, app id
// and states. These callbacks run only while main() waits in a round trip, so no locking is
// needed. They cannot return errors, so a failed allocation is noted in the shared state, which
// main() checks before it prints anything.
struct state;

// One window, allocated in manager_toplevel() and freed at the end of main(). It starts zeroed, so
// both texts are null until their events arrive.
struct toplevel
{
    // The window's callbacks receive only this node as their data; this is their way to the shared
    // out_of_memory flag.
    struct state *owner;
    struct zwlr_foreign_toplevel_handle_v1 *handle;
    char *title;
    char *app_id;
    unsigned states; // one bit per zwlr_foreign_toplevel_handle_v1_state value
    // A closed window stays in the list, so that its handle and texts are released with the
    // others; it is only skipped when printing.
    int closed;
    struct toplevel *next;
};

struct state
{
    struct zwlr_foreign_toplevel_manager_v1 *manager;
    struct toplevel *first;
    // Points at the link that the next node goes into: &first while the list is empty, then the
    // last node's next. Since it can point into this struct itself, the struct must not be copied
    // or moved once it is set.
    struct toplevel **last;
    int finished;
    int out_of_memory;
};

// Title and app id can be sent again, so the old text is freed first. A null text is stored as an
// empty string; after a failed strdup the field is null, which both free() and print_field()
// accept.
static void replace_text(struct state *state, char **field, const char *text)
{
    free(*field);
    *field = strdup(text ? text : "");
    if (!*field)
        state->out_of_memory = 1;
}

static void handle_title(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle,
                         const char *title)
{
    struct toplevel *toplevel = data;
    (void)handle;
    replace_text(toplevel->owner, &toplevel->title, title);
}

static void handle_app_id(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle,
                          const char *app_id)
{
    struct toplevel *toplevel = data;
    (void)handle;
    replace_text(toplevel->owner, &toplevel->app_id, app_id);
}

static void handle_output(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle,
                          struct wl_output *output)
{
    (void)data;
    (void)handle;
    (void)output;
}

static void handle_state(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle,
                         struct wl_array *states)
{
    struct toplevel *toplevel = data;
    (void)handle;
    // Each event carries the complete set of states, so bits from an earlier one must not survive.
    toplevel->states = 0;
    const uint32_t *value;
    wl_array_for_each(value, states)
    {
        // Shifting by the width of the type or more is undefined, so larger values are ignored.
        // The values 0 and 2 together give binary 101, which is 5.
        if (*value < 8 * sizeof toplevel->states)
            toplevel->states |= 1u << *value;
    }
}

static void handle_done(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle)
{
    (void)data;
    (void)handle;
}

static void handle_closed(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle)
{
    (void)handle;
    ((struct toplevel *)data)->closed = 1;
}

static void handle_parent(void *data, struct zwlr_foreign_toplevel_handle_v1 *handle,
                          struct zwlr_foreign_toplevel_handle_v1 *parent)
{
    (void)data;
    (void)handle;
    (void)parent;
}

// The entries are positional and must follow the event order of the generated listener struct.
// handle_output stands twice because entering and leaving an output have the same signature and
// neither matters here.
static const struct zwlr_foreign_toplevel_handle_v1_listener toplevel_listener = {
        handle_title, handle_app_id, handle_output, handle_output,
        handle_state, handle_done,   handle_closed, handle_parent,
};

static void manager_toplevel(void *data, struct zwlr_foreign_toplevel_manager_v1 *manager,
                             struct zwlr_foreign_toplevel_handle_v1 *handle)
{
    struct state *state = data;
    (void)manager;
    struct toplevel *toplevel = calloc(1, sizeof *toplevel);
    if (!toplevel) {
        state->out_of_memory = 1;
        // The event has already created this proxy, and without a node the clean-up in main()
        // would never find it.
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        return;
    }
    toplevel->owner = state;
    toplevel->handle = handle;
    *state->last = toplevel;
    state->last = &toplevel->next;
    // Attached right here because the window's title, app id and states follow as events on this
    // handle, and events that are dispatched without a listener are lost.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, toplevel);
}

static void manager_finished(void *data, struct zwlr_foreign_toplevel_manager_v1 *manager)
{
    (void)manager;
    ((struct state *)data)->finished = 1;
}

static const struct zwlr_foreign_toplevel_manager_v1_listener manager_listener = {
        manager_toplevel,
        manager_finished,
};

static void global_added(void *data, struct wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t version)
{
    struct state *state = data;
    if (!state->manager
        && strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        // Binds the lower of the offered version and 3: an offer of 1 binds 1, an offer of 5 binds
        // 3. A higher version could send events for which the listener tables have no entry.
        state->manager
                = wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                                   version < 3 ? version : 3);
        zwlr_foreign_toplevel_manager_v1_add_listener(state->manager, &manager_listener, state);
    }
}

static void global_removed(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static void print_field(const char *text)
{
    for (const char *c = text ? text : ""; *c; ++c)
        putchar(*c == '\t' || *c == '\n' || *c == '\r' ? ' ' : *c);
}

static void print_states(unsigned states)
{
    // The index is the protocol's state value, the same number that handle_state() shifts by, so
    // the order must stay. A mask of 5 prints "maximized,activated".
    static const char *const names[] = {"maximized", "minimized", "activated", "fullscreen"};
    int any = 0;
    for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (states & (1u << i)) {
            printf("%s%s", any ? "," : "", names[i]);
            any = 1;
        }
    }
    if (!any)
        putchar('-');
}

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "toplevels: cannot connect to the Wayland display\n");
        return 1;
    }
    struct state state = {NULL, NULL, NULL, 0, 0};
    // Has to be set before the first window is announced, as manager_toplevel() writes through it.
    state.last = &state.first;
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &state);
    int status = 0;
    // The first round trip finds the manager, the second brings every toplevel with its
    // title, app id and states.
    if (wl_display_roundtrip(display) < 0 || !state.manager) {
        fprintf(stderr, "toplevels: the compositor offers no foreign toplevel manager\n");
        status = 1;
    } else if (wl_display_roundtrip(display) < 0 || state.out_of_memory) {
        fprintf(stderr, "toplevels: lost the display or out of memory\n");
        status = 1;
    }

    // New nodes are appended at the tail, so walking from the head keeps the order of
    // announcement. After an error nothing is printed, not even a partial list.
    for (struct toplevel *t = state.first; t; t = t->next) {
        if (status == 0 && !t->closed) {
            print_field(t->title);
            putchar('\t');
            print_field(t->app_id);
            putchar('\t');
            print_states(t->states);
            putchar('\n');
        }
    }

    // Runs after errors too. The head moves on before its node is freed, and the handles go before
    // the manager, registry and connection they came from.
    while (state.first) {
        struct toplevel *t = state.first;
        state.first = t->next;
        zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
        free(t->title);
        free(t->app_id);
        free(t);
    }
    if (state.manager)
        zwlr_foreign_toplevel_manager_v1_destroy(state.manager);
    wl_registry_destroy(registry);
    // The destroy requests above are only buffered; this sends them before the connection is
    // closed.
    wl_display_flush(display);
    wl_display_disconnect(display);
    return status;
}
