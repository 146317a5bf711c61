// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A photo named on the command line or handed over by another launch: how the argument is read,
// which photos of a folder go with it, and where the browser shows it.

#include "browser/folderphotowindow.h"
#include "browser/mainwindow.h"
#include "browser/photoarguments.h"
#include "browser/roles.h"
#include "files/nativepath.h"
#include "files/shortenedtext.h"
#include "imagesource/folderlisting.h"
#include "imageview/imagewidget.h"
#include "platform/stackedwindow.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// A small JPEG of one colour, encoded anew on each call. The tests that store it check names,
// paths and file kinds, so the picture itself does not matter as long as its bytes really are a
// JPEG.
QByteArray jpegBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return jpegOf(image);
}

// A well-formed image of another format. Stored as drawing.jpg, it proves that an argument is
// refused for its contents even when its name ends like a photo's.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// The argument tests share the fixture folder, which is filled once in initTestCase and only read
// afterwards. The window tests need files of their own, so init gives each run, and with it each
// data row, a fresh Pictures folder.
class tst_OpenPhoto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a function with its rows by name: X_data fills the table and X then runs once
    // for each row. Renaming one of the two means renaming the other.
    void resolvesArguments_data();
    void resolvesArguments();
    void uriOfPathResolvesToItsBytes_data();
    void uriOfPathResolvesToItsBytes();
    void printableNameHidesControls();
    void namesAreShortened_data();
    void namesAreShortened();
    void fifoWithAWaitingWriterIsNeverOpened_data();
    void fifoWithAWaitingWriterIsNeverOpened();
    void listsPhotosOfOneFolder();

    void photoInTreesOpensOnItsRow_data();
    void photoInTreesOpensOnItsRow();
    void photoElsewhereStepsThroughItsFolder_data();
    void photoElsewhereStepsThroughItsFolder();
    void newPhotoTakesThePlaceOfTheOneShown();
    void waitsForAnOpenQuestion();

private:
    QTemporaryDir fixture;
    QByteArray base; // the fixture folder as bytes
    QScopedPointer<PicturesFolder> pictures;
};

// Lays out tree, which the tests use as the browser's root, outside, which lies under no root, and
// link, a second way into tree. The folders come first because the files are written into them.
void tst_OpenPhoto::initTestCase()
{
    QVERIFY(fixture.isValid());
    base = QFile::encodeName(fixture.path());
    const QByteArray jpeg = jpegBytes();
    QVERIFY(QDir(fixture.path()).mkpath("tree/sub"));
    // One call makes both outside and, inside it, a folder with a photo's name, so an ending of
    // .jpg alone cannot pass for a photo.
    QVERIFY(QDir(fixture.path()).mkpath("outside/folder.jpg"));
    QVERIFY(writeNativeFile(base + "/tree/in.jpg", jpeg));
    QVERIFY(writeNativeFile(base + "/tree/sub/deep.jpg", jpeg));
    QVERIFY(writeNativeFile(base + "/outside/out.jpg", jpeg));
    QVERIFY(writeNativeFile(base + "/outside/with space.jpg", jpeg));
    // The lone byte 0xE9 is e acute in Latin-1 but not valid UTF-8, so this name has to be written
    // as bytes. The hex escape ends at the dot because a dot is no hex digit.
    QVERIFY(writeNativeFile(base + "/outside/caf\xe9.jpg", jpeg));
    QVERIFY(writeNativeFile(base + "/outside/notes.txt", "just words\n"));
    QVERIFY(writeNativeFile(base + "/outside/drawing.jpg", pngBytes()));
    QVERIFY(writeNativeFile(base + "/outside/empty.jpg", QByteArray()));
    // Nobody ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    QCOMPARE(::mkfifo(base + "/outside/fifo.jpg", 0600), 0);
    QCOMPARE(::symlink(base + "/tree", base + "/link"), 0);
}

// Clears the folder through its byte path while the fixture still exists; the temporary folder's
// own removal comes only when the test object is destroyed.
void tst_OpenPhoto::cleanupTestCase()
{
    removeNativeContents(base);
}

