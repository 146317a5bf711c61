#include "testsupport.h"

#include "browser/mainwindow.h"
#include "imagesource/imageloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace TestSupport {

QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // Big-endian TIFF header, one IFD with one SHORT entry: tag 0x0112 (Orientation).
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');

    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;

    QByteArray out = jpeg;
    out.insert(2, segment);
    return out;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

bool writeJpeg(const QString &path, const QSize &size, const QColor &color, int orientation)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    if (orientation == 0)
        return image.save(path, "JPEG", 90);

    QByteArray bytes;
    {
        QFile::remove(path);
        const QString temp = path + QStringLiteral(".tmp");
        if (!image.save(temp, "JPEG", 90))
            return false;
        QFile file(temp);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll();
        file.close();
        QFile::remove(temp);
    }
    return writeFile(path, withOrientation(bytes, orientation));
}

QString corpusDir()
{
    const QString dir = qEnvironmentVariable("SNAPDECK_CORPUS");
    return QFileInfo(dir).isDir() ? dir : QString();
}

PicturesFolder::PicturesFolder()
    : savedConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.path().toUtf8() + "\"\n");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

PicturesFolder::~PicturesFolder()
{
    if (hadConfigHome)
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

bool PicturesFolder::isValid() const
{
    return config.isValid() && pictures.isValid()
            && QFileInfo(config.filePath(QStringLiteral("user-dirs.dirs"))).size() > 0;
}

bool cameraFolderExists()
{
    return QFileInfo::exists(QString::fromLatin1(ImageLoader::CameraFolder));
}

QListWidget *listOf(MainWindow &window)
{
    return qobject_cast<QListWidget *>(window.centralWidget());
}

QStringList rowTexts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

void tapRow(QListWidget *list, int row)
{
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
}

int execAfter(const std::function<void()> &action, int timeout)
{
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    guard.start(timeout);
    return QCoreApplication::exec();
}

QList<QMainWindow *> imageWindows(MainWindow &window)
{
    return window.findChildren<QMainWindow *>(Qt::FindDirectChildrenOnly);
}

} // namespace TestSupport
