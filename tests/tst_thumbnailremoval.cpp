// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/nativepath.h"
#include "testsupport.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"
#include "thumbnails/thumbnailremoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Checks which cache files removeCachedThumbnails deletes for photos that are gone, and the count
// of files it returns. Each test sets up a cache under a temporary root, through ThumbnailCache
// and, for entries that class would not write, by hand. Then it deletes the photos, runs the
// removal and looks at what is left. Keys are taken while the photo exists, since they carry its
// modification time; the removal itself gets just paths and the root.
QImage thumbnail()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

// There is no init() or shared member: each test owns its temporary folders, so tests can run
// alone or in any order. Qt Test pairs the _data slot with the test of the same name and runs that
// test once per row.
class tst_ThumbnailRemoval : public QObject
{
    Q_OBJECT

private slots:
    void removesEveryEntryOfThePhotoAndNothingElse();
    void entryThatIsNotThePhotosStays_data();
    void entryThatIsNotThePhotosStays();
    void namesThatAreNotUtf8();
    void manyPhotosAtOnce();
};

void tst_ThumbnailRemoval::removesEveryEntryOfThePhotoAndNothingElse()
{
    QTemporaryDir photos;
    QTemporaryDir caches;
    const QString root = caches.filePath("thumbnails");
    ThumbnailCache cache(root);
    const QString photo = photos.filePath("gone.jpg");
    const QString other = photos.filePath("stays.jpg");
    QVERIFY(writeJpeg(photo, QSize(32, 24)));
    QVERIFY(writeJpeg(other, QSize(32, 24)));
    const ThumbnailKeys keys = thumbnailKeys(photo);
    const ThumbnailKeys otherKeys = thumbnailKeys(other);
    for (int flavour : {128, 256, 512, 1024})
        QVERIFY(cache.store(keys, thumbnail(), flavour));
    QVERIFY(cache.storeFailure(keys));
    // The other photo's entry lies in the same flavour folder as one of the removed ones, so
    // deleting by folder instead of by photo would show.
    QVERIFY(cache.store(otherKeys, thumbnail(), 128));
    // Another program's fail entry for the photo, in a fail folder of its own.
    QVERIFY(QDir().mkpath(root + "/fail/other-1.0"));
    // The copy keeps the file name and the content, so it is a valid fail entry of the photo that
    // differs in its folder alone. QFile::copy makes no folders, hence the mkpath first.
    QVERIFY(QFile::copy(cache.failureEntryPath(keys),
                        root + "/fail/other-1.0/"
                                + QFileInfo(cache.failureEntryPath(keys)).fileName()));

    QVERIFY(QFile::remove(photo));
    // Six files: four flavours, this program's fail entry and the other program's.
    QCOMPARE(removeCachedThumbnails(photo, root), 6);
    for (int flavour : {128, 256, 512, 1024})
        QVERIFY(!QFileInfo::exists(cache.entryPath(keys, flavour)));
    QVERIFY(!QFileInfo::exists(cache.failureEntryPath(keys)));
    QVERIFY(QDir(root + "/fail/other-1.0").isEmpty());
    QVERIFY(QFileInfo::exists(cache.entryPath(otherKeys, 128)));
}

// Each kind selects a branch in the test below. "folder link" has no branch of its own but takes
// the final else, so a new kind needs its branch added before that one.
void tst_ThumbnailRemoval::entryThatIsNotThePhotosStays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link planted under the entry's name") << "link";
    QTest::newRow("the entry's name, another photo's URI inside") << "other uri";
    QTest::newRow("the entry's name, not a PNG") << "garbage";
    QTest::newRow("a flavour folder that is a link") << "folder link";
    QTest::newRow("a FIFO whose writer waits, under the entry's name") << "fifo";
}

