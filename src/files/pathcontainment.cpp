// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/pathcontainment.h"

#include <QByteArrayList>

#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// path by name, and by where it leads if it exists.
QByteArrayList pathForms(const QByteArray &path)
{
    QByteArrayList forms;
    const QByteArray clean = cleanAbsolutePath(path);
    if (!clean.isEmpty())
        forms << clean;
    const QByteArray resolved = resolvedPath(path);
    // A path free of links and dots resolves to itself; one copy is enough to compare.
    if (!resolved.isEmpty() && resolved != clean)
        forms << resolved;
    return forms;
}

// Both clean and absolute: a plain prefix would take "/a/bc" to be inside "/a/b".
bool isInsideByName(const QByteArray &path, const QByteArray &folder)
{
    // The test below would fail for the root: "/a" starts with "/", but its byte at index 1 is
    // 'a', not a slash.
    if (folder == "/")
        return true;
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

} // namespace

QByteArray cleanAbsolutePath(const QByteArray &path)
{
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return QByteArray();
        absolute = QByteArray(cwd) + '/' + absolute;
    }
    QByteArrayList parts;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Drops the last name kept, so "/a/b/../c" gives "/a/c". At the root there is nothing to
        // drop, and "/../a" gives "/a".
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    // With no parts left this is "/", never an empty result, which stands for failure.
    return '/' + parts.join('/');
}

QByteArray resolvedPath(const QByteArray &path)
{
    // Given a null buffer, realpath() allocates the result with malloc(), so it must go back
    // through free().
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr),
                                                         &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

bool isPathInside(const QByteArray &path, const QByteArray &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QByteArrayList folders = pathForms(folder);
    // One match among the pairings is enough. If "/a/l" links to "/b" and "/a/l/x" exists, that
    // file is inside both "/a" and "/b".
    for (const QByteArray &form : pathForms(path)) {
        for (const QByteArray &candidate : folders) {
            if (isInsideByName(form, candidate))
                return true;
        }
    }
    return false;
}
