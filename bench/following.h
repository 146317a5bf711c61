// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Report;

// Following the folders: the scan one arrival starts in a tree of 100,000 entries (tree, made by
// the caller) against a whole-tree scan, and the GUI thread's longest stall while 20,000 photos
// arrive at once and then 1,000 one by one, against inserting 20,000 rows into a plain
// QListWidget; with the time from the last write to every photo listed.
void benchFollowing(const QString &work, const QString &tree, Report &report);
