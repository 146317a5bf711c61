#include "imageview/imagewidget.h"

#include <QPainter>

QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize)
{
    return {(areaSize.width() - pixmapSize.width()) / 2,
            (areaSize.height() - pixmapSize.height()) / 2};
}

ImageWidget::ImageWidget(QPixmap pixmap, QWidget *parent)
    : QWidget(parent)
    , pixmap(pixmap)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(QPointF(centredOrigin(size(), pixmap.size())), pixmap);
}
