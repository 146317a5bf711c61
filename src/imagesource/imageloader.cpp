#include "imagesource/imageloader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Reads the whole file at path, if it is a regular file when it is opened. A FIFO or device with
// a photo's name would block the reader forever or never end, so neither is read.
QByteArray readRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info;
    QByteArray data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            data = file.readAll();
    }
    ::close(fd);
    return data;
}

void limitDecoderMemory()
{
    if (!qEnvironmentVariableIsSet("JPEGMEM"))
        qputenv("JPEGMEM", ImageLoader::DecoderMemoryLimit);
}

} // namespace

QSize fittedSize(const QSize &imageSize, const QSize &bounds)
{
    const QSize fitted = imageSize.scaled(bounds, Qt::KeepAspectRatio);
    // A sliver of an image (1000 x 1 into 100 x 100) would round to no pixels at all and fail to
    // decode; keep at least one pixel of it.
    if (!imageSize.isEmpty() && !bounds.isEmpty())
        return fitted.expandedTo(QSize(1, 1));
    return fitted;
}

int jpegScanCount(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return 0;

    int scans = 0;
    qsizetype i = 2;
    while (i < size) {
        // Find the next marker: 0xff, any fill bytes, then the marker code.
        const void *ff = std::memchr(bytes + i, 0xff, size_t(size - i));
        if (!ff)
            break;
        i = static_cast<const unsigned char *>(ff) - bytes + 1;
        while (i < size && bytes[i] == 0xff)
            ++i;
        if (i >= size)
            break;
        const unsigned char marker = bytes[i++];
        if (marker == 0xd9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // stuffed byte, or a marker without a segment
        if (i + 2 > size)
            break;
        const qsizetype length = (qsizetype(bytes[i]) << 8) | bytes[i + 1];
        i += length;
        if (marker == 0xda)
            ++scans; // the entropy-coded data after it is skipped by the marker search
    }
    return scans;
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
    QByteArray data = readRegularFile(path);
    if (data.isEmpty() || jpegScanCount(data) > MaxScans)
        return QPixmap();

    limitDecoderMemory();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
