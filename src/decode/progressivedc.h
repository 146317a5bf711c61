// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A progressive JPEG from its first (DC) scans only, at 1/8 scale, where each pixel is its block's
// average and so all the DC scans hold: most of the file is never read. Upright, fitted into box;
// null when the data is not progressive, the photo's long side is under 8 times box's, it holds
// too many scans or too much for the memory ceiling, or libjpeg refuses it: decode it as usual.
QImage decodeProgressiveDc(const QByteArray &jpeg, const QSize &box);
