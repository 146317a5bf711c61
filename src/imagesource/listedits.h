// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// The order a scan lists photos in, told from their paths alone, so that a photo that arrives
// finds its row by a binary search instead of a walk over every row.

// Compares two paths below the same folder, each given without that folder's prefix: negative,
// zero or positive as a scan lists a before, as or after b. A scan goes depth first through each
// folder's entries in name order ignoring case (names equal but for case by their exact text),
// so the paths compare name by name.
int compareScanOrder(QStringView a, QStringView b);

// The first of the rows [first, last) whose path (pathAt(row), under the same folder, with its
// first prefixLength characters left out as for path) a scan lists at or after path; last when
// none. The rows must be in scan order.
int scanOrderBound(int first, int last, const QString &path, qsizetype prefixLength,
                   const std::function<QString(int)> &pathAt);
