// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QListWidget>

#include <memory>

class ThumbnailPixmapCache;

// A list of image rows, each with room for a thumbnail of the list's icon size.
//
// Every image row keeps the thumbnail's square whether its thumbnail has arrived or not, so all
// rows have one height: the list lays them out without measuring each, and names line up. Since a
// thumbnail then never changes a row's size, its arrival only repaints that row; QListView would
// otherwise lay out every row again for each one, which grows with the length of the list.
//
// A row whose image could not be decoded shows a broken-image mark in that square instead: the
// icon theme's "image-missing", or one drawn here when the theme has none.
//
// A row paints what its decoration holds and nothing else, so what reads the rows (a screen
// reader, a test) sees what the user sees. Given the thumbnail pixels (setThumbnails()), a
// thumbnail whose pixels left memory is fetched again on a worker thread and its row repainted.
class ThumbnailList : public QListWidget
{
    Q_OBJECT

public:
    // Rows whose data holds a value under roleOfImageRows are image rows; those with true under
    // roleOfBrokenRows (and no thumbnail) get the broken mark.
    ThumbnailList(int roleOfImageRows, int roleOfBrokenRows, QWidget *parent = nullptr);

    // Image rows keep a square of square logical pixels from the first frame on, whatever the
    // icon size, so they never change height when thumbnails start; pixmaps holds the pixels of
    // the thumbnails shown, and the rows are repainted when pixels fetched again arrive.
    void setThumbnails(std::shared_ptr<ThumbnailPixmapCache> pixmaps, const QSize &square);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pixelsArrived(const QString &path, int row);

    int imageRole;
    int brokenRole;
    std::shared_ptr<ThumbnailPixmapCache> pixmaps;
};
