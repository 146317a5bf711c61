// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace Platform {

// What a Wayland compositor says when a window asks to be decorated by the compositor rather
// than draw its own title bar (xdg-decoration's server-side mode).
enum class ServerDecoration {
    // No compositor answered: no Wayland display, or it broke off or timed out.
    Unknown,
    // The compositor does not speak xdg-decoration: it expects windows to decorate themselves
    // (GNOME's mutter, Weston).
    NotOffered,
    // It speaks xdg-decoration but told the window to draw its own decoration all the same.
    ClientSide,
    // It takes the decoration on itself: it draws one (KWin, sway), or a shell that needs none
    // (phoc on a phone, whose windows are maximized and closed from its overview).
    ServerSide,
};

// Asks the compositor of WAYLAND_DISPLAY (or wayland-0) on a connection of its own: an unmapped
// window of its own asks for server-side decoration, and the compositor's configure answers.
// Nothing is shown. Gives up after timeoutMs without an answer (a compositor that hangs would
// hang Qt too; one under load may be slow).
ServerDecoration askServerDecoration(int timeoutMs = 3000);

} // namespace Platform
