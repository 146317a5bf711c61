// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The thread that runs the widgets must never decode, read or write pixels: a photo's decode
// there freezes the screen for a frame or many. The code paths that decode or touch the thumbnail
// cache (the thumbnail work, and the photo window's opening, stepping and zoom decodes) say what
// they are about to do with checkOffGuiThread(); while the check is on (a debug build, or
// SNAPDECK_CHECK_THREADS=1 in the environment, as the tests run) and armed, doing it on the
// application's own thread stops the program with a message naming the work.

// Arms the check: the parts that drive decodes call it as they are made, so tests of the decode
// functions alone may still call them on their main thread.
void markGuiThread();

// Stops the program when the check is on and armed and the calling thread is the application's.
void checkOffGuiThread(const char *work);
