// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/discovery.h"
#include "imagesource/imageloader.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

// Creates each entry under root: a name ending in "/" is a folder, "name -> target" a symbolic
// link, anything else an empty file (discovery goes by names only).
bool makeTree(const QString &root, const QStringList &entries)
{
    QDir dir(root);
    for (const QString &entry : entries) {
        const int arrow = entry.indexOf(QLatin1String(" -> "));
        // The target goes into the link as written, so a relative one is resolved from the link's
        // own folder, not from root: "a/b -> ../c" leads to root/c. It need not exist yet, so an
        // entry may link to a folder that a later entry creates.
        if (arrow > 0) {
            const QString link = dir.filePath(entry.left(arrow));
            if (!dir.mkpath(QFileInfo(link).path()) || !QFile::link(entry.mid(arrow + 4), link))
                return false;
        } else if (entry.endsWith(QLatin1Char('/'))) {
            if (!dir.mkpath(entry))
                return false;
        } else {
            if (!dir.mkpath(QFileInfo(dir.filePath(entry)).path())
                || !writeFile(dir.filePath(entry), QByteArray()))
                return false;
        }
    }
    return true;
}

// Keeps order and duplicates, so a comparison with the result covers both. The root must come
// without a trailing slash, or the paths would hold two in a row.
QStringList prefixed(const QString &root, const QStringList &relative)
{
    QStringList paths;
    for (const QString &r : relative)
        paths << root + QLatin1Char('/') + r;
    return paths;
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. The tests share no members, so each
// can run alone.
class tst_ImageLoader : public QObject
{
    Q_OBJECT

private slots:
    void scanListsJpegsInNameOrder_data();
    void scanListsJpegsInNameOrder();
    void scanMatchesDirectoryListingOnRandomTrees();
    void scansRootsInOrderWithoutRemovingDuplicates();
    void missingRootAddsNothing();
    void nullRootMeansPicturesFolder();
    void fileNameIsTextAfterLastSlash_data();
    void fileNameIsTextAfterLastSlash();

    void loadScaledFitsRequestedSize_data();
    void loadScaledFitsRequestedSize();
    void loadScaledTurnsPhotosUpright_data();
    void loadScaledTurnsPhotosUpright();
    void loadScaledFailsWithNullPixmap_data();
    void loadScaledFailsWithNullPixmap();
    void iconRequestIsAnsweredAfterDelay();
    void iconSignalCarriesPathOfMissingFile();
    void laterIconRequestReplacesPendingOne();
};

void tst_ImageLoader::scanListsJpegsInNameOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("name order ignoring case, folders in place")
            << QStringList {"b.jpg", "A.JPG", "e.png", "c/d.jpeg"}
            << QStringList {"A.JPG", "b.jpg", "c/d.jpeg"};
    // Byte order would put B.jpg and C.jpg ahead of a. With case ignored, folder c precedes C.jpg
    // because its name is the shorter of two that begin alike.
    QTest::newRow("folders and files interleaved")
            << QStringList {"a/x.jpg", "B.jpg", "c/y.jpg", "C.jpg"}
            << QStringList {"a/x.jpg", "B.jpg", "c/y.jpg", "C.jpg"};
    QTest::newRow("folder name ending in a dot is not entered")
            << QStringList {"holiday./x.jpg", "y.jpg"} << QStringList {"y.jpg"};
    // The folder name trip.jpg is enough to admit readme.txt, since the path as a whole contains
    // .jpg. The name a.jpe is left out because it holds neither .jpg nor .jpeg.
    QTest::newRow("substring of the whole path, not a suffix")
            << QStringList {"notes.jpg.txt", "trip.jpg/readme.txt", "a.jpe", "a.png"}
            << QStringList {"notes.jpg.txt", "trip.jpg/readme.txt"};
    QTest::newRow("extension case does not matter")
            << QStringList {"PHOTO.JPEG", "x.JpG"} << QStringList {"PHOTO.JPEG", "x.JpG"};
    QTest::newRow("hidden files and folders skipped")
            << QStringList {".hidden.jpg", ".secret/x.jpg", "shown.jpg"}
            << QStringList {"shown.jpg"};
    // Files and folders are sorted together at each level, and a folder's content appears at the
    // folder's place: in a, 3.jpg sorts before b, and in a/b, 2.jpg sorts before c.
    QTest::newRow("deep tree, depth first")
            << QStringList {"a/b/c/1.jpg", "a/b/2.jpg", "a/3.jpg", "empty/", "d.jpg"}
            << QStringList {"a/3.jpg", "a/b/2.jpg", "a/b/c/1.jpg", "d.jpg"};
    // Seen from sub, the target .. is the root and . is sub itself. Both are already being walked,
    // so entering them would never end.
    QTest::newRow("link to an ancestor is not followed")
            << QStringList {"sub/a.jpg", "sub/up -> ..", "sub/self -> .", "z.jpg"}
            << QStringList {"sub/a.jpg", "z.jpg"};
    QTest::newRow("link cycle between two folders is followed once")
            << QStringList {"a/x.jpg", "a/b/y.jpg", "a/b/back -> ../.."}
            << QStringList {"a/b/y.jpg", "a/x.jpg"};
    // A folder is barred just while it lies on the present descent. Walking a enters c through a/b
    // and lists y.jpg, but stops at a/b/d, which is a again. Walking c later enters a through c/d
    // and stops at c/d/b. Both pictures therefore appear twice, under different paths.
    QTest::newRow("two folders linking to each other")
            << QStringList {"a/x.jpg", "a/b -> ../c", "c/y.jpg", "c/d -> ../a"}
            << QStringList {"a/b/y.jpg", "a/x.jpg", "c/d/x.jpg", "c/y.jpg"};
    QTest::newRow("link to the root itself")
            << QStringList {"loop -> .", "x.jpg"} << QStringList {"x.jpg"};
    // By the time b is reached the walk has left a, so the link forms no loop and its target is
    // entered again.
    QTest::newRow("link to a sibling folder lists it twice")
            << QStringList {"a/x.jpg", "b -> a"} << QStringList {"a/x.jpg", "b/x.jpg"};
    QTest::newRow("link to a file is listed under its own name")
            << QStringList {"real.jpg", "alias.jpg -> real.jpg"}
            << QStringList {"alias.jpg", "real.jpg"};
    QTest::newRow("nothing to find") << QStringList {"readme.txt", "folder/"} << QStringList {};
}

