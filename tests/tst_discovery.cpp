// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/nativepath.h"
#include "imagesource/discovery.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Creates each entry, given as bytes, under root: a name ending in "/" is a folder, "name ->
// target" a symbolic link, anything else an empty file.
bool makeNativeTree(const QString &root, const QList<QByteArray> &entries)
{
    // Names stay bytes from here to the system calls, so an entry that is not valid UTF-8 reaches
    // the disk exactly as the test wrote it.
    const QByteArray base = nativePath(root) + '/';
    for (const QByteArray &entry : entries) {
        // Links are tested for first because a target may end in "/": "everything -> /" has its
        // arrow at 10, which gives the name "everything" and, four bytes on, the target "/". The
        // folder test alone would take it for a folder.
        const qsizetype arrow = entry.indexOf(" -> ");
        bool made;
        if (arrow > 0)
            made = ::symlink(entry.mid(arrow + 4).constData(),
                             (base + entry.left(arrow)).constData())
                    == 0;
        else if (entry.endsWith('/'))
            made = ::mkdir((base + entry).constData(), 0700) == 0;
        else
            made = writeNativeFile(base + entry, QByteArray());
        // Entries are made in the order given, so a folder has to stand before what goes into it;
        // the first failure ends the work and leaves the earlier entries in place.
        if (!made)
            return false;
    }
    return true;
}

QStringList scanned(const QString &root, const ScanLimits &limits = {})
{
    PhotoScan scan(limits);
    scan.scan(root);
    return scan.photos();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row that its "_data"
// partner adds.
class tst_Discovery : public QObject
{
    Q_OBJECT

private slots:
    void namesThatAreNotUtf8AreListedAsThemselves_data();
    void namesThatAreNotUtf8AreListedAsThemselves();
    void pseudoFileSystemsAreNotEntered_data();
    void pseudoFileSystemsAreNotEntered();
    void devtmpfsMountsAreFoundInTheMountTable();
    void linkToTheWholeFileSystemEnds();
    void fanningLinksEndAtTheFolderLimit_data();
    void fanningLinksEndAtTheFolderLimit();
    void limitsKeepWhatWasFoundInOrder_data();
    void limitsKeepWhatWasFoundInOrder();
};

void tst_Discovery::namesThatAreNotUtf8AreListedAsThemselves_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QList<QByteArray>>("expected");

    // 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the "." after it
    // breaks.
    QTest::newRow("Latin-1 photo") << QList<QByteArray> {"caf\xe9.jpg", "d.jpg"}
                                   << QList<QByteArray> {"caf\xe9.jpg", "d.jpg"};
    QTest::newRow("Latin-1 folder") << QList<QByteArray> {"f\xf6to/", "f\xf6to/x.jpg"}
                                    << QList<QByteArray> {"f\xf6to/x.jpg"};
    // EF BF BD is UTF-8 for U+FFFD, the character a lossy decoding puts in place of the stray E9.
    // Both names would then read alike, yet they must come back as two photos.
    QTest::newRow("beside the name its decoding would give")
            << QList<QByteArray> {"caf\xe9.jpg", "caf\xef\xbf\xbd.jpg"}
            << QList<QByteArray> {"caf\xe9.jpg", "caf\xef\xbf\xbd.jpg"};
    // The expected order is not plain byte order: there C3 2E would come before C3 A9, but here
    // the valid é name precedes the cut-off one.
    QTest::newRow("cut-off UTF-8 among valid names, in name order")
            << QList<QByteArray> {"b.jpg", "\xc3.jpg", "A.jpg", "\xc3\xa9.jpg"}
            << QList<QByteArray> {"A.jpg", "b.jpg", "\xc3\xa9.jpg", "\xc3.jpg"};
}

void tst_Discovery::namesThatAreNotUtf8AreListedAsThemselves()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QList<QByteArray>, expected);
    QTemporaryDir root;
    // Declared after root, so it runs before root's destructor, while the folder still exists, and
    // also when a failed check returns early.
    const auto cleanUp = qScopeGuard([&] { removeNativeContents(nativePath(root.path())); });
    QVERIFY(makeNativeTree(root.path(), entries));

    const QStringList photos = scanned(root.path());
    // A failed QCOMPARE returns, so the loop below can index expected by the positions in photos.
    QCOMPARE(photos.size(), expected.size());
    for (int i = 0; i < photos.size(); ++i) {
        // Compared as bytes, since two names that differ on disk can look the same once decoded.
        // The access() call then shows that the path handed out still leads to a real file.
        QCOMPARE(nativePath(photos.at(i)), nativePath(root.path()) + '/' + expected.at(i));
        QVERIFY(::access(nativePath(photos.at(i)).constData(), F_OK) == 0);
    }
}

