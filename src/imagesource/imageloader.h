// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <memory>

class PhotoScan;
class ThumbnailPixmapCache;
class ThumbnailSource;
class ThumbnailWorkers;

// Finds the JPEG files under the image folders at start-up and decodes images at a requested size,
// either at once or, for thumbnails, through a timed request answered by iconLoaded(). Thumbnails
// come through the shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), which they are also
// written to, and are made in device pixels for the screen's pixel ratio.
//
// A thumbnail request is handed to workers(), the one queue of thumbnail work, as loadIcon() is
// called, ahead of whatever else waits there; doLoadIcon(), IconDelay ms later, hands the result
// over, or, while it is still being made, has it handed over the moment it is done: the GUI thread
// never waits for it. A newer request replaces an older one, whose result is not handed over.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr char CameraFolder[] = "/home/user/MyDocs/DCIM";
    static constexpr int IconDelay = 500;

    // Whether the constructor scans the roots, or leaves the photos to arrive through addImages()
    // from a scan made elsewhere (the folder watcher's first, off the GUI thread).
    enum class Scan { Now, Later };

    // Scans defaultRoots(): the camera folder, then the standard Pictures folder.
    explicit ImageLoader(QObject *parent = nullptr);
    // Scans the given folders in order; a null string stands for the Pictures folder.
    ImageLoader(const QStringList &roots, QObject *parent, Scan scan = Scan::Now);
    ~ImageLoader() override;

    // The roots the first constructor scans (and so the browser): CameraFolder and a null string
    // for Pictures, unless set otherwise. Tests aim the browser at folders of their own with
    // setDefaultRoots(), so that a camera folder on the machine that runs them changes nothing.
    static QStringList defaultRoots();
    static void setDefaultRoots(const QStringList &roots);

    QStringList imageList() const;
    // Photos that arrived while the browser runs join the list; as with deletion, photos that go
    // stay in it, so an empty list still means nothing was ever found. Costs in proportion to
    // paths, not to the list.
    void addImages(const QStringList &paths);
    // The folders scanned, the Pictures folder's null string resolved.
    QStringList scannedRoots() const { return resolvedRoots; }
    // How many of imageList()'s first paths each root's scan found, in the order of the roots.
    QList<qsizetype> photosPerRoot() const { return rootPhotos; }
    // The file name of path, the text after its last "/", as a person reads it (see displayName()).
    static QString fileName(QString path);

    static QPixmap loadScaled(QString path, QSize size);
    // Asks for path's thumbnail fitted in size logical pixels; iconLoaded() answers after IconDelay
    // ms with a pixmap of that many pixels times the device pixel ratio, carrying that ratio. The
    // work starts at once, on a worker thread.
    void loadIcon(QString path, QSize size);

    // The pixel ratio of the screen thumbnails are for; 1 until set.
    void setDevicePixelRatio(qreal ratio);
    qreal devicePixelRatio() const { return ratio; }

    // The photo at path changed on disk: a request for it is made again of the photo as it is now,
    // and pixels held of it go.
    void forgetIcon(const QString &path);

    // Whether pixmap is the thumbnail of path iconLoaded() carried last and its pixels can be had
    // again without a decode (from the disk cache or the photo's embedded thumbnail).
    bool canFetchAgain(const QString &path, const QPixmap &pixmap) const;

    // The pixels of thumbnails shown lately, fetching again those that left memory.
    std::shared_ptr<ThumbnailPixmapCache> pixmapCache() const { return icons; }

    // The one queue of thumbnail work: this loader's requests and the rows in view's.
    ThumbnailWorkers *workers() const { return iconWorkers; }
    // Whether path's thumbnail is being made, for a request or for a row in view.
    bool isMakingIcon(const QString &path) const;

signals:
    void iconLoaded(QString path, QPixmap pixmap);

private slots:
    void doLoadIcon();

private:
    void scanDirectory(QString path);
    void startIconWork();
    void made(const QString &path, const QImage &image, bool fetchable);
    void deliverDueIcons();

    QStringList files;
    QString iconPath;
    QSize iconSize;
    // The device pixels the request made last is made in, and its answer once made.
    QSize iconBox;
    bool iconStarted = false;
    bool iconReady = false;
    bool iconAnswered = false;
    QImage iconImage;
    bool iconFetchable = false;
    qreal ratio = 1.0;
    std::shared_ptr<ThumbnailSource> thumbnails;
    std::shared_ptr<ThumbnailPixmapCache> icons;
    // doLoadIcon() calls not answered yet: their work is still being made.
    int iconsDue = 0;
    ThumbnailWorkers *iconWorkers = nullptr;
    // The last thumbnail iconLoaded() carried, if it can be fetched again (its cache key).
    QString fetchablePath;
    qint64 fetchableKey = 0;
    QStringList resolvedRoots;
    QList<qsizetype> rootPhotos;
    // The paths of files, made when the first arrival comes.
    QSet<QString> known;
    // The scan of the constructor's roots, while it runs.
    PhotoScan *discovery = nullptr;
};