void tst_ImageLoader::scanListsJpegsInNameOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root.path(), entries));

    ImageLoader loader({root.path()}, nullptr);
    QCOMPARE(loader.imageList(), prefixed(root.path(), expected));
}

void tst_ImageLoader::scanMatchesDirectoryListingOnRandomTrees()
{
    // Names that sort differently by byte and by letter, differ only in case, end in dots, hold
    // non-ASCII letters, or look like JPEG names in the middle.
    const QStringList names {"a",      "B",     "b_",     "_c",         "C-1",
                             "c.jpg",  "C.JPG", "d.jpeg", "e.JpEg.txt", "f.",
                             ".g.jpg", "Ä.jpg", "é.jpg",  "z 1.jpg",    "Z2.jpg",
                             "10.jpg", "9.jpg", "x.jpg.", "y.jpe",      "trip.jpg"};
    // The fixed seed repeats the same choices on each run, so a failing tree can be produced
    // again. An added draw or a changed bound alters the trees that follow.
    QRandomGenerator random(2026);
    for (int tree = 0; tree < 60; ++tree) {
        QTemporaryDir root;
        // Holds real folders and no links, so entries are not created through a link. It grows as
        // folders are made, which lets later ones nest deeper.
        QStringList folders {root.path()};
        for (int i = 0; i < 40; ++i) {
            const QString parent = folders.at(int(random.bounded(folders.size())));
            const QString path = parent + '/' + names.at(int(random.bounded(names.size())));
            // QFileInfo::exists() follows links and answers false for a dangling one, so
            // isSymLink() is needed to see that the name is taken. A taken name uses up its turn,
            // which makes 40 an upper limit.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            // Of six equally likely values, two make a folder, one a link to a folder, one a
            // dangling link and two (4 and 5) a file. Creation may fail without harm, because the
            // expected list comes from walking the finished tree.
            switch (random.bounded(6)) {
            case 0:
            case 1:
                if (QDir().mkdir(path))
                    folders << path;
                break;
            case 2: // a link to some folder, perhaps an ancestor
                QFile::link(folders.at(int(random.bounded(folders.size()))), path);
                break;
            case 3:
                QFile::link(path + ".missing", path);
                break;
            default:
                writeFile(path, QByteArray());
            }
        }
        QStringList expected;
        QStringList descent;
        qdirReferenceWalk(root.path(), &expected, &descent);
        ImageLoader loader({root.path()}, nullptr);
        QCOMPARE(loader.imageList(), expected);
    }
}

void tst_ImageLoader::scansRootsInOrderWithoutRemovingDuplicates()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(makeTree(first.path(), {"x.jpg", "inner/y.jpg"}));
    QVERIFY(makeTree(second.path(), {"a.jpg"}));

    ImageLoader two({first.path(), second.path()}, nullptr);
    QCOMPARE(two.imageList(),
             prefixed(first.path(), {"inner/y.jpg", "x.jpg"}) + prefixed(second.path(), {"a.jpg"}));

    // One root inside the other: the inner one's images come twice, with the same path text.
    ImageLoader nested({first.path(), first.path() + "/inner"}, nullptr);
    QCOMPARE(nested.imageList(), prefixed(first.path(), {"inner/y.jpg", "x.jpg", "inner/y.jpg"}));
}

