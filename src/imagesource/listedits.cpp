// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/listedits.h"

#include <QHash>

QList<ListEdit> listEdits(const QStringList &current, const QStringList &fresh)
{
    // The rows that stay: the longest common run found greedily, which for two lists in the same
    // order is all the paths they share.
    QHash<QString, int> wanted;
    for (const QString &path : fresh)
        ++wanted[path];

    QList<ListEdit> edits;
    QStringList kept;
    int row = 0;
    int goneRun = 0;
    auto flushGone = [&] {
        if (goneRun > 0)
            edits.append({ListEdit::Remove, row, goneRun, {}});
        goneRun = 0;
    };
    for (const QString &path : current) {
        auto it = wanted.find(path);
        if (it != wanted.end() && it.value() > 0) {
            --it.value();
            flushGone();
            kept << path;
            ++row;
        } else {
            ++goneRun;
        }
    }
    flushGone();

    // Then the new paths, in their places among the kept ones: after the first n paths of fresh,
    // the list's first n rows are those paths.
    qsizetype at = 0;
    int position = 0;
    int runStart = 0;
    QStringList run;
    for (const QString &path : fresh) {
        if (at < kept.size() && kept.at(at) == path) {
            if (!run.isEmpty())
                edits.append({ListEdit::Insert, runStart, 0, run});
            run.clear();
            ++at;
        } else {
            if (run.isEmpty())
                runStart = position;
            run << path;
        }
        ++position;
    }
    if (!run.isEmpty())
        edits.append({ListEdit::Insert, runStart, 0, run});
    if (at < kept.size()) {
        // The kept rows came in another order than fresh has them: start over from nothing.
        edits = {{ListEdit::Remove, 0, int(current.size()), {}}};
        if (!fresh.isEmpty())
            edits.append({ListEdit::Insert, 0, 0, fresh});
    }
    return edits;
}

QStringList appliedEdits(QStringList current, const QList<ListEdit> &edits)
{
    for (const ListEdit &edit : edits) {
        if (edit.kind == ListEdit::Remove) {
            current.remove(edit.row, edit.count);
        } else {
            for (qsizetype i = 0; i < edit.paths.size(); ++i)
                current.insert(edit.row + i, edit.paths.at(i));
        }
    }
    return current;
}
