// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// Paths as the bytes nativePath() gives, never QString: a name that is not UTF-8 must keep them.

// path made absolute (against the working folder) with ".", ".." and repeated slashes taken out
// by name alone, so it works for paths that do not exist; empty when the working folder is gone.
QByteArray cleanAbsolutePath(const QByteArray &path);

// Where path leads once every link is followed; empty when it does not exist.
QByteArray resolvedPath(const QByteArray &path);

// Whether path lies in folder or is folder, compared by name and by where the links of each lead,
// so neither a ".." nor a link gets a file past the check; false when either is empty.
bool isPathInside(const QByteArray &path, const QByteArray &folder);
