#include "imagesource/imageloader.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>

QSize fittedSize(const QSize &imageSize, const QSize &bounds)
{
    return imageSize.scaled(bounds, Qt::KeepAspectRatio);
}

bool isJpegPath(const QString &path)
{
    return path.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive) > 0
            || path.indexOf(QLatin1String(".jpeg"), 0, Qt::CaseInsensitive) > 0;
}

ImageLoader::ImageLoader(QObject *parent)
    : ImageLoader(QStringList { QString::fromLatin1(CameraFolder), QString() }, parent)
{
}

ImageLoader::ImageLoader(const QStringList &roots, QObject *parent)
    : QObject(parent)
    , iconSize(-1, -1)
{
    for (const QString &root : roots)
        scanDirectory(root);
}

ImageLoader::~ImageLoader()
{
    files.clear();
}

QStringList ImageLoader::imageList() const
{
    return files;
}

QString ImageLoader::fileName(QString path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void ImageLoader::scanDirectory(QString path)
{
    if (path.isNull())
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);

    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || descent.contains(canonical))
        return;

    QDir dir;
    dir.setFilter(QDir::Dirs | QDir::Files);
    dir.setPath(path);
    const QFileInfoList entries = dir.entryInfoList();

    descent.append(canonical);
    for (const QFileInfo &entry : entries) {
        const QString entryPath = entry.filePath();
        if (entry.isFile()) {
            if (isJpegPath(entryPath))
                files.append(entryPath);
        } else if (!entryPath.endsWith(QLatin1Char('.'))) {
            scanDirectory(entryPath);
        }
    }
    descent.removeLast();
}

QPixmap ImageLoader::loadScaled(QString path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);

    // The reader reports the size as stored and applies the scaled size before it turns the image
    // upright, so a sideways photo is fitted with its sides swapped and then swapped back.
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize shown = fittedSize(sideways ? stored.transposed() : stored, size);
    reader.setScaledSize(sideways ? shown.transposed() : shown);

    return QPixmap::fromImage(reader.read());
}

void ImageLoader::loadIcon(QString path, QSize size)
{
    iconPath = path;
    iconSize = size;
    QTimer::singleShot(IconDelay, this, &ImageLoader::doLoadIcon);
}

void ImageLoader::doLoadIcon()
{
    const QPixmap pixmap = loadScaled(iconPath, iconSize);
    emit iconLoaded(iconPath, pixmap);
}
