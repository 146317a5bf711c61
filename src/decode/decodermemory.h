// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// libjpeg reads its working-memory ceiling from the environment (JPEGMEM) each time a decode
// starts, and Qt's image reader gives no other way to set it. The environment is shared by the
// whole process and is not safe to change while another thread may read it, so the ceiling is set
// once, where a program starts, before any thread exists: in main() (or a test's or fuzz target's
// start). The decode functions only read it.

// Sets the ceiling (Limits::DecoderMemoryLimit), unless the user set one of their own.
// Call it before any thread starts.
void limitDecoderMemory();

// The same ceiling, in bytes, for code that drives libjpeg itself.
qint64 decoderMemoryLimitBytes();
