// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class FolderWatcher;
class ImageLoader;
class QIcon;
class QListWidget;
class QVariant;
class QWidget;
struct PhotoChanges;

// The browser's photo list, and the one owner of what it holds: the photos' paths in row order,
// each root's photos together in scan order, which root each row came from, each row's thumbnail
// state, and whether there is any photo at all (none: the placeholder row, which nothing opens or
// deletes). The start-up's listing, the folders' following and deletion change the rows only
// through it; the list widget shows them, and its rows' roles (PathRole, Qt::DecorationRole,
// BrokenRole) are where the state lives, so whatever reads the rows sees what the user sees.
//
// Following the folders (folderwatcher.h), the photos are listed from the watcher's first scan, off
// the GUI thread, and the rows then keep in step with the folders: photos that arrive get rows in
// the places a scan gives them, photos that go lose theirs, and rows that stay are left alone, so
// the current row and the thumbnails stay. Changes are taken in slices of about SliceTime ms, each
// its own turn of the event loop; photos that arrive before one row come in one insertion, and
// those that go from rows next to each other in one removal. The window's activation (a phone's
// app switch) has the watcher look again at what no watch could follow.
//
// A photo's row is found by a binary search in scan order (listedits.h), so edits cost in
// proportion to the photos they name, not to the rows.
class PhotoList : public QObject
{
    Q_OBJECT

public:
    static const QString Placeholder;
    static constexpr int SliceTime = 2;

    enum class ThumbnailState { None, Making, Shown, Broken };

    // Whether browser windows follow their folders; on unless a benchmark measures without.
    static bool isFollowing();
    static void setFollowing(bool following);

    // Lists the loader's roots in list: following, from the watcher's first scan (the loader left
    // its scan to it), otherwise the loader's photos at once. window is watched for activation.
    PhotoList(QListWidget *list, ImageLoader *loader, QWidget *window);

    QListWidget *widget() const { return list; }
    // The folders' watcher; none when not following.
    FolderWatcher *folderWatcher() const { return watcher; }
    // Whether the start-up's photos are all in: until then an empty list shows no placeholder.
    bool isListed() const { return listedAll; }
    // Whether changes the watcher reported are waiting to be taken into the rows.
    bool isApplying() const { return !queue.isEmpty(); }
    // No photo is listed: the list shows the placeholder row.
    bool isEmpty() const;
    // Whether row is a photo's (not the placeholder's, and there).
    bool isPhotoRow(int row) const;
    QString pathAt(int row) const;
    // The first row of path, -1 when none.
    int rowOf(const QString &path) const;
    // Every row of path: a photo two roots reach has one under each.
    QList<int> rowsOf(const QString &path) const;
    // Takes out count rows from row on, in one removal; the placeholder comes back when no photo
    // is left.
    void removeRows(int row, int count);

    // Whether a row's decoration (its Qt::DecorationRole) holds a thumbnail.
    static bool isThumbnail(const QVariant &decoration);
    ThumbnailState thumbnailState(int row) const;
    // Shows icon as the thumbnail of path's rows that have none.
    void showThumbnail(const QString &path, const QIcon &icon);
    // Shows icon on row, whose photo's thumbnail it is.
    void showThumbnailAt(int row, const QIcon &icon);
    // Marks path's rows without a thumbnail as broken: its photo could not be thumbnailed.
    void markBroken(const QString &path);
    // The photos changed: their rows lose thumbnail and broken mark, and are made again.
    void clearThumbnails(const QStringList &paths);

signals:
    // Photo rows were added.
    void photosAdded();
    // The start-up's photos are all in.
    void listed();
    // The photos at these paths changed on disk since their thumbnails were made.
    void thumbnailsOutdated(QStringList paths);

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

    int rootStart(int root) const;
    // Where path goes among root's rows, in scan order: the first of them a scan lists at or
    // after path (the row after root's last when none), and whether path is there already.
    int scanPosition(int root, const QString &path, bool *present = nullptr) const;
    int rootEnd(int root) const { return rootStart(root) + rootRows.at(root); }
    // Rows for paths, found under root (-1: the loader's start-up photos), at row, in this order;
    // the placeholder gives way.
    void insertPhotos(int root, int row, const QStringList &paths);
    void setListed();
    void showPlaceholderIfEmpty();
    void follow(const PhotoChanges &changes);
    void applySlice();
    void refreshThumbnail(const QString &path);

    QListWidget *list;
    ImageLoader *loader;
    FolderWatcher *watcher = nullptr;
    // Each root's prefix (the root and a slash) and its rows' count, in the order of the roots.
    QList<qsizetype> prefixLengths;
    QList<int> rootRows;
    bool listedAll;
    bool firstScanDone = false;
    QList<Batch> queue;
    qsizetype next = 0; // in queue's first batch
    QTimer sliceTimer;
};
