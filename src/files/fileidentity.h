// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>

// Which file a name stood for at one moment: another program may replace the file under the
// same name (a rename over it, a copy written anew) while the user is being asked about it.
struct FileIdentity
{
    bool valid = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
};

// Whether a and b are the same file unchanged: both valid, and the same device, inode, size and
// modification time.
bool sameFile(const FileIdentity &a, const FileIdentity &b);

// The identity of what path names, the name itself and not where a link leads, without opening
// it (lstat); invalid when nothing can be stat'ed there.
FileIdentity fileIdentity(const QString &path);

enum class RemoveOutcome {
    Removed, // the file that was asked about is gone from its folder
    AlreadyGone, // nothing has the name any more
    Changed, // another file, or this one changed, has the name: nothing was removed
    Failed, // the system refused; error says why
};

struct RemoveResult
{
    RemoveOutcome outcome = RemoveOutcome::Failed;
    int error = 0; // errno for Failed
};

// Removes the name at path only while it still stands for expected (see sameFile()). An invalid
// expected removes nothing that is there (Changed), as nothing was known of it.
RemoveResult removeIfUnchanged(const QString &path, const FileIdentity &expected);
