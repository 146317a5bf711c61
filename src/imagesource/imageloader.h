#pragma once

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include "imagesource/decoding.h"
#include "imagesource/jpegscan.h"

// Finds the JPEG files under the image folders at start-up and decodes images at a requested size,
// either at once or, for thumbnails, through a timed request answered by iconLoaded().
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
    void loadIcon(QString path, QSize size);

signals:
    void iconLoaded(QString path, QPixmap pixmap);

private slots:
    void doLoadIcon();

private:
    void scanDirectory(QString path);

    QStringList files;
    QString iconPath;
    QSize iconSize;
    // Canonical paths of the folders being scanned, from the root down to the current one: a link
    // that leads back into one of them would make the scan endless.
    QStringList descent;
};

// Whether path names a JPEG file by the discovery rule: ".jpg" or ".jpeg", in any letter case,
// anywhere after the first character of the whole path.
bool isJpegPath(const QString &path);
