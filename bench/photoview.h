// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Report;

// The photo window: tap to first paint of a 12 MP photo, the next photo by key with its decode
// ahead, zoom steps, and memory at 100 %; adds its rows to report. Inputs go under work.
void benchPhotoView(const QString &work, Report &report);

// The photo window on a phone's screen (720×1440 at ratio 2) and a laptop's (1280×800 at ratio 1),
// each in a child on Qt's offscreen platform, on all cores and confined to two
// (SNAPDECK_BENCH_CONFINED=0 leaves that out): tap to first paint and to sharp, the GUI thread's
// longest stall and the peak memory's growth for 12, 48 and 108 MP photos, and two steps at once
// onto the big ones, each beside Qt's plain fitted decode in the same child.
void benchPhotoWindowScreens(const QString &work, Report &report);

// The child's side of it: setting names the screen.
int photoWindowChild(int argc, char *argv[], const QString &work, const QString &setting);
