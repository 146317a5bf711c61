// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class FolderWatcher;
class ImageLoader;
class PhotoList;
struct PhotoChanges;

// Lists the photos at start-up, from the folder watcher's first scan, and then keeps the browser's
// list in step with the folders while it runs: rows for photos that arrive,
// in the places a scan gives them, and none for photos that went (the photo list shows its
// placeholder when none is left). Rows that stay are left alone, so the current row and the
// thumbnails stay. Photos that go from rows next to each other leave in one removal.
// The folder watcher (folderwatcher.h) says what changed; the window's activation (a phone's app
// switch) has it look again at what no watch could follow.
//
// Large changes are taken in slices of about SliceTime ms, each its own turn of the event loop,
// so the list stays responsive while thousands of photos come in.
class ListFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int SliceTime = 2;

    // Follows the loader's roots into photos; window is watched for activation.
    ListFollower(PhotoList *photos, ImageLoader *loader, QWidget *window);

    FolderWatcher *folderWatcher() const { return watcher; }
    // Whether changes are waiting to be taken into the list.
    bool isApplying() const { return !queue.isEmpty(); }

    // Whether browser windows follow their folders; on unless a benchmark measures without.
    static bool isEnabled();
    static void setEnabled(bool enabled);

signals:
    // The photos at these paths changed since their thumbnails were made.
    void thumbnailsOutdated(QStringList paths);
    // Every change reported so far is in the list.
    void caughtUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Photos that came or went under one root, as the watcher reported them.
    struct Batch
    {
        int root;
        bool arrival;
        QStringList paths;
    };

    void follow(const PhotoChanges &changes);
    void applySlice();
    void refreshThumbnail(const QString &path);

    PhotoList *photos;
    FolderWatcher *watcher;
    QList<Batch> queue;
    qsizetype next = 0; // in queue's first batch
    bool firstScanDone = false;
    QTimer sliceTimer;
};

// Removes the photos' entries from the shared thumbnail cache on a worker thread, once each photo
// is gone from the disk (a photo still there keeps them: it only left the list).
void forgetCachedThumbnails(const QString &path);
void forgetCachedThumbnails(const QStringList &paths);
