#pragma once

#include <QListWidget>

// A list of image rows, each with room for a thumbnail of the list's icon size.
//
// Every image row keeps the thumbnail's square whether its thumbnail has arrived or not, so all
// rows have one height: the list lays them out without measuring each, and names line up. Since a
// thumbnail then never changes a row's size, its arrival only repaints that row; QListView would
// otherwise lay out every row again for each one, which grows with the length of the list.
class ThumbnailList : public QListWidget
{
    Q_OBJECT

public:
    // Rows whose data holds a value under roleOfImageRows are image rows.
    ThumbnailList(int roleOfImageRows, QWidget *parent = nullptr);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
};
