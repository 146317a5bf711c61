// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <memory>

#include "imagesource/decoding.h"
#include "imagesource/jpegscan.h"

class ThumbnailIcons;
class ThumbnailSource;

// Finds the JPEG files under the image folders at start-up and decodes images at a requested size,
// either at once or, for thumbnails, through a timed request answered by iconLoaded(). Thumbnails
// come through the shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), which they are also
// written to, and are made in device pixels for the screen's pixel ratio.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr char CameraFolder[] = "/home/user/MyDocs/DCIM";
    static constexpr int IconDelay = 500;
    // Real photos have a handful of scans (progressive camera files about ten); each scan costs a
    // pass over the whole image, so a file with hundreds is a way to freeze the browser.
    static constexpr int MaxScans = 100;
    // Ceiling on the decoder's working memory, in the form libjpeg reads from JPEGMEM. A
    // 50-megapixel progressive photo needs about 150 MB of it, 300 MB without chroma subsampling.
    static constexpr char DecoderMemoryLimit[] = "384M";
    // Files are read whole before decoding; a 200-megapixel camera photo is about 100 MB.
    static constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

    // Scans the camera folder, then the standard Pictures folder.
    explicit ImageLoader(QObject *parent = nullptr);
    // Scans the given folders in order; a null string stands for the Pictures folder.
    ImageLoader(const QStringList &roots, QObject *parent);
    ~ImageLoader() override;

    QStringList imageList() const;
    static QString fileName(QString path);

    static QPixmap loadScaled(QString path, QSize size);
    // Asks for path's thumbnail fitted in size logical pixels; iconLoaded() answers after IconDelay
    // ms with a pixmap of that many pixels times the device pixel ratio, carrying that ratio.
    void loadIcon(QString path, QSize size);

    // The pixel ratio of the screen thumbnails are for; 1 until set.
    void setDevicePixelRatio(qreal ratio);
    qreal devicePixelRatio() const { return ratio; }

    // What a list row keeps of a thumbnail iconLoaded() carried: when its pixels can be had again
    // without a decode, a handle that keeps them only while recently painted, and otherwise (the
    // cache could not keep them, or the pixmap is not the one just loaded) the pixmap itself.
    QIcon thumbnailIcon(const QString &path, const QPixmap &pixmap) const;

    // The pixels behind the handles; shared by all the icons thumbnailIcon() gave.
    const ThumbnailIcons &iconPixels() const { return *icons; }

signals:
    void iconLoaded(QString path, QPixmap pixmap);

private slots:
    void doLoadIcon();

private:
    void scanDirectory(QString path);

    QStringList files;
    QString iconPath;
    QSize iconSize;
    qreal ratio = 1.0;
    std::shared_ptr<ThumbnailSource> thumbnails;
    std::shared_ptr<ThumbnailIcons> icons;
    // The last thumbnail iconLoaded() carried, if it can be fetched again (its cache key).
    QString fetchablePath;
    qint64 fetchableKey = 0;
    // Canonical paths of the folders being scanned, from the root down to the current one: a link
    // that leads back into one of them would make the scan endless.
    QStringList descent;
};

// Whether path names a JPEG file by the discovery rule: ".jpg" or ".jpeg", in any letter case,
// anywhere after the first character of the whole path.
bool isJpegPath(const QString &path);