void tst_OpenPhoto::init()
{
    // The old folder has to go before the new one is made. With reset(new PicturesFolder) alone,
    // the new folder would be constructed first and the old one destroyed after it, undoing the
    // environment just set up.
    pictures.reset();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

// The windows are local to the test functions, so they are gone by the time their Pictures folder
// is removed here.
void tst_OpenPhoto::cleanup()
{
    pictures.reset();
}

// An accepted row has a path and no problem, a refused row a problem and no path. The column
// listed is filled only when the file can be reached under the tree root.
void tst_OpenPhoto::resolvesArguments_data()
{
    // "@" stands for the fixture folder. The roots are the fixture's tree.
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("workingFolder");
    QTest::addColumn<QByteArray>("path"); // empty when refused
    QTest::addColumn<QByteArray>("listed"); // the path in the trees; empty when elsewhere
    QTest::addColumn<QString>("problem");

    QTest::newRow("under the trees")
            << QByteArray("@/tree/in.jpg") << QByteArray("/") << QByteArray("@/tree/in.jpg")
            << QByteArray("@/tree/in.jpg") << QString();
    QTest::newRow("deeper under the trees")
            << QByteArray("@/tree/sub/deep.jpg") << QByteArray()
            << QByteArray("@/tree/sub/deep.jpg") << QByteArray("@/tree/sub/deep.jpg") << QString();
    QTest::newRow("elsewhere") << QByteArray("@/outside/out.jpg") << QByteArray()
                               << QByteArray("@/outside/out.jpg") << QByteArray() << QString();
    QTest::newRow("relative to the working folder")
            << QByteArray("out.jpg") << QByteArray("@/outside") << QByteArray("@/outside/out.jpg")
            << QByteArray() << QString();
    QTest::newRow("relative, up and into the trees")
            << QByteArray("../tree/in.jpg") << QByteArray("@/outside")
            << QByteArray("@/tree/in.jpg") << QByteArray("@/tree/in.jpg") << QString();
    QTest::newRow("dots and doubled slashes")
            << QByteArray("@//tree/./sub//deep.jpg") << QByteArray()
            << QByteArray("@/tree/sub/deep.jpg") << QByteArray("@/tree/sub/deep.jpg") << QString();
    // The two results differ here: the photo keeps the path it was asked for by, through link,
    // while the lookup under the roots answers with tree/sub/deep.jpg, the path a row of the list
    // would carry.
    QTest::newRow("through a link to the trees, listed under the trees' own path")
            << QByteArray("@/link/sub/deep.jpg") << QByteArray()
            << QByteArray("@/link/sub/deep.jpg") << QByteArray("@/tree/sub/deep.jpg") << QString();
    QTest::newRow("a file URI") << QByteArray("file://@/outside/out.jpg") << QByteArray()
                                << QByteArray("@/outside/out.jpg") << QByteArray() << QString();
    QTest::newRow("a file URI in the trees")
            << QByteArray("file://@/tree/in.jpg") << QByteArray() << QByteArray("@/tree/in.jpg")
            << QByteArray("@/tree/in.jpg") << QString();
    QTest::newRow("a file URI with an escaped space")
            << QByteArray("file://@/outside/with%20space.jpg") << QByteArray()
            << QByteArray("@/outside/with space.jpg") << QByteArray() << QString();
    // Here the text before the path is a host, since the "@" is replaced before the argument is
    // read. The scheme has to be accepted in capitals, and localhost has to count as this machine.
    QTest::newRow("a URI naming localhost")
            << QByteArray("FILE://localhost@/outside/out.jpg") << QByteArray()
            << QByteArray("@/outside/out.jpg") << QByteArray() << QString();
    QTest::newRow("a name that is not UTF-8, as a path")
            << QByteArray("@/outside/caf\xe9.jpg") << QByteArray()
            << QByteArray("@/outside/caf\xe9.jpg") << QByteArray() << QString();
    // The escape %E9 stands for the one byte 0xE9, so this row, the plain path above and the raw
    // byte below must all lead to the same file. Decoding the URI as UTF-8 text would lose that
    // byte.
    QTest::newRow("a name that is not UTF-8, as a URI")
            << QByteArray("file://@/outside/caf%E9.jpg") << QByteArray()
            << QByteArray("@/outside/caf\xe9.jpg") << QByteArray() << QString();
    QTest::newRow("a name that is not UTF-8, as raw bytes in a URI")
            << QByteArray("file://@/outside/caf\xe9.jpg") << QByteArray()
            << QByteArray("@/outside/caf\xe9.jpg") << QByteArray() << QString();
    QTest::newRow("a missing file") << QByteArray("@/outside/gone.jpg") << QByteArray()
                                    << QByteArray() << QByteArray() << "no such file";
    QTest::newRow("a missing folder") << QByteArray("@/nowhere/gone.jpg") << QByteArray()
                                      << QByteArray() << QByteArray() << "no such file";
    QTest::newRow("a folder named like a photo")
            << QByteArray("@/outside/folder.jpg") << QByteArray() << QByteArray() << QByteArray()
            << "a folder, not a photo";
    QTest::newRow("a folder") << QByteArray("@/tree") << QByteArray() << QByteArray()
                              << QByteArray() << "a folder, not a photo";
    QTest::newRow("not a JPEG") << QByteArray("@/outside/notes.txt") << QByteArray() << QByteArray()
                                << QByteArray() << "not a JPEG photo";
    QTest::newRow("a PNG under a JPEG name") << QByteArray("@/outside/drawing.jpg") << QByteArray()
                                             << QByteArray() << QByteArray() << "not a JPEG photo";
    QTest::newRow("an empty file") << QByteArray("@/outside/empty.jpg") << QByteArray()
                                   << QByteArray() << QByteArray() << "not a JPEG photo";
    QTest::newRow("a FIFO, which is not waited on")
            << QByteArray("@/outside/fifo.jpg") << QByteArray() << QByteArray() << QByteArray()
            << "not a regular file";
    QTest::newRow("a character device") << QByteArray("/dev/null") << QByteArray() << QByteArray()
                                        << QByteArray() << "not a regular file";
    // A read of /dev/zero never comes to an end, so the kind of file has to be settled before its
    // contents are looked at.
    QTest::newRow("a character device as a URI")
            << QByteArray("file:///dev/zero") << QByteArray() << QByteArray() << QByteArray()
            << "not a regular file";
    // The kernel reports this as a regular file of size 0 although reading it gives data. It
    // therefore passes the check for a regular file and is refused for what it holds, like the
    // empty file above.
    QTest::newRow("a file that says it is empty, as /proc's do")
            << QByteArray("/proc/self/environ") << QByteArray() << QByteArray() << QByteArray()
            << "not a JPEG photo";
    QTest::newRow("another host's file")
            << QByteArray("file://camera.local@/outside/out.jpg") << QByteArray() << QByteArray()
            << QByteArray() << "not the URI of a local file";
    QTest::newRow("another scheme")
            << QByteArray("https://example.org/photo.jpg") << QByteArray() << QByteArray()
            << QByteArray() << "not the URI of a local file";
    QTest::newRow("a URI with a bad escape")
            << QByteArray("file://@/outside/out%zz.jpg") << QByteArray() << QByteArray()
            << QByteArray() << "not the URI of a local file";
    // Decoded, the escape would be a NUL byte, at which a C path ends: the system would open
    // out.jpg, which exists, while the name asked for ends in .txt.
    QTest::newRow("a URI with an escaped NUL")
            << QByteArray("file://@/outside/out.jpg%00.txt") << QByteArray() << QByteArray()
            << QByteArray() << "not the URI of a local file";
    // The file out.jpg exists in outside, but with no working folder there is nothing to resolve
    // it against, and the process's own current folder must not be used instead.
    QTest::newRow("relative, with no working folder (a request over the bus)")
            << QByteArray("out.jpg") << QByteArray() << QByteArray() << QByteArray()
            << "not an absolute path";
    // The working folder is given on purpose: joined to it, an empty argument would become "/" and
    // be reported as a folder instead of as nothing named.
    QTest::newRow("nothing") << QByteArray() << QByteArray("/") << QByteArray() << QByteArray()
                             << "no photo named";
}

void tst_OpenPhoto::resolvesArguments()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, workingFolder);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, listed);
    QFETCH(QString, problem);
    // Takes its text by value because replace changes the array in place; the fetched row stays as
    // it was and can be expanded again further down.
    const auto here = [this](QByteArray text) { return text.replace('@', base); };

    const PhotoArgument photo = resolvePhotoArgument(here(argument), here(workingFolder));
    QCOMPARE(photo.problem, problem);
    QCOMPARE(photo.path, path.isEmpty() ? QString() : pathFromNative(here(path)));
    // A refused argument has no path to look up, so the checks for its row are complete once the
    // problem and the empty path have been compared.
    if (path.isEmpty())
        return;
    // Where the file's bytes are: a name that is not UTF-8 leads back to its own file.
    QCOMPARE(nativePath(photo.path), here(path));
    // The first root ends in a slash and the second does not exist. Neither may disturb the
    // lookup: the listed path must come out without a doubled slash, and the missing root must
    // simply not match.
    const QStringList roots {pathFromNative(base + "/tree/"), QStringLiteral("/nonexistent/root")};
    QCOMPARE(pathUnderRoots(photo.path, roots),
             listed.isEmpty() ? QString() : pathFromNative(here(listed)));
}

