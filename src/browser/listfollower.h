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
class QListWidget;
struct PhotoChanges;

// Keeps the browser's list in step with the folders while it runs: rows for photos that arrive,
// in the places a scan gives them, and none for photos that went; the placeholder row when the
// list becomes empty. Rows that stay are left alone, so the current row and the thumbnails stay.
// The folder watcher (folderwatcher.h) says what changed; the window's activation (a phone's app
// switch) has it look again at what no watch could follow.
//
// The rows are in scan order, each root's photos together, so a photo's row is found by a binary
// search (listedits.h): a change costs in proportion to the photos it names, not to the rows.
// Large changes are taken in slices of about SliceTime ms, each its own turn of the event loop,
// so the list stays responsive while thousands of photos come in.
class ListFollower : public QObject
{
    Q_OBJECT

public:
    static const QString Placeholder;
    static constexpr int SliceTime = 2;

    // Follows the loader's roots into list; window is watched for activation.
    ListFollower(QListWidget *list, ImageLoader *loader, QWidget *window);

    FolderWatcher *folderWatcher() const { return watcher; }
    // Whether changes are waiting to be taken into the list.
    bool isApplying() const { return !queue.isEmpty(); }

    // Whether browser windows follow their folders; on unless a benchmark measures without.
    static bool isEnabled();
    static void setEnabled(bool enabled);

signals:
    // Rows without thumbnails were added.
    void rowsAdded();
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
    // The first row of root's rows and the row after its last.
    int rootStart(int root) const;
    int rootEnd(int root) const { return rootStart(root) + rootRows.at(root); }
    QString pathAt(int row) const;
    void refreshThumbnail(const QString &path);

    QListWidget *list;
    ImageLoader *loader;
    FolderWatcher *watcher;
    QList<qsizetype> prefixLengths;
    QList<int> rootRows;
    QList<Batch> queue;
    qsizetype next = 0; // in queue's first batch
    QTimer sliceTimer;
};

// Removes the photos' entries from the shared thumbnail cache on a worker thread, once each photo
// is gone from the disk (a photo still there keeps them: it only left the list).
void forgetCachedThumbnails(const QString &path);
void forgetCachedThumbnails(const QStringList &paths);
