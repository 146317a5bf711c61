// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every fuzz target starts as the program does: the decoder memory ceiling set once, before
// libFuzzer (or the regression runner) starts a thread.
#include "decode/decodermemory.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    limitDecoderMemory();
    return 0;
}