void tst_ImageLoader::missingRootAddsNothing()
{
    QTemporaryDir root;
    QVERIFY(makeTree(root.path(), {"x.jpg"}));
    ImageLoader loader({root.path() + "/missing", root.path()}, nullptr);
    QCOMPARE(loader.imageList(), prefixed(root.path(), {"x.jpg"}));

    ImageLoader none({root.path() + "/missing"}, nullptr);
    QVERIFY(none.imageList().isEmpty());
}

void tst_ImageLoader::nullRootMeansPicturesFolder()
{
    // Made and filled before the loader, so that the pictures folder is already this one when the
    // null root is resolved.
    PicturesFolder pictures;
    QVERIFY(pictures.isValid());
    QVERIFY(makeTree(pictures.path(), {"p.jpg"}));

    ImageLoader loader({QString()}, nullptr);
    QCOMPARE(loader.imageList(), prefixed(pictures.path(), {"p.jpg"}));
}

void tst_ImageLoader::fileNameIsTextAfterLastSlash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("camera photo") << "/home/user/MyDocs/DCIM/a.jpg"
                                  << "a.jpg";
    QTest::newRow("no slash") << "plain.jpg"
                              << "plain.jpg";
    QTest::newRow("trailing slash") << "/x/y/"
                                    << "";
    QTest::newRow("dotted folders") << "/a.jpg/b.c/d"
                                    << "d";
}

void tst_ImageLoader::fileNameIsTextAfterLastSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ImageLoader::fileName(path), name);
}

void tst_ImageLoader::loadScaledFitsRequestedSize_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("request");
    QTest::addColumn<QSize>("expected");
    // The smaller ratio of request to stored size sets the scale, which keeps the proportions:
    // 100/640 is less than 100/480, so 480 shrinks to 75.
    QTest::newRow("landscape thumbnail") << QSize(640, 480) << QSize(100, 100) << QSize(100, 75);
    QTest::newRow("small image enlarged") << QSize(50, 50) << QSize(100, 100) << QSize(100, 100);
    QTest::newRow("portrait on landscape window")
            << QSize(480, 640) << QSize(800, 424) << QSize(318, 424);
    QTest::newRow("wide panorama") << QSize(1000, 100) << QSize(100, 100) << QSize(100, 10);
    // A scale of 0.1 would leave a tenth of a pixel in height; the result is held at 1, since a
    // zero side would mean no picture.
    QTest::newRow("one-pixel strip keeps a pixel")
            << QSize(1000, 1) << QSize(100, 100) << QSize(100, 1);
    QTest::newRow("one-pixel column keeps a pixel")
            << QSize(2, 900) << QSize(800, 424) << QSize(1, 424);
}

void tst_ImageLoader::loadScaledFitsRequestedSize()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, request);
    QFETCH(QSize, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("image.jpg");
    QVERIFY(writeJpeg(path, stored, Qt::darkGreen));

    const QPixmap pixmap = ImageLoader::loadScaled(path, request);
    QCOMPARE(pixmap.size(), expected);
    // A size mismatch has already ended the test, so the probe lies inside even the narrowest
    // image: for 1 by 424 it is (0, 212).
    const QColor centre = pixmap.toImage().pixelColor(expected.width() / 2, expected.height() / 2);
    QVERIFY2(qAbs(centre.green() - QColor(Qt::darkGreen).green()) < 16, qPrintable(centre.name()));
}

void tst_ImageLoader::loadScaledTurnsPhotosUpright_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("redSide");

    // An orientation of 0 means that no tag is written. The request of 800 by 424 applies to the
    // turned picture: 400 by 300 gives 565 by 424, while a quarter turn makes it 300 by 400 and
    // then 318 by 424. Red is at the top as stored, so a right turn moves it to the right side.
    QTest::newRow("no tag") << QSize(400, 300) << 0 << QSize(565, 424) << "top";
    QTest::newRow("1 upright") << QSize(400, 300) << 1 << QSize(565, 424) << "top";
    QTest::newRow("3 upside down") << QSize(400, 300) << 3 << QSize(565, 424) << "bottom";
    QTest::newRow("6 turned right") << QSize(400, 300) << 6 << QSize(318, 424) << "right";
    QTest::newRow("8 turned left") << QSize(400, 300) << 8 << QSize(318, 424) << "left";
    QTest::newRow("6 camera photo") << QSize(4000, 3000) << 6 << QSize(318, 424) << "right";
}

