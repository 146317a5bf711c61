// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/serverdecoration.h"

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>

#include <chrono>
#include <cstring>

namespace Platform {

namespace {

// Finds out over a separate Wayland connection who decorates windows. askServerDecoration()
// connects and gives ask() a deadline; ask() makes two bounded round trips, the first to collect
// the globals, the second to get the reply to an unmapped toplevel's request. The listeners run
// only while roundtrip() dispatches events, and they report by writing through their data pointers
// into locals of the waiting functions. Those locals must therefore outlive the proxies that point
// at them.
struct Globals
{
    wl_compositor *compositor = nullptr;
    xdg_wm_base *shell = nullptr;
    zxdg_decoration_manager_v1 *decorations = nullptr;
};

void handleGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    // Each interface is bound once; a repeated announcement is ignored, as overwriting the pointer
    // would lose the first proxy.
    auto *globals = static_cast<Globals *>(data);
    // Version 1 of each is all that is asked of them here.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor) {
        globals->compositor = static_cast<wl_compositor *>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !globals->shell) {
        globals->shell = static_cast<xdg_wm_base *>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0
               && !globals->decorations) {
        globals->decorations = static_cast<zxdg_decoration_manager_v1 *>(
                wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    }
}

// Empty but required: libwayland aborts when an event arrives for a null listener slot.
void handleGlobalRemove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener {handleGlobal, handleGlobalRemove};

void handlePing(void *, xdg_wm_base *shell, uint32_t serial)
{
    // The pong must carry the ping's serial, or the compositor may take the client for
    // unresponsive.
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener shellListener {handlePing};

// The configure is not acknowledged, since no buffer or further commit follows it.
void handleSurfaceConfigure(void *, xdg_surface *, uint32_t)
{
}

const xdg_surface_listener surfaceListener {handleSurfaceConfigure};

void handleToplevelConfigure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *)
{
}
void handleToplevelClose(void *, xdg_toplevel *)
{
}
// Events of later versions than the one bound; never sent, but the listener has room for them.
void handleToplevelBounds(void *, xdg_toplevel *, int32_t, int32_t)
{
}
void handleToplevelCapabilities(void *, xdg_toplevel *, wl_array *)
{
}

const xdg_toplevel_listener toplevelListener {handleToplevelConfigure, handleToplevelClose,
                                              handleToplevelBounds, handleToplevelCapabilities};

// Each configure overwrites the mode, so the last one received before the round trip ends counts.
void handleDecorationConfigure(void *data, zxdg_toplevel_decoration_v1 *, uint32_t mode)
{
    *static_cast<uint32_t *>(data) = mode;
}

const zxdg_toplevel_decoration_v1_listener decorationListener {handleDecorationConfigure};

void handleDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener doneListener {handleDone};

// wl_display_roundtrip, but one that gives up at deadline: a compositor that hangs must not
// hang the program's start with it.
bool roundtrip(wl_display *display, std::chrono::steady_clock::time_point deadline)
{
    // The listener writes to this local, so the callback is destroyed before returning; after a
    // timeout, a late done event would otherwise write into a dead frame.
    bool done = false;
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &doneListener, &done);
    bool broken = false;
    while (!done && !broken) {
        // Events already queued are handled first; only then may this thread read.
        while (!done && !broken && wl_display_prepare_read(display) != 0)
            broken = wl_display_dispatch_pending(display) < 0;
        if (done || broken)
            break; // not prepared to read: nothing to cancel
        // Recomputed on each pass, so a trickle of unrelated events cannot stretch the wait past
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        pollfd fd {wl_display_get_fd(display), POLLIN, 0};
        // The flush comes first because the compositor cannot answer requests still in the
        // client's buffer. The check on the time left must precede poll(), which takes a negative
        // timeout as an endless wait. A timeout and a poll error both end the trip, and the
        // prepared read has to be cancelled then.
        if (wl_display_flush(display) < 0 || left.count() <= 0
            || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        // Reading only queues the events; the dispatch after it runs the listeners, including the
        // one that sets done.
        broken = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
    }
    // Answered or not, the proxy is ours to free: a done event does not free it.
    wl_callback_destroy(callback);
    return done;
}

ServerDecoration ask(wl_display *display, std::chrono::steady_clock::time_point deadline)
{
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // Stays Unknown unless a round trip completes and yields a definite answer.
    ServerDecoration answer = ServerDecoration::Unknown;
    // The registry request went out before the sync, so the initial globals arrive before its done
    // event. A pointer still null after a completed trip means the interface was not announced.
    if (roundtrip(display, deadline)) {
        if (!globals.compositor || !globals.shell || !globals.decorations) {
            answer = ServerDecoration::NotOffered;
        } else {
            xdg_wm_base_add_listener(globals.shell, &shellListener, nullptr);
            // A window is never mapped without a buffer, so the compositor shows nothing of it;
            // its first commit still gets the configure that carries the decoration mode.
            wl_surface *surface = wl_compositor_create_surface(globals.compositor);
            xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(globals.shell, surface);
            xdg_surface_add_listener(shellSurface, &surfaceListener, nullptr);
            xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
            xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
            // Zero is neither of the protocol's modes (client-side is 1, server-side 2), so if no
            // decoration configure arrives the answer remains Unknown.
            uint32_t mode = 0;
            zxdg_toplevel_decoration_v1 *decoration
                    = zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations,
                                                                         toplevel);
            zxdg_toplevel_decoration_v1_add_listener(decoration, &decorationListener, &mode);
            zxdg_toplevel_decoration_v1_set_mode(decoration,
                                                 ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
            wl_surface_commit(surface);
            if (roundtrip(display, deadline)) {
                if (mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE)
                    answer = ServerDecoration::ServerSide;
                else if (mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE)
                    answer = ServerDecoration::ClientSide;
            }
            // The protocol wants the decoration gone before its toplevel.
            zxdg_toplevel_decoration_v1_destroy(decoration);
            xdg_toplevel_destroy(toplevel);
            xdg_surface_destroy(shellSurface);
            wl_surface_destroy(surface);
        }
    }
    // Any of the three may be null here, after a failed first trip or when the compositor lacks an
    // interface.
    if (globals.decorations)
        zxdg_decoration_manager_v1_destroy(globals.decorations);
    if (globals.shell)
        xdg_wm_base_destroy(globals.shell);
    if (globals.compositor)
        wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    // Sends the buffered destroy requests before the caller disconnects.
    wl_display_flush(display);
    return answer;
}

} // namespace

ServerDecoration askServerDecoration(int timeoutMs)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return ServerDecoration::Unknown;
    // One deadline covers both round trips: with 3000 ms, a first trip of 400 ms leaves 2600 ms
    // for the second.
    const ServerDecoration answer
            = ask(display, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    wl_display_disconnect(display);
    return answer;
}

} // namespace Platform
