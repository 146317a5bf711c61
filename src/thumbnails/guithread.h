// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The thread that runs the widgets must never decode, read or write a thumbnail: a photo's decode
// there freezes the screen for a frame or many. The thumbnail code paths say what they are about
// to do with checkOffGuiThread(); while the check is on (a debug build, or SNAPDECK_CHECK_THREADS=1
// in the environment, as the tests run) doing it on the marked thread stops the program with a
// message naming the work.

// Marks the calling thread as the one that runs the widgets.
void markGuiThread();

// Stops the program when the check is on and the calling thread is the marked one.
void checkOffGuiThread(const char *work);
