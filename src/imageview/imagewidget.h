#pragma once

#include <QPixmap>
#include <QWidget>

// Paints an already-scaled image centred, unscaled; a larger image is clipped on all sides.
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QPixmap pixmap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap pixmap;
};

// Top-left corner at which a pixmap of pixmapSize is drawn centred in an area of areaSize. The
// spare pixel of an odd difference goes to the right or bottom, and the division truncates toward
// zero also when the pixmap is the larger.
QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize);
