// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPalette>

namespace Platform {

// The least contrast between a selected or pressed row's text and its background: WCAG's minimum
// for normal text.
constexpr double ReadableContrast = 4.5;

// WCAG's contrast ratio of two opaque colours, from 1 (the same) to 21 (black and white); the
// order of the two does not matter.
double contrastRatio(const QColor &a, const QColor &b);

// highlight itself when text on it has at least minimum contrast; otherwise highlight of the same
// hue and saturation made darker (text lighter than it) or lighter (text darker) just enough.
QColor readableHighlight(const QColor &highlight, const QColor &text,
                         double minimum = ReadableContrast);

// palette with the highlight of its active and inactive groups made readable under their
// highlighted text.
QPalette withReadableSelection(QPalette palette);

// A dark palette for a desktop that prefers dark, its selection readable.
QPalette darkPalette();

} // namespace Platform
