#include "browser/thumbnaillist.h"

#include <QStyledItemDelegate>

namespace {

class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(int imageRole, QObject *parent)
        : QStyledItemDelegate(parent)
        , imageRole(imageRole)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The view's icon size; the base class would shrink it to each thumbnail's own, so a
        // portrait thumbnail would pull its name to the left.
        const QSize square = option->decorationSize;
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(imageRole).isValid()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = square;
        }
    }

private:
    int imageRole;
};

} // namespace

ThumbnailList::ThumbnailList(int roleOfImageRows, QWidget *parent)
    : QListWidget(parent)
{
    setUniformItemSizes(true);
    setItemDelegate(new ThumbnailDelegate(roleOfImageRows, this));
}

void ThumbnailList::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    if (roles == QList<int> {Qt::DecorationRole})
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListWidget::dataChanged(topLeft, bottomRight, roles);
}
