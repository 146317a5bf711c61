// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Report;

// The photo window: tap to first paint of a 12 MP photo, the next photo by key with its decode
// ahead, zoom steps, and memory at 100 %; adds its rows to report. Inputs go under work.
void benchPhotoView(const QString &work, Report &report);
