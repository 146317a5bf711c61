// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// Whether PNG data declares no chunk longer than the data itself. libpng allocates a chunk's
// declared length before it finds the data ends short, so a few hundred bytes declaring a 2 GB
// chunk would cost 2 GB; with this walk nothing it allocates for one chunk is larger than the
// file. A file cut short in its last chunk still passes, to show what arrived. True for data that
// is not PNG, which other decoders judge.
bool pngChunksWithinData(const QByteArray &data);