void tst_Discovery::pseudoFileSystemsAreNotEntered_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("entered");
    // What this machine has mounted of the kinds that hold no photos, read from the mount table
    // rather than assumed: a build root may have /proc and no sysfs at /sys, only a folder.
    const QStringList kinds {"proc",    "sysfs",  "devtmpfs", "devpts",   "cgroup",
                             "cgroup2", "mqueue", "debugfs",  "tracefs",  "securityfs",
                             "pstore",  "bpf",    "configfs", "hugetlbfs"};
    QFile mounts("/proc/self/mountinfo");
    QVERIFY(mounts.open(QIODevice::ReadOnly));
    QStringList seen;
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // The number of optional fields before the "-" varies, so the type is found from the dash
        // and the mount point by its fixed place. In "23 22 0:5 / /dev rw shared:2 - devtmpfs udev
        // rw" the dash is field 7, the type field 8 and the mount point field 4.
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // Also drops the empty piece after the last newline: without a dash indexOf gives -1,
        // which is below 5.
        if (dash < 5 || dash + 1 >= fields.size())
            continue;
        const QString kind = QString::fromLatin1(fields.at(dash + 1));
        const QString mountPoint = QString::fromLatin1(fields.at(4));
        // One row for each kind, from its first usable mount. A backslash marks an escaped
        // character (a space is written \040), so such text is not the real path, and a mount
        // point can also be a plain file. tmpfs is the counterpart that has to be entered.
        if ((kinds.contains(kind) || kind == "tmpfs") && !seen.contains(kind)
            && !mountPoint.contains('\\') && QFileInfo(mountPoint).isDir()) {
            seen << kind;
            QTest::newRow(qPrintable(kind + " at " + mountPoint))
                    << mountPoint << (kind == "tmpfs");
        }
    }
}

void tst_Discovery::pseudoFileSystemsAreNotEntered()
{
    QFETCH(QString, target);
    QFETCH(bool, entered);
    QTemporaryDir root;
    QVERIFY(QFile::link(target, root.filePath("link")));

    // The link is the one entry in root, so a second folder in the list can only come from having
    // followed it; a refused target shows in the skipped count instead.
    PhotoScan scan;
    scan.scan(root.path());
    QCOMPARE(scan.folders().first(), root.path());
    QCOMPARE(scan.folders().size() > 1, entered);
    QCOMPARE(scan.pseudoFoldersSkipped(), entered ? 0 : 1);
}

void tst_Discovery::devtmpfsMountsAreFoundInTheMountTable()
{
    // The type field alone must decide: the /odd line has devtmpfs as its source but tmpfs as its
    // type and does not count. The /media/x line has two optional fields, which shift the type one
    // place along, and the last line has no dash at all. That leaves devices 0:5 and 0:44.
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "23 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8k\n"
                             "24 23 0:21 / /dev/shm rw shared:3 - tmpfs tmpfs rw\n"
                             "25 22 0:44 / /media/x rw shared:9 master:1 - devtmpfs none rw\n"
                             "26 22 0:45 / /odd rw - tmpfs devtmpfs rw\n"
                             "broken line\n";
    const QSet<dev_t> devices = devtmpfsDevices(table);
    QCOMPARE(devices, (QSet<dev_t> {makedev(0, 5), makedev(0, 44)}));
}

void tst_Discovery::linkToTheWholeFileSystemEnds()
{
    // The walk goes everywhere "/" leads but the pseudo file systems, and stops at its limits:
    // below them the photos before the link come first, as always.
    QTemporaryDir root;
    QVERIFY(makeNativeTree(root.path(), {"a.jpg", "everything -> /", "z.jpg"}));
    PhotoScan scan;
    scan.scan(root.path());
    QVERIFY(!scan.photos().isEmpty());
    QCOMPARE(scan.photos().first(), root.filePath("a.jpg"));
    QVERIFY(scan.folders().size() <= ScanLimits().maxFolders);
    QVERIFY(!scan.folders().contains(root.filePath("everything/proc/self")));
    QVERIFY(!scan.folders().contains(root.filePath("everything/sys/devices")));
    // Shows that the link was entered at all; the two checks before it would also pass on a walk
    // that never followed it.
    QVERIFY(scan.folders().contains(root.filePath("everything/etc")));
}

