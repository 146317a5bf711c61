// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Report;

// Thumbnails for a camera roll: the event-loop block per thumbnail on a first and a later start,
// at pixel ratios 1 and 2, memory per thumbnailed row, and sharpness. Each measurement runs in a
// child process of this program (the pixel ratio is fixed when a process starts).
void benchThumbnails(const QString &work, Report &report);

// The child's side: runs when the program was started with "--thumbnail-child MODE" and returns
// its exit code; makes the application object itself. Modes: "blocks" (one line per row),
// "memory" and "visible" (later start over a cached roll, jumps, fling).
int thumbnailChild(int &argc, char **argv, const QString &mode);
