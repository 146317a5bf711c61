// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A baseline JPEG with restart markers fitted into box (device pixels), upright, its scan cut at
// the markers into bands of MCU rows (restartmarkers.h) that the pool's free threads decode at
// once (parallelbands.h), each with one group of rows more at either edge, so the chroma upsampled
// across a cut is the whole decode's: the bands' rows are pixel for pixel libjpeg's own decode at
// that scale. The scale is the smallest of libjpeg's n/8 that covers the fitted size; each band
// then shrinks its rows to that size by area averaging (areascale.h), as Qt's smooth scaling
// would, on its own thread (an enlarged photo is scaled up by Qt after). full, when
// given, gets the upright full size. Null for anything unusual (readRestartLayout's refusals, more
// scans than any photo has, too little data for the frame, an output past the allocation limit,
// a band libjpeg refuses): the caller decodes it as usual then.
QImage decodeRestartBandsFitted(const QByteArray &data, const QSize &box, QSize *full = nullptr);