// Plants something where the photo's entry would be and expects a count of 0, with the planted
// thing still there afterwards.
void tst_ThumbnailRemoval::entryThatIsNotThePhotosStays()
{
    QFETCH(QString, kind);
    QTemporaryDir photos;
    QTemporaryDir caches;
    QTemporaryDir elsewhere;
    const QString root = caches.filePath("thumbnails");
    ThumbnailCache cache(root);
    const QString photo = photos.filePath("gone.jpg");
    const QString other = photos.filePath("other.jpg");
    QVERIFY(writeJpeg(photo, QSize(32, 24)));
    QVERIFY(writeJpeg(other, QSize(32, 24)));
    const ThumbnailKeys keys = thumbnailKeys(photo);
    QVERIFY(cache.store(thumbnailKeys(other), thumbnail(), 128)); // makes normal/
    const QString entry = cache.entryPath(keys, 128);
    // What the link points at: a valid entry of the photo, outside the cache.
    const QString target = elsewhere.filePath("target.png");
    QVERIFY(writeFile(target, encodeCachedThumbnail(thumbnail(), keys)));

    // The file that must survive: the entry itself, or for the two link kinds the file that
    // following the link would reach.
    QString kept = entry;
    if (kind == "link") {
        QVERIFY(QFile::link(target, entry));
        kept = target;
    } else if (kind == "other uri") {
        // The name is derived from the gone photo, the URI inside from the other one, so a match
        // by name alone would delete it.
        QVERIFY(writeFile(entry, encodeCachedThumbnail(thumbnail(), thumbnailKeys(other))));
    } else if (kind == "garbage") {
        QVERIFY(writeFile(entry, "not a png"));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkpath(elsewhere.filePath("large")));
        // Just the 128 flavour has been stored so far, so root has no "large" yet and the link can
        // take that name.
        QVERIFY(QFile::link(elsewhere.filePath("large"), root + "/large"));
        // Named as the photo's 256 entry, so that seen through the linked folder it looks like a
        // genuine one.
        kept = elsewhere.filePath("large/") + QFileInfo(cache.entryPath(keys, 256)).fileName();
        QVERIFY(QFile::copy(target, kept));
    }
    QScopedPointer<FifoWriter> writer(kind == "fifo" ? new FifoWriter(QFile::encodeName(entry))
                                                     : nullptr);
    // A writer's blocking open of a FIFO ends once a reader opens it. It has to be waiting before
    // the removal runs, or readerCame() being false would prove nothing.
    if (writer)
        QVERIFY2(writer->waitUntilWaiting(), "the writer was not seen waiting in its open");
    QVERIFY(QFile::remove(photo));
    QCOMPARE(removeCachedThumbnails(photo, root), 0);
    // Judged without being opened: its writer never saw a reader.
    if (writer)
        QVERIFY(!writer->readerCame());
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(QFileInfo::exists(target));
    // exists() follows links, so the checks above cover the target; the link itself needs its own
    // check.
    if (kind == "link")
        QVERIFY(QFileInfo(entry).isSymLink());
}

void tst_ThumbnailRemoval::namesThatAreNotUtf8()
{
    // "caf\xe9.jpg" and "caf\xe8.jpg" are two photos; decoded as UTF-8 and back, both would be one.
    QTemporaryDir folder;
    // Paths are built as bytes and handed to POSIX calls as they are. In these literals a hex
    // escape runs on through any following hex digit, so the character after it must not be one.
    const QByteArray base = nativePath(folder.path());
    const QByteArray photos = base + "/photos\xff";
    const QByteArray rootBytes = base + "/cache\xe9/thumbnails";
    QVERIFY(::mkdir(photos.constData(), 0700) == 0);
    const QString gone = pathFromNative(photos + "/caf\xe9.jpg");
    const QString stays = pathFromNative(photos + "/caf\xe8.jpg");
    QVERIFY(writeNativeFile(nativePath(gone), jpegOf(thumbnail())));
    QVERIFY(writeNativeFile(nativePath(stays), jpegOf(thumbnail())));
    const QString root = pathFromNative(rootBytes);
    ThumbnailCache cache(root);
    const ThumbnailKeys keys = thumbnailKeys(gone);
    const ThumbnailKeys otherKeys = thumbnailKeys(stays);
    // With equal URIs both photos would share one entry, and the checks below could not tell them
    // apart.
    QVERIFY(keys.uri != otherKeys.uri);
    QVERIFY(cache.store(keys, thumbnail(), 128));
    QVERIFY(cache.storeFailure(keys));
    QVERIFY(cache.store(otherKeys, thumbnail(), 128));

    QVERIFY(::unlink(nativePath(gone).constData()) == 0);
    // One 128 entry and one fail entry.
    QCOMPARE(removeCachedThumbnails(gone, root), 2);
    QVERIFY(cache.find(keys, 128).isNull());
    QVERIFY(!cache.hasFailure(keys));
    QVERIFY(!cache.find(otherKeys, 128).isNull());
    // Empties the folder by its native names before the QTemporaryDir goes out of scope.
    removeNativeContents(base);
}

