// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// libjpeg takes its memory ceiling only from the environment (JPEGMEM), which is unsafe to change
// while another thread may read it: so it is set once where a program starts, and decodes read it.

// Sets the ceiling (Limits::DecoderMemoryLimit), unless the user set one of their own.
// Call it before any thread starts.
void limitDecoderMemory();

// The same ceiling, in bytes, for code that drives libjpeg itself.
qint64 decoderMemoryLimitBytes();