// Level i is reached by 2^i paths, so n levels make 2^n - 1 folder paths: 131071 for 17 and 524287
// for 19. Both have to lie above the default folder limit for the test to hold.
void tst_Discovery::fanningLinksEndAtTheFolderLimit_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("17 levels") << 17;
    QTest::newRow("19 levels") << 19;
}

void tst_Discovery::fanningLinksEndAtTheFolderLimit()
{
    // Each folder holds a photo and two links to the next: no cycle, but 2^n paths to the last.
    QFETCH(int, levels);
    QTemporaryDir root;
    QList<QByteArray> entries;
    for (int i = 0; i < levels; ++i) {
        const QByteArray folder = "d" + QByteArray::number(i);
        const QByteArray next = "../d" + QByteArray::number(i + 1);
        // The targets are relative to the folder that holds the link, so "../d1" inside d0 is its
        // sibling d1 by whichever path d0 was reached. The links in the last folder name one that
        // is never made and lead nowhere.
        entries << folder + "/" << folder + "/p.jpg" << folder + "/a -> " + next
                << folder + "/b -> " + next;
    }
    QVERIFY(makeNativeTree(root.path(), entries));

    PhotoScan scan;
    scan.scan(root.filePath("d0"));
    QVERIFY(scan.limitReached());
    QCOMPARE(scan.folders().size(), ScanLimits().maxFolders);
    // Depth first as always: the first photo is the one at the end of the "a" links.
    QString first = root.filePath("d0");
    // One step fewer than there are levels: with 17, sixteen "a" links lead from d0 to d16, the
    // last folder that exists.
    for (int i = 1; i < levels; ++i)
        first += "/a";
    QCOMPARE(scan.photos().first(), first + "/p.jpg");
    // A folder holds one photo, so there can be no more photos than folders; there may be fewer,
    // as the scan can stop in folders whose photo it has not come to.
    QVERIFY(scan.photos().size() <= scan.folders().size());
}

// The tree is the same for all rows, and in name order the folder b falls between a.jpg and e.jpg,
// so the rows also show that its photos are listed in its place.
void tst_Discovery::limitsKeepWhatWasFoundInOrder_data()
{
    QTest::addColumn<int>("maxFolders");
    QTest::addColumn<int>("maxPhotos");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("limited");
    QTest::newRow("within both") << 10 << 10 << QStringList {"a.jpg", "b/c.jpg", "b/d.jpg", "e.jpg"}
                                 << false;
    QTest::newRow("photos limit") << 10 << 2 << QStringList {"a.jpg", "b/c.jpg"} << true;
    // The scan ends where it meets a limit: nothing after the folder it could not enter.
    QTest::newRow("folders limit") << 1 << 10 << QStringList {"a.jpg"} << true;
}

void tst_Discovery::limitsKeepWhatWasFoundInOrder()
{
    QFETCH(int, maxFolders);
    QFETCH(int, maxPhotos);
    QFETCH(QStringList, expected);
    QFETCH(bool, limited);
    QTemporaryDir root;
    QVERIFY(makeNativeTree(root.path(), {"a.jpg", "b/", "b/c.jpg", "b/d.jpg", "e.jpg"}));
    ScanLimits limits;
    limits.maxFolders = maxFolders;
    limits.maxPhotos = maxPhotos;
    PhotoScan scan(limits);
    scan.scan(root.path());
    QStringList relative;
    // Cuts off the root and the slash after it: with a root of "/tmp/x", six characters,
    // "/tmp/x/b/c.jpg" becomes "b/c.jpg".
    for (const QString &photo : scan.photos())
        relative << photo.mid(root.path().size() + 1);
    QCOMPARE(relative, expected);
    QCOMPARE(scan.limitReached(), limited);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_Discovery)
#include "tst_discovery.moc"
