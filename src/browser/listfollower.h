// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QStringList>

class FolderWatcher;
class ImageLoader;
class QListWidget;

// Keeps the browser's list in step with the folders while it runs: rows for photos that arrive,
// in the places a scan gives them, and none for photos that went; the placeholder row when the
// list becomes empty. Rows that stay are left alone, so the current row and the thumbnails stay.
// The folder watcher (folderwatcher.h) says what the folders hold; the window's activation (a
// phone's app switch) has them looked at again, for what no watch could follow.
class ListFollower : public QObject
{
    Q_OBJECT

public:
    static const QString Placeholder;

    // Follows the loader's roots into list; window is watched for activation.
    ListFollower(QListWidget *list, ImageLoader *loader, QWidget *window);

    FolderWatcher *folderWatcher() const { return watcher; }

    // Whether browser windows follow their folders; on unless a benchmark measures without.
    static bool isEnabled();
    static void setEnabled(bool enabled);

signals:
    // Rows without thumbnails were added.
    void rowsAdded();
    // The photos at these paths changed since their thumbnails were made.
    void thumbnailsOutdated(QStringList paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(const QStringList &scanned);
    void refreshThumbnail(const QString &path);

    QListWidget *list;
    ImageLoader *loader;
    FolderWatcher *watcher;
};

// Removes the photo's entries from the shared thumbnail cache on a worker thread, once the photo
// is gone from the disk (a photo still there keeps them: it only left the list).
void forgetCachedThumbnails(const QString &path);