void tst_ImageLoader::loadScaledTurnsPhotosUpright()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    QFETCH(QString, redSide);

    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QByteArray jpeg;
    {
        // The buffer writes straight into jpeg, and the inner scope destroys it before those bytes
        // are used below.
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(markedImage(stored).save(&buffer, "JPEG", 90));
    }
    QVERIFY(writeFile(path, orientation ? withOrientation(jpeg, orientation) : jpeg));

    const QImage image = ImageLoader::loadScaled(path, QSize(800, 424)).toImage();
    QCOMPARE(image.size(), expected);

    const int w = image.width(), h = image.height();
    // Each point is at the middle of an edge, two pixels inside it. The order must match that of
    // sides, since the loop pairs them by index.
    const QPoint probes[] = {{w / 2, 2}, {w / 2, h - 3}, {2, h / 2}, {w - 3, h / 2}};
    const QStringList sides {"top", "bottom", "left", "right"};
    for (int i = 0; i < 4; ++i) {
        const bool red = isReddish(image.pixel(probes[i]));
        // Checks both ways: the expected side must be red and the other three must not, so a
        // picture that is red all over fails too.
        QVERIFY2(red == (sides[i] == redSide), qPrintable(sides[i]));
    }
}

void tst_ImageLoader::loadScaledFailsWithNullPixmap_data()
{
    QTest::addColumn<QByteArray>("contents");
    // A null array makes the test write no file, while the empty but non-null array of the next
    // row gives a file of zero length.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("zero bytes") << QByteArray("");
    QTest::newRow("garbage")
            << QByteArray("this is not a picture at all, just text\n").repeated(50);
    QTest::newRow("JPEG marker then garbage") << QByteArray("\xff\xd8\xff\xe0garbage", 11);
}

void tst_ImageLoader::loadScaledFailsWithNullPixmap()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.jpg");
    if (!contents.isNull())
        QVERIFY(writeFile(path, contents));

    QVERIFY(ImageLoader::loadScaled(path, QSize(100, 100)).isNull());
}

void tst_ImageLoader::iconRequestIsAnsweredAfterDelay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("thumb.jpg");
    QVERIFY(writeJpeg(path, QSize(640, 480)));

    ImageLoader loader({}, nullptr);
    QSignalSpy spy(&loader, &ImageLoader::iconLoaded);
    QElapsedTimer clock;
    clock.start();
    loader.loadIcon(path, QSize(100, 100));
    // The answer must not come from inside loadIcon(); it can arrive once wait() runs the event
    // loop.
    QVERIFY(spy.isEmpty());
    QVERIFY(spy.wait(5000));
    // The clock started before the request, so it covers the whole delay. The 10 ms allow for a
    // timer that fires slightly early.
    QVERIFY2(clock.elapsed() >= ImageLoader::IconDelay - 10,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), path);
    QCOMPARE(spy.at(0).at(1).value<QPixmap>().size(), QSize(100, 75));
}

// A failed load still emits, with a null pixmap, so the receiver learns that the request is over
// and, from the path, which file it concerned.
void tst_ImageLoader::iconSignalCarriesPathOfMissingFile()
{
    ImageLoader loader({}, nullptr);
    QSignalSpy spy(&loader, &ImageLoader::iconLoaded);
    const QString path = QDir::tempPath() + "/snapdeck-no-such-file.jpg";
    loader.loadIcon(path, QSize(100, 100));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.at(0).at(0).toString(), path);
    QVERIFY(spy.at(0).at(1).value<QPixmap>().isNull());
}

void tst_ImageLoader::laterIconRequestReplacesPendingOne()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.jpg");
    const QString second = dir.filePath("second.jpg");
    QVERIFY(writeJpeg(first, QSize(640, 480)));
    QVERIFY(writeJpeg(second, QSize(480, 640)));

    ImageLoader loader({}, nullptr);
    QSignalSpy spy(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(first, QSize(100, 100));
    loader.loadIcon(second, QSize(50, 50));
    QVERIFY(spy.wait(5000));
    // Replacing the pending request does not drop its answer: two requests give two signals.
    // wait() can return after the first, so the count is retried until the second arrives.
    QTRY_COMPARE(spy.count(), 2);
    for (const QList<QVariant> &emission : spy) {
        QCOMPARE(emission.at(0).toString(), second);
        // Both signals carry the later path and size. Fitting 480 by 640 into 50 by 50 gives a
        // width of 37.5, cut to 37; the first request on its own would have given 100 by 75.
        QCOMPARE(emission.at(1).value<QPixmap>().size(), QSize(37, 50));
    }
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_MAIN(tst_ImageLoader)
#include "tst_imageloader.moc"