void tst_ThumbnailRemoval::manyPhotosAtOnce()
{
    // A folder's worth of photos in one call, some by a path through a linked folder (cached
    // under the resolved path by this program and under the linked one by others), with every
    // kind of entry; a photo left out of the batch keeps all of its own.
    QTemporaryDir photos;
    QTemporaryDir caches;
    const QString root = caches.filePath("thumbnails");
    ThumbnailCache cache(root);
    QVERIFY(QDir().mkpath(photos.filePath("real")));
    QVERIFY(QFile::link(photos.filePath("real"), photos.filePath("linked")));
    QVERIFY(QDir().mkpath(root + "/fail/other-1.0"));
    // Gives a path four files: two flavours, this program's fail entry and a copy of it in the
    // other program's folder. The copy needs storeFailure to have run, and QFile::copy refuses an
    // existing target, so call this once per photo.
    auto storeAll = [&](const QString &path) {
        const ThumbnailKeys keys = thumbnailKeys(path);
        const QString failName = QFileInfo(cache.failureEntryPath(keys)).fileName();
        return cache.store(keys, thumbnail(), 128) && cache.store(keys, thumbnail(), 256)
                && cache.storeFailure(keys)
                && QFile::copy(cache.failureEntryPath(keys), root + "/fail/other-1.0/" + failName);
    };
    QStringList gone;
    for (int i = 0; i < 120; ++i) {
        const QString name = QString("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        QVERIFY(writeFile(photos.filePath("real/" + name), "photo"));
        // Every third photo, starting with i = 0, is named through the link: 40 of the 120. All
        // the files themselves lie in real/.
        gone << photos.filePath((i % 3 ? "real/" : "linked/") + name);
    }
    const QString stays = photos.filePath("real/stays.jpg");
    QVERIFY(writeFile(stays, "photo"));
    // Others' entry under the linked path's URI, beside this program's under the resolved one.
    const ThumbnailKeys linkedKeys = thumbnailKeys(gone.first());
    // The first path is linked/IMG_0000.jpg. Only the URI is replaced; the modification time stays
    // that of the same file.
    ThumbnailKeys byName = linkedKeys;
    byName.uri = fileUri(nativePath(gone.first()));
    QVERIFY(byName.uri != linkedKeys.uri);
    QVERIFY(cache.store(byName, thumbnail(), 128));
    QList<ThumbnailKeys> goneKeys;
    for (const QString &path : std::as_const(gone)) {
        QVERIFY(storeAll(path));
        // Collected before the photos are deleted, for the checks after the removal.
        goneKeys << thumbnailKeys(path);
    }
    QVERIFY(storeAll(stays));
    const ThumbnailKeys stayKeys = thumbnailKeys(stays);
    for (const QString &path : std::as_const(gone))
        QVERIFY(QFile::remove(path));

    // Four files for each of the 120 photos, plus the one stored under the linked URI: 481.
    QCOMPARE(removeCachedThumbnails(gone, root), 120 * 4 + 1);
    for (const ThumbnailKeys &keys : std::as_const(goneKeys)) {
        QVERIFY(!QFileInfo::exists(cache.entryPath(keys, 128)));
        QVERIFY(!QFileInfo::exists(cache.entryPath(keys, 256)));
        QVERIFY(!QFileInfo::exists(cache.failureEntryPath(keys)));
    }
    QVERIFY(!QFileInfo::exists(cache.entryPath(byName, 128)));
    QVERIFY(!cache.find(stayKeys, 128).isNull() && !cache.find(stayKeys, 256).isNull());
    QVERIFY(cache.hasFailure(stayKeys));
    // The one left is the fail entry copied for stays.jpg.
    QCOMPARE(QDir(root + "/fail/other-1.0").entryList(QDir::Files).size(), 1);
    // An empty list removes nothing, though entries of stays.jpg are still there to be found.
    QCOMPARE(removeCachedThumbnails(QStringList(), root), 0);
}

QTEST_GUILESS_MAIN(tst_ThumbnailRemoval)
#include "tst_thumbnailremoval.moc"