void tst_OpenPhoto::uriOfPathResolvesToItsBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("out.jpg");
    QTest::newRow("a space") << QByteArray("with space.jpg");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.jpg");
}

void tst_OpenPhoto::uriOfPathResolvesToItsBytes()
{
    // What a launch hands over: the other instance must find the very same file.
    QFETCH(QByteArray, name);
    const QString path = pathFromNative(base + "/outside/" + name);
    const QString uri = photoUri(path);
    // Two slashes, an empty host and the slash that begins the absolute path.
    QVERIFY(uri.startsWith("file:///"));
    // Each character has to lie between 0x21 and 0x7E, so a space or the byte 0xE9 can appear only
    // in escaped form.
    for (const QChar c : uri)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7f, qPrintable(uri)); // valid on the bus
    // The working folder is left empty, as the URI has to be enough by itself for the instance
    // that receives it.
    QCOMPARE(resolvePhotoArgument(uri.toUtf8(), QByteArray()).path, path);
}

void tst_OpenPhoto::printableNameHidesControls()
{
    // An escape sequence in a name would reach the terminal the browser was started from.
    QCOMPARE(printableName(QStringLiteral("/tmp/\x1b]0;owned\x07.jpg")),
             QStringLiteral("/tmp/?]0;owned?.jpg"));
    // The name is not UTF-8, yet it stays readable: 0xE9 is shown as the Latin-1 letter, while
    // 0x9B, a control character in Latin-1 too, becomes a question mark.
    QCOMPARE(printableName(pathFromNative("/tmp/caf\xe9\x9b.jpg")), QString("/tmp/caf\u00e9?.jpg"));
    QCOMPARE(printableName(QStringLiteral("/tmp/ümlaut.jpg")), QStringLiteral("/tmp/ümlaut.jpg"));
    // A name of a megabyte is named in a line, its own name (the end) kept.
    const QString huge = "/tmp/" + QString(1 << 20, QLatin1Char('d')) + "/end.jpg";
    // The name has 5 + 1048576 + 8 = 1048589 characters. The result must fill the allowed length
    // exactly, with the cut falling within the run of d's so that both ends survive.
    const QString printable = printableName(huge);
    QCOMPARE(printable.size(), MessageNameLength);
    QVERIFY(printable.startsWith("/tmp/ddd"));
    QVERIFY(printable.endsWith("ddd/end.jpg"));
}

