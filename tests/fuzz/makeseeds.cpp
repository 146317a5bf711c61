// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the fixture files the tests make (photo-like baseline and progressive JPEGs, every EXIF
// orientation, a declared-size bomb, a scan bomb) and small images of the other formats into a
// folder, with thumbnail-cache PNGs, as seeds for the fuzz targets.
#include "fuzzkeys.h"
#include "testsupport.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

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

    // Camera-style EXIF thumbnails: both byte orders, turned, and one letterboxed inside a
    // thumbnail of another aspect. The photos are large enough that the thumbnail serves the list.
    const QByteArray photo = photoLikeJpeg(QSize(256, 192), false, 60);
    const QByteArray thumbnail = photoLikeJpeg(QSize(128, 96), false, 60);
    all.append({QStringLiteral("exif-thumbnail.jpg"), withExifThumbnail(photo, thumbnail, 1)});
    all.append({QStringLiteral("exif-thumbnail-be-6.jpg"),
                withExifThumbnail(photo, thumbnail, 6, true)});
    all.append({QStringLiteral("exif-thumbnail-8.jpg"), withExifThumbnail(photo, thumbnail, 8)});
    QImage letterboxed(160, 120, QImage::Format_RGB32);
    letterboxed.fill(Qt::black);
    for (int y = 15; y < 105; ++y)
        for (int x = 0; x < 160; ++x)
            letterboxed.setPixel(x, y, qRgb(x, y * 2, 90));
    all.append(
            {QStringLiteral("exif-letterboxed.jpg"),
             withExifThumbnail(photoLikeJpeg(QSize(320, 180), false, 50), jpegOf(letterboxed), 1)});
    // Progressive photos at least eight times the boxes the DC-scan decode is asked for.
    all.append({QStringLiteral("progressive-256.jpg"), photoLikeJpeg(QSize(256, 192), true, 60)});
    // Restart markers as cameras write them, every MCU row, and every few MCUs of a grey photo.
    all.append(
            {QStringLiteral("restart-rows.jpg"), restartMarkedJpeg(QSize(200, 72), 13, false, 60)});
    all.append({QStringLiteral("restart-grey.jpg"), restartMarkedJpeg(QSize(64, 80), 4, true, 60)});
    all.append({QStringLiteral("progressive-800.jpg"), photoLikeJpeg(QSize(800, 600), true, 40)});
    all.append({QStringLiteral("progressive-exif-6.jpg"),
                withOrientation(photoLikeJpeg(QSize(200, 130), true, 50), 6)});

    // Thumbnail-cache entries for the photo the cache target checks against, in every flavour's
    // size and odd ones, and entries that must be turned away: another photo's, too large.
    const ThumbnailKeys keys = FuzzSupport::cacheKeys();
    ThumbnailKeys otherPhoto = keys;
    otherPhoto.uri = fileUri(QByteArrayLiteral("/fuzz/Pictures/other.jpg"));
    const QImage picture = QImage::fromData(photo);
    const QList<QPair<QString, QByteArray>> cacheEntries = {
            {QStringLiteral("cache-normal.png"),
             encodeCachedThumbnail(picture.scaled(128, 96), keys)},
            {QStringLiteral("cache-large.png"),
             encodeCachedThumbnail(picture.scaled(256, 192), keys)},
            {QStringLiteral("cache-alpha.png"),
             encodeCachedThumbnail(picture.scaled(40, 30).convertToFormat(QImage::Format_ARGB32),
                                   keys)},
            {QStringLiteral("cache-1x1.png"), encodeCachedThumbnail(picture.scaled(1, 1), keys)},
            {QStringLiteral("cache-sliver.png"),
             encodeCachedThumbnail(picture.scaled(1024, 2), keys)},
            {QStringLiteral("cache-too-large.png"),
             encodeCachedThumbnail(picture.scaled(1025, 4), keys)},
            {QStringLiteral("cache-other-photo.png"),
             encodeCachedThumbnail(picture.scaled(128, 96), otherPhoto)},
    };
    all.append(cacheEntries);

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
