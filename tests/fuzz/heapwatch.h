// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>

namespace FuzzSupport {

// What one input may take from the heap: the decoder's ceiling (Limits::DecoderMemoryLimit,
// 384 MB) and 64 MB for everything else. Measured per input, as the most heap in use at once
// beyond what was in use before it: the process around the reader (the fuzzer, the sanitizers'
// own memory, Qt) is not the input's doing.
constexpr size_t HeapCeilingBytes = size_t(384 + 64) * 1024 * 1024;

// Bytes of heap in use now, and the most in use at once since resetPeak(); kept by allocation
// hooks (the sanitizer's, or in a plain build our own allocator's entry points).
long long heapInUse();
long long heapPeak();
void resetHeapPeak();

// Holds one input to the heap ceiling: fails the input if, while it lived, the heap in use rose
// more than HeapCeilingBytes above where it started.
class HeapCeiling
{
public:
    HeapCeiling();
    ~HeapCeiling();

private:
    long long start;
};

} // namespace FuzzSupport