void tst_OpenPhoto::namesAreShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("shortened");
    const QString pair = QString::fromUtf8("\xf0\x9f\x93\xb7"); // a camera, two UTF-16 units
    QTest::newRow("short stays") << "/tmp/a.jpg" << 200 << "/tmp/a.jpg";
    QTest::newRow("exactly the length stays") << "abcdefghij" << 10 << "abcdefghij";
    // Eleven letters for ten places: the mark takes one, and the nine left are shared as three at
    // the start and six at the end, so "abc", the mark and "fghijk".
    QTest::newRow("long keeps its start and its end")
            << "abcdefghijk" << 10 << QString::fromUtf8("abc\u2026fghijk");
    // Three units from the start would be a, b and the first half of the pair. That half is
    // dropped and its place is not given to the end, so the result has 2 + 1 + 6 = 9 units.
    QTest::newRow("a pair is not split at the start")
            << "ab" + pair + "cdefghijklmn" << 10 << QString::fromUtf8("ab\u2026ijklmn");
    // The last six units would begin with the second half of the pair. It is dropped as well,
    // which leaves 3 + 1 + 5 = 9 units.
    QTest::newRow("a pair is not split at the end")
            << "abcdefghij" + pair + "klmno" << 10 << QString::fromUtf8("abc\u2026klmno");
    QTest::newRow("no room but for the mark") << "abcdef" << 1 << QString::fromUtf8("\u2026");
}

