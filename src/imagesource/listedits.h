// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QStringList>

// One step from a list of paths toward another: remove count rows at row, or insert paths there.
struct ListEdit
{
    enum Kind { Remove, Insert };
    Kind kind;
    int row;
    int count; // Remove
    QStringList paths; // Insert

    bool operator==(const ListEdit &other) const
    {
        return kind == other.kind && row == other.row && count == other.count
                && paths == other.paths;
    }
};

// The edits that turn current into fresh, applied in order, each on the list the edits before it
// left: the rows that stay keep their place (and with it the current row and thumbnails), runs of
// neighbouring rows go or come in one edit. Paths may repeat (a photo two roots reach); the earlier
// rows with a path are the ones kept. Both lists are in scan order, so a path that stays never
// moves past another that stays; should they ever disagree, the edits still give fresh.
QList<ListEdit> listEdits(const QStringList &current, const QStringList &fresh);

// current with edits applied.
QStringList appliedEdits(QStringList current, const QList<ListEdit> &edits);
