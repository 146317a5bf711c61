// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The photos of one folder, its subfolders left out, named as the discovery of the image folders
// names them (isJpegPath() of the whole path; regular files, links followed; hidden entries left
// out) and in its order: by the lower-case name, then by the exact name. photo, a path in folder,
// is among them whatever its name. At most maxPhotos (photo always among them), so an enormous
// folder cannot exhaust memory. Reads the folder: for a worker thread.
QStringList photosInFolder(const QString &folder, const QString &photo, int maxPhotos = 100'000);

// The folder part of path, without the last "/" (the root stays "/").
QString folderOf(const QString &path);
