// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// How much decoding the process has done, counted where the decodes run: for tests and benchmarks
// that check a photo is decoded once, or only the part of it in view.
namespace DecodeCounts {

// Decodes of a whole photo's scans begun (fitted, scaled or at full size), whatever they output.
quint64 wholeDecodes();
// Pixels the decoder put out for region decodes, before any scaling after it: the part of the
// photo it passed through, at the scale it decoded at.
quint64 regionPixels();

void countWholeDecode();
void countRegionPixels(quint64 pixels);

} // namespace DecodeCounts
