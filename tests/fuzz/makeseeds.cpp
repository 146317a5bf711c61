// Writes the fixture files the tests make (photo-like baseline and progressive JPEGs, every EXIF
// orientation, a declared-size bomb, a scan bomb) and small images of the other formats into a
// folder, as seeds for the fuzz targets.
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;

    using namespace TestSupport;
    // Small sizes keep the fuzzer fast; odd ones leave partial blocks at the edges.
    const QByteArray baseline = photoLikeJpeg(QSize(48, 32), false);
    const QByteArray progressive = photoLikeJpeg(QSize(33, 17), true);
    const QList<QPair<QString, QByteArray>> seeds = {
            {QStringLiteral("baseline.jpg"), baseline},
            {QStringLiteral("progressive.jpg"), progressive},
            {QStringLiteral("tiny.jpg"), photoLikeJpeg(QSize(1, 1), false, 50)},
            {QStringLiteral("sliver.jpg"), photoLikeJpeg(QSize(97, 2), true)},
            {QStringLiteral("declared-huge.jpg"), withDeclaredSize(baseline, QSize(65000, 65000))},
            {QStringLiteral("declared-zero.jpg"), withDeclaredSize(baseline, QSize(0, 0))},
            {QStringLiteral("scan-bomb.jpg"), withRepeatedScan(progressive, 120)},
            {QStringLiteral("scans-at-limit.jpg"), withRepeatedScan(progressive, 100)},
            {QStringLiteral("cut.jpg"), progressive.left(progressive.size() / 2)},
    };
    QList<QPair<QString, QByteArray>> all = seeds;
    for (int orientation = 1; orientation <= 8; ++orientation)
        all.append({QStringLiteral("orientation-%1.jpg").arg(orientation),
                    withOrientation(baseline, orientation)});

    // A file with a photo's name may hold any format the image plugins read; one small image in
    // each format they can also write.
    const QImage small = QImage::fromData(baseline).scaled(13, 7);
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        if (format == "jpeg" || format == "jpg")
            continue;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (QImageWriter(&buffer, format).write(small))
            all.append({QStringLiteral("other.%1").arg(QString::fromLatin1(format)), bytes});
    }

    for (const auto &[name, contents] : std::as_const(all)) {
        if (contents.isEmpty() || !writeFile(dir.filePath(name), contents)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