void tst_OpenPhoto::namesAreShortened()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, shortened);
    QCOMPARE(shortenedForMessage(text, maxLength), shortened);
    // The bound is an upper one, not an exact length, because leaving out half a pair makes the
    // text one unit shorter than allowed.
    QVERIFY(shortenedForMessage(text, maxLength).size() <= maxLength);
}

void tst_OpenPhoto::fifoWithAWaitingWriterIsNeverOpened_data()
{
    QTest::addColumn<QByteArray>("argument"); // "@" stands for the FIFO's folder
    QTest::newRow("a path") << QByteArray("@/waiting.jpg");
    QTest::newRow("a file URI") << QByteArray("file://@/waiting.jpg");
    QTest::newRow("through a link") << QByteArray("@/link.jpg");
}

void tst_OpenPhoto::fifoWithAWaitingWriterIsNeverOpened()
{
    // Opening a FIFO for reading, even to refuse it, lets its writer go on as if it were read.
    QFETCH(QByteArray, argument);
    // Each row has a folder and a FIFO of its own, so no writer of an earlier row can be waiting
    // on it. The writer is declared after the folder and is therefore destroyed first, while the
    // FIFO still exists.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray fifo = QFile::encodeName(folder.filePath("waiting.jpg"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(::symlink("waiting.jpg", QFile::encodeName(folder.filePath("link.jpg"))), 0);
    FifoWriter writer(fifo);
    // Without this wait the last check would prove nothing: a writer that had not yet reached its
    // open could not have noticed a reader either.
    QVERIFY2(writer.waitUntilWaiting(), "the writer was not seen waiting in its open");

    const PhotoArgument photo = resolvePhotoArgument(
            QByteArray(argument).replace('@', QFile::encodeName(folder.path())), QByteArray());
    QCOMPARE(photo.problem, QString("not a regular file"));
    QVERIFY(photo.path.isEmpty());
    QVERIFY(!writer.readerCame());
}

void tst_OpenPhoto::listsPhotosOfOneFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray jpeg = jpegBytes();
    // All of these hold JPEG bytes, notes.txt and IMG_0001 too, so whatever the listing leaves out
    // it leaves out by name. A.jpg and a.jpg are two files only where file names are
    // case-sensitive.
    for (const char *name : {"b.JPG", "A.jpg", "c.jpeg", "notes.txt", ".hidden.jpg", "IMG_0001",
                             "a.jpg", "\xe9t\xe9.jpg"})
        QVERIFY(writeNativeFile(folder + '/' + name, jpeg));
    // A folder with a photo's name and a real photo inside: neither may be listed, as the listing
    // keeps to one folder and does not descend.
    QVERIFY(QDir(dir.path()).mkpath("sub.jpg"));
    QVERIFY(writeNativeFile(folder + "/sub.jpg/inner.jpg", jpeg));
    QCOMPARE(::symlink(folder + "/c.jpeg", folder + "/d.jpg"), 0);
    QCOMPARE(::symlink(folder + "/gone.jpg", folder + "/dangling.jpg"), 0);
    const QString prefix = pathFromNative(folder) + '/';
    auto names = [&prefix](const QStringList &paths) {
        QStringList result;
        for (const QString &path : paths) {
            // A path from elsewhere turns the whole result into one line that equals no expected
            // list, so the failed comparison prints the stray path.
            if (!path.startsWith(prefix))
                return QStringList {"not in the folder: " + path};
            result.append(path.mid(prefix.size()));
        }
        return result;
    };

    // In the list's order; no hidden entry, folder, dangling link or other file; a link to a
    // photo is one.
    const QStringList expected {"A.jpg",  "a.jpg", "b.JPG",
                                "c.jpeg", "d.jpg", pathFromNative("\xe9t\xe9.jpg")};
    QCOMPARE(names(photosInFolder(pathFromNative(folder), prefix + "a.jpg")), expected);
    // The photo opened is among them whatever its name, in its place.
    QStringList withHidden = expected;
    withHidden.insert(0, ".hidden.jpg");
    QCOMPARE(names(photosInFolder(pathFromNative(folder), prefix + ".hidden.jpg")), withHidden);
    QStringList withPlain = expected;
    // With case ignored, IMG_0001 belongs after d.jpg, which is at index 4, and before the name
    // that starts with 0xE9.
    withPlain.insert(5, "IMG_0001");
    QCOMPARE(names(photosInFolder(pathFromNative(folder), prefix + "IMG_0001")), withPlain);
    // Bounded, and the photo opened is kept within the bound.
    const QStringList bounded
            = names(photosInFolder(pathFromNative(folder), prefix + "IMG_0001", 3));
    QCOMPARE(bounded.size(), 3);
    QVERIFY(bounded.contains("IMG_0001"));
    QCOMPARE(folderOf(prefix + "a.jpg"), pathFromNative(folder));
    // A file directly in the root has "/" as its folder; cutting the path before its last slash
    // would leave an empty string.
    QCOMPARE(folderOf("/a.jpg"), QString("/"));
    removeNativeContents(folder);
}

