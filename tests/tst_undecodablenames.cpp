// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The browser with photos whose names are not UTF-8, from listing to deletion: each is its own
// row, shows a readable name, and is thumbnailed, opened and deleted as itself.

#include "browser/mainwindow.h"
#include "files/nativepath.h"
#include "testsupport.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

QImage solid(const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool exists(const QByteArray &native)
{
    return ::access(native.constData(), F_OK) == 0;
}

QRgb centreOf(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

bool isColour(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40
            && qAbs(qBlue(pixel) - colour.blue()) < 40;
}

} // namespace

class tst_UndecodableNames : public QObject
{
    Q_OBJECT

private slots:
    void latin1PhotoIsListedThumbnailedOpenedAndDeleted();
};

void tst_UndecodableNames::latin1PhotoIsListedThumbnailedOpenedAndDeleted()
{
    PicturesFolder pictures;
    QVERIFY(pictures.isValid());
    const QByteArray folder = nativePath(pictures.path()) + '/';
    // "café.jpg" as an old camera writes it, and the name QFile::decodeName() would make of it.
    const QByteArray latin1 = folder + "caf\xe9.jpg";
    const QByteArray replaced = folder + "caf\xef\xbf\xbd.jpg";
    const auto cleanUp = qScopeGuard([&] { removeNativeContents(folder); });
    QVERIFY(writeNativeFile(latin1, jpegOf(solid(Qt::red))));
    QVERIFY(writeNativeFile(replaced, jpegOf(solid(Qt::blue))));

    MainWindow window;
    window.resize(480, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);

    QCOMPARE(rowTexts(list),
             (QStringList {QString::fromUtf8("café.jpg"), QString::fromUtf8("caf\uFFFD.jpg")}));
    QCOMPARE(nativePath(list->item(0)->data(PathRole).toString()), latin1);
    QCOMPARE(nativePath(list->item(1)->data(PathRole).toString()), replaced);

    // Each row's thumbnail is of its own photo, and the cache entry is named by its own bytes.
    for (int row = 0; row < 2; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(!list->item(row)->data(Qt::DecorationRole).value<QIcon>().isNull(),
                                 5000);
    const QColor colours[] = {Qt::red, Qt::blue};
    for (int row = 0; row < 2; ++row) {
        const QIcon icon = list->item(row)->data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(isColour(centreOf(icon.pixmap(QSize(64, 48)).toImage()), colours[row]));
    }
    const QString uri = fileUri(latin1);
    QVERIFY(uri.endsWith("/caf%E9.jpg"));
    const QByteArray entry
            = QCryptographicHash::hash(uri.toLatin1(), QCryptographicHash::Md5).toHex() + ".png";
    struct stat info;
    QVERIFY(::stat(latin1.constData(), &info) == 0);
    const ThumbnailKeys keys {uri, qint64(info.st_mtim.tv_sec), qint64(info.st_size)};
    // The flavour the list's box needs at this screen's ratio (large/ at a scale of 2).
    const int thumbnailBox
            = qCeil(MainWindow::ThumbnailSize.width() * window.devicePixelRatioF() - 0.01);
    QFile cached(pictures.cacheHome() + "/thumbnails/" + ThumbnailCache::flavourName(thumbnailBox)
                 + "/" + QString::fromLatin1(entry));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QVERIFY(!readCachedThumbnail(cached.readAll(), keys).isNull());

    // Opened: the window says the readable name and shows the red photo.
    list->setCurrentRow(0);
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QMainWindow *image = imageWindows(window).first();
    QCOMPARE(image->windowTitle(), QString::fromUtf8("café.jpg"));
    QVERIFY(QTest::qWaitForWindowExposed(image));
    QTRY_VERIFY(isColour(centreOf(image->centralWidget()->grab().toImage()), Qt::red));
    image->close();
    QTRY_VERIFY(imageWindows(window).isEmpty());

    // Deleted: that file goes, the other stays.
    list->setCurrentRow(0);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start(10);
    QVERIFY(QMetaObject::invokeMethod(&window, "deleteCurrentItem"));
    answer.stop();
    QVERIFY(!exists(latin1));
    QVERIFY(exists(replaced));
    QCOMPARE(rowTexts(list), QStringList {QString::fromUtf8("caf\uFFFD.jpg")});
}

QTEST_MAIN(tst_UndecodableNames)
#include "tst_undecodablenames.moc"
