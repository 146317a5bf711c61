// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Report;

// Resident memory at rest: after a first start that decoded every thumbnail, against a later start
// on the filled cache; after a photo window on a 12, 48 and 108 MP photo has closed, against
// before it opened; and with a 12 MP photo open, against another viewer holding the same photo.
// Each is measured with the allocator set up as the program does and, in the same run, with each
// part of that set-up turned off (SNAPDECK_MEMORY_RELEASE), every start a child process.
void benchRestMemory(const QString &work, Report &report);

// The child's side: runs when the program was started with "--rest-memory-child MODE" and returns
// its exit code; makes the application object itself. Modes: "rest" (the browser until its work
// has ended and settled), "window" (photo windows opened and closed in turn).
int restMemoryChild(int &argc, char **argv, const QString &mode);