void tst_OpenPhoto::photoInTreesOpensOnItsRow_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("its own path") << false;
    QTest::newRow("through a link to the Pictures folder") << true;
}

void tst_OpenPhoto::photoInTreesOpensOnItsRow()
{
    QFETCH(bool, throughLink);
    // Enough rows that the photo's row is out of view at first.
    for (int i = 0; i < 60; ++i)
        QVERIFY(writeJpeg(pictures->filePath(QString("p%1.jpg").arg(i, 2, 10, QChar('0'))),
                          QSize(64, 48)));
    MainWindow window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    QCOMPARE(list->count(), 60);

    QString path = pictures->filePath("p50.jpg");
    QTemporaryDir links;
    if (throughLink) {
        // The link lies outside the Pictures folder, so the path handed over shares no beginning
        // with the rows' paths. The photo still has to be found on its row and not be treated as
        // one from elsewhere.
        QVERIFY(QFile::link(pictures->path(), links.filePath("pics")));
        path = links.filePath("pics/p50.jpg");
    }
    window.showPhoto(path);
    QTRY_VERIFY(photoWindow(window));
    // The guarded pointer turns null when the window is deleted, which is how the test later sees
    // that Escape has really closed it.
    QPointer<QMainWindow> photo = photoWindow(window);
    QCOMPARE(photo->windowTitle(), QString("p50.jpg"));
    QCOMPARE(list->currentRow(), 50);
    QVERIFY(QTest::qWaitForWindowExposed(photo));

    // It walks the list: Right goes to the next row.
    auto *view = qobject_cast<ImageWidget *>(photo->centralWidget());
    QVERIFY(view);
    QTest::keyClick(view, Qt::Key_Right);
    QTRY_COMPARE(photo->windowTitle(), QString("p51.jpg"));

    // Back returns to the list on the row of the photo shown, in view.
    QTest::keyClick(photo, Qt::Key_Escape);
    QTRY_VERIFY(photo.isNull());
    QCOMPARE(list->currentRow(), 51);
    QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->item(51))));
}

void tst_OpenPhoto::photoElsewhereStepsThroughItsFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain name") << QByteArray("m.jpg");
    QTest::newRow("name that is not UTF-8") << QByteArray("m\xe9.jpg");
}

void tst_OpenPhoto::photoElsewhereStepsThroughItsFolder()
{
    QFETCH(QByteArray, name);
    QVERIFY(writeJpeg(pictures->filePath("listed.jpg"), QSize(64, 48)));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QByteArray folder = QFile::encodeName(elsewhere.path());
    const QByteArray jpeg = jpegBytes();
    // The file under test sorts between a.jpg and z.jpg in both rows, so it is the second of three
    // photos. The text file beside them must not count.
    for (const QByteArray &file : {QByteArray("a.jpg"), name, QByteArray("z.jpg")})
        QVERIFY(writeNativeFile(folder + '/' + file, jpeg));
    QVERIFY(writeNativeFile(folder + "/readme.txt", "words"));

    MainWindow window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const int rows = list->count();
    // Gives the list a known current row, so that the check further down can tell whether stepping
    // through the other folder moved it.
    list->setCurrentRow(0);

    window.showPhoto(pathFromNative(folder + '/' + name));
    QTRY_VERIFY(photoWindow(window));
    QPointer<QMainWindow> photo = photoWindow(window);
    QCOMPARE(photo->windowTitle(), displayName(pathFromNative(name)));
    QVERIFY(QTest::qWaitForWindowExposed(photo));
    auto *view = qobject_cast<ImageWidget *>(photo->centralWidget());
    QVERIFY(view);
    QCOMPARE(view->accessibleDescription(), QString("2 of 3"));

    QTest::keyClick(view, Qt::Key_Right);
    QTRY_COMPARE(photo->windowTitle(), QString("z.jpg"));
    // From z.jpg, the third of three, Right must change nothing, and two Lefts then reach a.jpg.
    // Had the position run on to a fourth, the same two Lefts would end on the second photo.
    QTest::keyClick(view, Qt::Key_Right); // the last of the folder: it stays
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTRY_COMPARE(photo->windowTitle(), QString("a.jpg"));
    // Nothing of the folder joined the browser's list, and its current row stayed.
    QCOMPARE(list->count(), rows);
    QCOMPARE(list->currentRow(), 0);
    // Delete is the list's: a photo outside the folders is not deleted from here.
    QTest::keyClick(view, Qt::Key_Delete);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());

    QTest::keyClick(photo, Qt::Key_Escape);
    QTRY_VERIFY(photo.isNull());
    QVERIFY(QFile::exists(elsewhere.filePath("a.jpg")));
    QCOMPARE(list->count(), rows);
    QVERIFY(imageWindows(window).isEmpty());
    removeNativeContents(folder);
}

