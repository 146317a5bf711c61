// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into every test program: the decoder memory ceiling is set as the program's main() sets
// it, once, before anything starts a thread (a static initializer runs before main).
#include "decode/decodermemory.h"
#include "decode/memoryrelease.h"
#include "decode/workerpool.h"

Q_CONSTRUCTOR_FUNCTION(limitDecoderMemory)

namespace {

// The allocator and the pools as the program's main() sets them up.
void setUpMemoryRelease()
{
    MemoryRelease::setUp();
    workerPool();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(setUpMemoryRelease)
