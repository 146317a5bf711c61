// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/thumbnaillist.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// The broken mark takes this share of the thumbnail's square: a full-size symbol would shout
// louder than the photos around it.
constexpr qreal BrokenMarkShare = 0.5;

// A picture frame with a jagged tear through it, for when the icon theme has no "image-missing".
class DrawnBrokenImageEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = qMin(rect.width(), rect.height());
        const QRectF frame(rect.x() + (rect.width() - side) / 2 + side * 0.1,
                           rect.y() + (rect.height() - side) / 2 + side * 0.18, side * 0.8,
                           side * 0.64);
        const QColor ink = mode == QIcon::Disabled ? QColor(160, 160, 160) : QColor(110, 110, 110);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(
                QPen(ink, qMax<qreal>(1.0, side / 16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, side / 16, side / 16);
        // The tear, from the top edge to the bottom one.
        QPainterPath tear;
        tear.moveTo(frame.left() + frame.width() * 0.55, frame.top());
        tear.lineTo(frame.left() + frame.width() * 0.42, frame.top() + frame.height() * 0.35);
        tear.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.6);
        tear.lineTo(frame.left() + frame.width() * 0.45, frame.bottom());
        painter->drawPath(tear);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new DrawnBrokenImageEngine; }
};

class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(int imageRole, int brokenRole, QObject *parent)
        : QStyledItemDelegate(parent)
        , imageRole(imageRole)
        , brokenRole(brokenRole)
        , broken(ThumbnailList::brokenImageIcon())
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(brokenRole).toBool() || hasThumbnail(index))
            return;
        // Drawn over the empty square the base class left, the name beside it untouched.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect square = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
        const QSize mark = square.size() * BrokenMarkShare;
        const QRect markRect(square.center() - QPoint(mark.width(), mark.height()) / 2, mark);
        broken.paint(painter, markRect, Qt::AlignCenter,
                     opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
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
    static bool hasThumbnail(const QModelIndex &index)
    {
        return !index.data(Qt::DecorationRole).value<QIcon>().isNull();
    }

    int imageRole;
    int brokenRole;
    QIcon broken;
};

} // namespace

ThumbnailList::ThumbnailList(int roleOfImageRows, int roleOfBrokenRows, QWidget *parent)
    : QListWidget(parent)
    , brokenRole(roleOfBrokenRows)
{
    setUniformItemSizes(true);
    setItemDelegate(new ThumbnailDelegate(roleOfImageRows, roleOfBrokenRows, this));
}

QIcon ThumbnailList::brokenImageIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("image-missing"));
    return themed.isNull() ? QIcon(new DrawnBrokenImageEngine) : themed;
}

void ThumbnailList::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    // Neither a thumbnail nor the broken mark changes a row's size: repaint, no layout.
    if (roles == QList<int> {Qt::DecorationRole} || roles == QList<int> {brokenRole})
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListWidget::dataChanged(topLeft, bottomRight, roles);
}