void tst_OpenPhoto::newPhotoTakesThePlaceOfTheOneShown()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    QTemporaryDir elsewhere;
    QVERIFY(writeJpeg(elsewhere.filePath("x.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);

    tapRow(list, 0);
    QTRY_VERIFY(photoWindow(window));
    QPointer<QMainWindow> tapped = photoWindow(window);
    QCOMPARE(tapped->windowTitle(), QString("a.jpg"));

    window.showPhoto(elsewhere.filePath("x.jpg"));
    // Checked without letting events run: the tapped window has to be gone when showPhoto returns.
    // The new one may appear later, once its folder has been listed, hence the retry that follows.
    QVERIFY(tapped.isNull());
    QTRY_VERIFY(photoWindow(window));
    QCOMPARE(photoWindow(window)->windowTitle(), QString("x.jpg"));

    window.showPhoto(pictures->filePath("b.jpg"));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QCOMPARE(photoWindow(window)->windowTitle(), QString("b.jpg"));
    QCOMPARE(list->currentRow(), 1);

    // A folder still being listed when a row's photo is asked for opens nothing later.
    window.showPhoto(elsewhere.filePath("x.jpg"));
    window.showPhoto(pictures->filePath("a.jpg"));
    auto *folderPhotos = window.findChild<FolderPhotoWindow *>();
    QVERIFY(folderPhotos);
    // Waits until the listing is over and then handles what it may have queued; only after that
    // does a single window showing a.jpg prove that the late result was dropped.
    QTRY_VERIFY(!folderPhotos->isListing());
    QCoreApplication::processEvents();
    QCOMPARE(imageWindows(window).size(), 1);
    QCOMPARE(photoWindow(window)->windowTitle(), QString("a.jpg"));
}

void tst_OpenPhoto::waitsForAnOpenQuestion()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    tapRow(list, 0);
    QTRY_VERIFY(photoWindow(window));
    QPointer<QMainWindow> first = photoWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(first));

    // The question is asked over the photo window; a photo handed over meanwhile waits for the
    // answer instead of taking the question's window away under it.
    bool asked = false;
    // Set up before the key is pressed because the question runs an event loop of its own:
    // keyClick returns only once it is answered, so the answer has to come from inside that loop.
    QTimer::singleShot(0, &window, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        asked = true;
        window.showPhoto(pictures->filePath("b.jpg"));
        QVERIFY(!first.isNull());
        // N answers no, which both ends the wait of the photo handed over and keeps a.jpg on disk,
        // as the last check confirms.
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_N);
    });
    QTest::keyClick(qobject_cast<ImageWidget *>(first->centralWidget()), Qt::Key_Delete);
    // A check that fails inside the lambda leaves only the lambda. This one stops the test itself
    // if the question never appeared.
    QVERIFY(asked);
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(photoWindow(window));
    QCOMPARE(photoWindow(window)->windowTitle(), QString("b.jpg"));
    QVERIFY(QFile::exists(pictures->filePath("a.jpg")));
}

QTEST_MAIN(tst_OpenPhoto)
#include "tst_openphoto.moc"
