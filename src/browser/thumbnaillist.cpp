// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/thumbnaillist.h"

#include "browser/photolist.h"
#include "thumbnails/thumbnailpixmapcache.h"

#include <QApplication>
#include <QIconEngine>
#include <QPaintEvent>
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

// The mark for rows whose image could not be decoded.
QIcon brokenImageIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("image-missing"));
    return themed.isNull() ? QIcon(new DrawnBrokenImageEngine) : themed;
}

class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(int roleOfImageRows, int roleOfBrokenRows, QObject *parent)
        : QStyledItemDelegate(parent)
        , imageRole(roleOfImageRows)
        , brokenRole(roleOfBrokenRows)
    {
    }

    void setThumbnails(std::shared_ptr<ThumbnailPixmapCache> cache, const QSize &size)
    {
        pixmaps = std::move(cache);
        square = size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const bool thumbnail = PhotoList::isThumbnail(index.data(Qt::DecorationRole));
        const bool brokenRow = index.data(brokenRole).toBool();
        // A handle that fetches its pixels again asks for them for this row.
        if (pixmaps)
            pixmaps->setPaintedRow(index.row());
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (pixmaps)
            pixmaps->setPaintedRow(-1);
        if (!brokenRow || thumbnail)
            return;
        // Drawn over the empty square, the name beside it untouched.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
        const QSize mark = area.size() * BrokenMarkShare;
        const QRect markRect(area.center() - QPoint(mark.width(), mark.height()) / 2, mark);
        brokenIcon().paint(painter, markRect, Qt::AlignCenter,
                           opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The thumbnails' square, or else the view's icon size; the base class would shrink it to
        // each thumbnail's own, so a portrait thumbnail would pull its name to the left.
        const QSize viewSquare = option->decorationSize;
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(imageRole).isValid()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = square.isValid() ? square : viewSquare;
        }
    }

private:
    // Looked up on the first broken row, not at start-up: a theme lookup costs the first paint.
    const QIcon &brokenIcon() const
    {
        if (broken.isNull())
            broken = brokenImageIcon();
        return broken;
    }

    int imageRole;
    int brokenRole;
    mutable QIcon broken;
    std::shared_ptr<ThumbnailPixmapCache> pixmaps;
    QSize square;
};

} // namespace

ThumbnailList::ThumbnailList(int roleOfImageRows, int roleOfBrokenRows, QWidget *parent)
    : QListWidget(parent)
    , imageRole(roleOfImageRows)
    , brokenRole(roleOfBrokenRows)
{
    setUniformItemSizes(true);
    setItemDelegate(new ThumbnailDelegate(roleOfImageRows, roleOfBrokenRows, this));
}

void ThumbnailList::setThumbnails(std::shared_ptr<ThumbnailPixmapCache> cache, const QSize &square)
{
    if (pixmaps)
        disconnect(pixmaps.get(), nullptr, this, nullptr);
    pixmaps = std::move(cache);
    static_cast<ThumbnailDelegate *>(itemDelegate())->setThumbnails(pixmaps, square);
    if (pixmaps)
        connect(pixmaps.get(), &ThumbnailPixmapCache::fetched, this, &ThumbnailList::pixelsArrived);
    // The rows' height changes with the square: lay them out again.
    doItemsLayout();
}

void ThumbnailList::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (!pixmaps)
        return;
    // What scrolled out of view is no longer worth a read.
    const QModelIndex first = indexAt(QPoint(0, 0));
    QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    if (!first.isValid()) {
        pixmaps->keepRows(0, -1);
        return;
    }
    pixmaps->keepRows(first.row(), last.isValid() ? last.row() : count() - 1);
}

void ThumbnailList::pixelsArrived(const QString &path, int row)
{
    QListWidgetItem *rowItem = item(row);
    if (rowItem && rowItem->data(imageRole).toString() == path)
        viewport()->update(visualItemRect(rowItem));
    else
        viewport()->update(); // rows moved meanwhile: a few rows' paint, once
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
