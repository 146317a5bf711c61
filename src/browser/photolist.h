// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ImageLoader;
class QIcon;
class QListWidget;
class QVariant;

// The browser's photo list, and the one owner of what it holds: the photos' paths in row order,
// each root's photos together in scan order, which root each row came from, each row's thumbnail
// state, and whether there is any photo at all (none: the placeholder row, which nothing opens or
// deletes). The start-up scan, the folders' following and deletion change the rows only through
// it; the list widget shows them, and its rows' roles (PathRole, Qt::DecorationRole, BrokenRole)
// are where the state lives, so whatever reads the rows sees what the user sees.
//
// A photo's row is found by a binary search in scan order (listedits.h), so edits cost in
// proportion to the photos they name, not to the rows.
class PhotoList : public QObject
{
    Q_OBJECT

public:
    static const QString Placeholder;

    enum class ThumbnailState { None, Making, Shown, Broken };

    // Fills list with a row for each of the loader's photos. Listed, that is the list as found at
    // start-up (the placeholder row when there is none); otherwise the start-up's photos come
    // through insertPhotos() until setListed().
    PhotoList(QListWidget *list, ImageLoader *loader, bool listed, QObject *parent);

    QListWidget *widget() const { return list; }
    // Whether the start-up's photos are all in: until then an empty list shows no placeholder.
    bool isListed() const { return listedAll; }
    void setListed();
    // No photo is listed: the list shows the placeholder row.
    bool isEmpty() const;
    // Whether row is a photo's (not the placeholder's, and there).
    bool isPhotoRow(int row) const;
    QString pathAt(int row) const;
    int rootCount() const { return int(rootRows.size()); }
    // The first row of path, -1 when none.
    int rowOf(const QString &path) const;
    // Every row of path: a photo two roots reach has one under each.
    QList<int> rowsOf(const QString &path) const;

    // Where path goes among root's rows, in scan order: the first of them a scan lists at or
    // after path (the row after root's last when none), and whether path is there already.
    int scanPosition(int root, const QString &path, bool *present = nullptr) const;
    // The row after root's last and the prefix its paths share (the root and a slash).
    int rootEnd(int root) const { return rootStart(root) + rootRows.at(root); }
    qsizetype rootPrefixLength(int root) const { return prefixLengths.at(root); }
    // Rows for paths, found under root, at row (as scanPosition() gave it), in this order; the
    // placeholder gives way.
    void insertPhotos(int root, int row, const QStringList &paths);
    // Takes out count rows from row on, in one removal; the placeholder comes back when no photo
    // is left.
    void removeRows(int row, int count);

    // Whether a row's decoration (its Qt::DecorationRole) holds a thumbnail.
    static bool isThumbnail(const QVariant &decoration);
    ThumbnailState thumbnailState(int row) const;
    // Shows icon as the thumbnail of path's rows that have none; true when one took it.
    bool showThumbnail(const QString &path, const QIcon &icon);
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

private:
    int rootStart(int root) const;
    void showPlaceholderIfEmpty();

    QListWidget *list;
    ImageLoader *loader;
    QList<qsizetype> prefixLengths;
    QList<int> rootRows;
    bool listedAll;
};
