// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The browser's list while file systems are mounted and unmounted under its folders, in a mount
// namespace of the test's own (the test exits 77, skipped, where it cannot make one).

#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "decode/workerpool.h"
#include "imagesource/folderwatcher.h"
#include "testsupport.h"
#include "thumbnails/thumbnailcache.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Enters a mount namespace of this process's own (through a user namespace unless root), with
// mounts that do not reach the rest of the machine. Only possible while one thread runs.
bool enterPrivateMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map",
                       QByteArray::number(0) + ' ' + QByteArray::number(uid) + " 1")
            || !writeText("/proc/self/gid_map",
                          QByteArray::number(0) + ' ' + QByteArray::number(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

QByteArray blueJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return jpegOf(image);
}

} // namespace

class tst_Mounts : public QObject
{
    Q_OBJECT

private slots:
    void cardThatGoesLosesItsRowsAndOneThatComesIsScanned();
};

void tst_Mounts::cardThatGoesLosesItsRowsAndOneThatComesIsScanned()
{
    PicturesFolder pictures;
    QTemporaryDir elsewhere;
    QVERIFY(pictures.isValid() && elsewhere.isValid());
    // A card's camera folder, bound into Pictures as a phone mounts its microSD card.
    const QString card = pictures.filePath("card");
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(elsewhere.filePath("sd/DCIM")));
    QStringList cardPhotos;
    for (int i = 0; i < 4; ++i) {
        const QString name = QString("DCIM/IMG_%1.jpg").arg(i);
        QVERIFY(writeFile(elsewhere.filePath("sd/" + name), blueJpeg()));
        cardPhotos << "card/" + name;
    }
    QVERIFY(writeFile(pictures.filePath("home.jpg"), blueJpeg()));
    QVERIFY2(::mount(QFile::encodeName(elsewhere.filePath("sd")).constData(),
                     QFile::encodeName(card).constData(), nullptr, MS_BIND, nullptr)
                     == 0,
             strerror(errno));
    auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(card).constData(), MNT_DETACH); });

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    auto *watcher = window.findChild<PhotoList *>()->folderWatcher();
    QSignalSpy firstScan(watcher, &FolderWatcher::scanFinished);
    QVERIFY(firstScan.wait(5000));
    auto rows = [&] {
        QStringList paths;
        for (int row = 0; row < list->count(); ++row) {
            const QString path = list->item(row)->data(PathRole).toString();
            paths << (path.isEmpty() ? list->item(row)->text()
                                     : QDir(pictures.path()).relativeFilePath(path));
        }
        return paths;
    };
    QCOMPARE(rows(), cardPhotos + QStringList {"home.jpg"});
    QTRY_VERIFY_WITH_TIMEOUT(!list->item(list->count() - 1)->icon().isNull(), 10000);
    const ThumbnailCache cache;
    const int flavour
            = qCeil(MainWindow::ThumbnailSize.width() * window.devicePixelRatioF() - 0.01);
    const QString entry
            = cache.entryPath(thumbnailKeys(pictures.filePath(cardPhotos.first())), flavour);
    QVERIFY(QFileInfo::exists(entry));

    // Unmounted lazily: the card's file system stays mounted elsewhere, so no watch hears of it.
    QVERIFY(::umount2(QFile::encodeName(card).constData(), MNT_DETACH) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"home.jpg"}, 2000);
    // Out of reach is not deleted: the card's thumbnails stay for when it comes back.
    workerPool()->waitForDone();
    QVERIFY(QFileInfo::exists(entry));

    // Another file system mounted there is scanned, and followed from then on.
    QVERIFY(::mount("tmpfs", QFile::encodeName(card).constData(), "tmpfs", 0, "size=8m") == 0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher->isIdle(), 2000);
    QVERIFY(writeFile(card + "/new.jpg", blueJpeg()));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"card/new.jpg", "home.jpg"}), 3000);
    // And a card mounted under a folder of it, photos and all.
    QVERIFY(QDir().mkpath(card + "/sd"));
    QVERIFY(::mount(QFile::encodeName(elsewhere.filePath("sd")).constData(),
                    QFile::encodeName(card + "/sd").constData(), nullptr, MS_BIND, nullptr)
            == 0);
    QStringList expected {"card/new.jpg"};
    for (const QString &photo : std::as_const(cardPhotos))
        expected << QString(photo).replace("card/", "card/sd/");
    expected << "home.jpg";
    QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 2000);
    QVERIFY(::umount2(QFile::encodeName(card + "/sd").constData(), MNT_DETACH) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"card/new.jpg", "home.jpg"}), 2000);
}

int main(int argc, char **argv)
{
    // Before the application object starts any thread.
    if (!enterPrivateMountNamespace()) {
        std::fprintf(stderr, "tst_mounts: no private mount namespace can be made here; skipped\n");
        return 77;
    }
    QApplication app(argc, argv);
    tst_Mounts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mounts.moc"
