// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/photoreader.h"
#include "decode/stillwanted.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

// A picture handed out by a decode still running, on its thread: upright, at the decode's own
// scale (it is to be fitted where the photo goes), rougher than the decode's end.
using EarlyPicture = std::function<void(const QImage &picture)>;

// How many earlier pictures at most one decode hands out, and how far apart: each costs an output
// pass at the decode's scale, so a few, where they show the most progress.
namespace ProgressiveFitted {
constexpr int MaxEarlyPictures = 3;
constexpr int EarlyIntervalMs = 250;
} // namespace ProgressiveFitted

// A progressive JPEG fitted into box (device pixels), upright, decoded once: libjpeg's
// buffered-image mode reads the scans in order into one coefficient buffer, and early gets a
// picture of what has come once every component's first DC scan is in, then at most every
// EarlyIntervalMs. At 1/8 scale, where the output reads only a few of each block's coefficients
// (the luma's DC, the chroma's first ones), the decode ends once those are whole, before the last
// scans (the luma's refinement, the biggest), with the finished picture. The scale is the one Qt's
// reader would take for the fitted size, and the result is scaled smoothly to that size as Qt's is.
// Null when the data is no progressive JPEG of one or three components, holds too many scans or too
// little data for its frame, would pass the decoder's memory ceiling, is damaged beyond libjpeg's
// warnings, or wanted said no: the caller decodes it as usual then.
QImage decodeProgressiveFitted(const QByteArray &data, const QSize &box,
                               const EarlyPicture &early = {}, const StillWanted &wanted = {});

// The photo window's fitted decode: a progressive JPEG through decodeProgressiveFitted, its
// earlier pictures to early; a baseline one with restart markers in bands on several threads
// (decodeRestartBandsFitted); anything else (or a photo those refuse) through
// decodeFittedOrRough.
FittedPhoto decodeFittedOnce(const QByteArray &data, const QSize &deviceArea,
                             const EarlyPicture &early = {}, const StillWanted &wanted = {});
