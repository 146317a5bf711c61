// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/nativepath.h"
#include "files/privatefiles.h"
#include "testsupport.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// A thumbnail with content in every pixel, so a round trip that loses or shifts any shows.
QImage gradient(const QSize &size)
{
    // Integer arithmetic spreads red and green over the whole size: in a 128 x 96 image the pixel
    // (64, 48) gets red 64 * 255 / 128 = 127, green 127 and blue 64 ^ 48 = 112. RGB32 is also the
    // format the tests convert to before they compare.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff));
    }
    return image;
}

// A PNG carrying the given text chunks, as another program might have written it.
QByteArray pngWithText(const QImage &image, const QMap<QString, QString> &text)
{
    // Setting text on this copy detaches it, so the caller's image stays without the keys.
    QImage tagged = image;
    // The PNG writer turns each text entry of the image into a text chunk, so the map decides
    // exactly which keys the file has and which are missing.
    for (auto it = text.cbegin(); it != text.cend(); ++it)
        tagged.setText(it.key(), it.value());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(tagged);
    return png;
}

// The three keys as a matching entry holds them, numbers in decimal. Tests start from this and
// spoil or drop one, so a refusal can be put down to that key.
QMap<QString, QString> textOf(const ThumbnailKeys &keys)
{
    return {{"Thumb::URI", keys.uri},
            {"Thumb::MTime", QString::number(keys.mtime)},
            {"Thumb::Size", QString::number(keys.size)}};
}

// The CRC-32 that PNG puts after each chunk, worked out bit by bit: it starts from all ones,
// shifts right and is inverted at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in just when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes in place, highest first: 100000 (0x000186a0) becomes 00 01 86 a0. The
// array must already reach at + 4; nothing is inserted.
void putBigEndian(QByteArray &data, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (24 - 8 * i));
}

// png with its header claiming size, checksum fixed, so only the size gives it away.
QByteArray withDeclaredPngSize(QByteArray png, const QSize &size)
{
    // A PNG starts with 8 signature bytes and the IHDR chunk: its length at 8, type at 12, width
    // at 16, height at 20 and checksum at 29. png is the function's own copy, so the caller's
    // bytes stay good.
    putBigEndian(png, 16, quint32(size.width()));
    putBigEndian(png, 20, quint32(size.height()));
    // The checksum covers the 4 bytes of type and 13 of data from offset 12, so it has to be
    // worked out after both sizes are in. With the old one the file would be refused for its
    // checksum, and the size would go untested.
    putBigEndian(png, 29, crc32(png.mid(12, 17)));
    return png;
}

// The data of the first IDAT chunk.
QByteArray firstImageData(const QByteArray &png)
{
    // Walks the chunks from just behind the signature. Each has 4 bytes of length, 4 of type, the
    // data and 4 of checksum, hence the step of 12 + length: IHDR with its 13 bytes of data leads
    // from 8 to 33. The condition keeps the 8 bytes read here within the array.
    for (int at = 8; at + 8 <= png.size();) {
        const auto *p = reinterpret_cast<const uchar *>(png.constData()) + at;
        const int length
                = int(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        if (png.mid(at + 4, 4) == "IDAT")
            return png.mid(at + 8, length);
        at += 12 + length;
    }
    // Empty when there is no IDAT chunk, so callers check the size before they look at single
    // bytes.
    return QByteArray();
}

// Type and permission bits of path itself: lstat() does not follow a link, so a link is never
// reported as the file it leads to. A missing path gives 0, which is neither a regular file nor a
// folder, so checks on it fail.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Takes the name as bytes, so that names which are not UTF-8 can be looked for without decoding. A
// link counts as existing even if it leads nowhere.
bool existsNative(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// Sets the modification time of path (itself, when it is a link) to secondsAgo before now.
bool ageNative(const QByteArray &path, int secondsAgo)
{
    // utimensat() wants access time and modification time, in this order; both get the same whole
    // second.
    const struct timespec when = {::time(nullptr) - secondsAgo, 0};
    const struct timespec times[2] = {when, when};
    // AT_SYMLINK_NOFOLLOW ages a link rather than its target, so a test can make each of them old
    // separately.
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Everything in folder but "." and "..". Hidden is needed because the cache's temporary files
// start with a dot, System because links that lead nowhere and FIFOs would be left out otherwise.
// A missing folder gives an empty list as well.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace

// Checks the thumbnail cache from both sides: through its own calls, and through the files on disk
// as other programs read or leave them. Each test works in a temporary folder with photos under
// photos/ and the cache under cache/thumbnails. makePhoto() writes a photo and returns its keys,
// which go to store() and find(); the helpers above build entries by hand, good or damaged, and
// look at names, types and modes without following links.
class tst_ThumbnailCache : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after every row of a data-driven test as well, so
    // no row sees the files of the one before.
    void init();
    void cleanup();

    void fileUriAsGLibWritesIt_data();
    void fileUriAsGLibWritesIt();
    void foreignUrisGiveNoPath_data();
    void foreignUrisGiveNoPath();
    void keysOfFiles();
    void defaultRoot_data();
    void defaultRoot();
    void flavours_data();
    void flavours();

    void storeThenFind();
    void entryIsLightlyCompressed();
    void changedPhotoIsNotFound_data();
    void changedPhotoIsNotFound();
    void entryForOtherPhotoIsNotUsed_data();
    void entryForOtherPhotoIsNotUsed();
    void junkFilesAreIgnored_data();
    void junkFilesAreIgnored();
    void largerFlavourServesSmallerNeed();

    void plantedLinkIsReplacedNotFollowed();
    void plantedLinkIsNotRead_data();
    void plantedLinkIsNotRead();
    void unwritableCache_data();
    void unwritableCache();
    void failedWriteLeavesNothingBehind();
    void foldersAndFilesArePrivate_data();
    void foldersAndFilesArePrivate();
    void foreignFlavourFolderIsRefused();
    void invalidStoresAreRefused_data();
    void invalidStoresAreRefused();

    void failureEntries();

    void contains_data();
    void contains();
    void rootNotUtf8KeepsItsBytes();
    void temporaryNamesAreKnownAgain_data();
    void temporaryNamesAreKnownAgain();
    void staleTemporariesAreSwept_data();
    void staleTemporariesAreSwept();
    void photoInsideCacheIsNotStored();

private:
    // A photo file (its bytes are never decoded here) and its keys.
    ThumbnailKeys makePhoto(const QString &name, const QByteArray &contents = "photo bytes");

    // Owns everything a test writes below it; it is made anew by init() and let go by cleanup().
    // root is a path inside it and means nothing once it is gone.
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
};

void tst_ThumbnailCache::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Just a path: neither cache nor thumbnails exists yet. A test that stores first makes the
    // cache create them; one that plants files has to create them itself.
    root = dir->filePath("cache/thumbnails");
}

void tst_ThumbnailCache::cleanup()
{
    // Folders a test made unreadable would keep the temporary folder from going, and so would
    // names that are not UTF-8, which QTemporaryDir cannot remove.
    if (dir) {
        // Permissions come first, since a folder without them can be neither listed nor emptied.
        // After that the contents can go by their native names, and what is left is an ordinary
        // folder that QTemporaryDir removes when it is reset.
        QProcess::execute("chmod", {"-R", "u+rwx", dir->path()});
        removeNativeContents(nativePath(dir->path()));
    }
    dir.reset();
}

// The keys are those of the file as it is now; a test that changes the photo afterwards has to
// call thumbnailKeys() again. Folders in name are created. If the file cannot be written the keys
// come back empty, without a URI.
ThumbnailKeys tst_ThumbnailCache::makePhoto(const QString &name, const QByteArray &contents)
{
    const QString path = dir->filePath("photos/" + name);
    QDir().mkpath(QFileInfo(path).path());
    if (!writeFile(path, contents))
        return {};
    return thumbnailKeys(path);
}

void tst_ThumbnailCache::fileUriAsGLibWritesIt_data()
{
    // Paths are bytes, not QString, because a file name on Unix may hold bytes that are no valid
    // text, as some rows below do.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("md5");

    // Every URI and hash below was produced by GLib's g_filename_to_uri() and MD5, the names
    // GNOME's file manager and viewers give these files' thumbnails.
    QTest::newRow("plain") << QByteArray("/home/u/Pictures/IMG_0001.jpg")
                           << "file:///home/u/Pictures/IMG_0001.jpg"
                           << QByteArray("f801db3afb29c4a55938d5298aa2d5a9");
    QTest::newRow("spaces") << QByteArray("/home/u/My Photos/beach day.jpg")
                            << "file:///home/u/My%20Photos/beach%20day.jpg"
                            << QByteArray("fbb8a41ecd82f9f3951ee28ec0d4b2c6");
    QTest::newRow("hash") << QByteArray("/p/#1.jpg") << "file:///p/%231.jpg"
                          << QByteArray("39465e514130f1b28732f6afbc3936c8");
    QTest::newRow("percent") << QByteArray("/p/100%.jpg") << "file:///p/100%25.jpg"
                             << QByteArray("6ca214e3276e1d64586955ff97af2925");
    QTest::newRow("question mark") << QByteArray("/p/what?.jpg") << "file:///p/what%3F.jpg"
                                   << QByteArray("4f5686a5b67e9fac16fddd7cdb629c80");
    QTest::newRow("brackets") << QByteArray("/p/[draft].jpg") << "file:///p/%5Bdraft%5D.jpg"
                              << QByteArray("d9d1a10f5b676336ec53d111fcb3bd9e");
    // A semicolon is escaped while the next rows keep & = + @ ! as they are. An encoder with
    // another set of plain characters would give a URI that means the same file but has another
    // hash, so the entries of other programs would be missed.
    QTest::newRow("semicolon") << QByteArray("/p/a;b.jpg") << "file:///p/a%3Bb.jpg"
                               << QByteArray("6a6bc576f9d2bac8125133acb9faa455");
    QTest::newRow("& = +") << QByteArray("/p/tom&jerry=fun+games.jpg")
                           << "file:///p/tom&jerry=fun+games.jpg"
                           << QByteArray("6587fa94acdad4c691fd25de68dbab52");
    QTest::newRow("@ !") << QByteArray("/p/me@home!.jpg") << "file:///p/me@home!.jpg"
                         << QByteArray("9ff4d4725a9f005a90b25cce36f40022");
    QTest::newRow("$ ' ( ) *") << QByteArray("/p/$5 it's (maybe)*.jpg")
                               << "file:///p/$5%20it's%20(maybe)*.jpg"
                               << QByteArray("3dd828e5e442d3181bc0d7b5fb835781");
    QTest::newRow(", ~") << QByteArray("/p/a,b~c.jpg") << "file:///p/a,b~c.jpg"
                         << QByteArray("5ba15eda20a8acb1f0d9629e7a825b7a");
    QTest::newRow("UTF-8 é") << QByteArray("/p/caf\xc3\xa9.jpg") << "file:///p/caf%C3%A9.jpg"
                             << QByteArray("aa086109f85f2fe2229f1ac0f0b30497");
    QTest::newRow("UTF-8 CJK") << QByteArray(
            "/p/\xe6\x97\xa5\xe6\x9c\xac/\xe5\x86\x99\xe7\x9c\x9f.jpg")
                               << "file:///p/%E6%97%A5%E6%9C%AC/%E5%86%99%E7%9C%9F.jpg"
                               << QByteArray("09abbd8830f313581bd0efff7422c799");
    // Bytes are escaped one at a time without decoding: 0xff becomes %FF even though it can never
    // be part of UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("/p/bad\xff\xfe.jpg") << "file:///p/bad%FF%FE.jpg"
                                   << QByteArray("36f7a271d9ab4bde8fd403f8807f8002");
    QTest::newRow("Latin-1 é") << QByteArray("/p/latin1-caf\xe9.jpg")
                               << "file:///p/latin1-caf%E9.jpg"
                               << QByteArray("7363b5121682e5454d48ceeaf91df666");
    QTest::newRow("control bytes") << QByteArray("/p/ctl\x01\x7f.jpg") << "file:///p/ctl%01%7F.jpg"
                                   << QByteArray("b386aa2f2a41943d956f46cfa4d2d3f5");
    QTest::newRow("< > \" { } | \\ ^ `")
            << QByteArray("/p/<>\"{}|\\^`.jpg") << "file:///p/%3C%3E%22%7B%7D%7C%5C%5E%60.jpg"
            << QByteArray("7ef91add9313964d564185ebfbf95480");
    // The path goes in as given. Tidying it here would change the text that is hashed; finding the
    // one proper name of a file is left to thumbnailKeys().
    QTest::newRow("not normalised")
            << QByteArray("/a//b/./c/../d.jpg") << "file:///a//b/./c/../d.jpg"
            << QByteArray("9f1ba5125188082cd68bedb04b8c8e91");
    QTest::newRow("root") << QByteArray("/") << "file:///"
                          << QByteArray("03f0716f0d219f8b767d0e5ac6c3da37");
}

void tst_ThumbnailCache::fileUriAsGLibWritesIt()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, uri);
    QFETCH(QByteArray, md5);

    QCOMPARE(fileUri(path), uri);
    QCOMPARE(QCryptographicHash::hash(fileUri(path).toUtf8(), QCryptographicHash::Md5).toHex(),
             md5);
    // Decoding has to give back the very bytes, including those that are not UTF-8.
    QCOMPARE(filePathFromUri(uri), path);
    // The cache names the entry by the same hash.
    ThumbnailCache cache(root);
    // Time and size are placeholders: the entry's name depends on the URI alone, and no such file
    // needs to exist.
    const ThumbnailKeys keys {uri, 1, 1};
    QCOMPARE(QFileInfo(cache.entryPath(keys, 128)).fileName(), QString::fromLatin1(md5 + ".png"));
}

void tst_ThumbnailCache::foreignUrisGiveNoPath_data()
{
    QTest::addColumn<QString>("uri");
    QTest::newRow("empty") << "";
    QTest::newRow("other scheme") << "http://example.org/a.jpg";
    QTest::newRow("with host") << "file://host/a.jpg";
    QTest::newRow("no path") << "file://";
    // An escape needs two hex digits; here the text ends after the first.
    QTest::newRow("short escape") << "file:///a%2";
    QTest::newRow("bad escape") << "file:///a%zz.jpg";
    // A NUL would end the path early in any C call, which would then work on another file, /a.
    QTest::newRow("escaped NUL") << "file:///a%00.jpg";
    // The same letter is valid as %C3%A9. Unescaped it is refused, because a URI has ASCII
    // characters only.
    QTest::newRow("non-ASCII") << QString::fromUtf8("file:///caf\xc3\xa9.jpg");
}

// A URI that gives no path also makes its keys invalid, whatever their time and size. The last
// check goes the other way and is the same for every row: a relative path has no file URI.
void tst_ThumbnailCache::foreignUrisGiveNoPath()
{
    QFETCH(QString, uri);
    QVERIFY(filePathFromUri(uri).isEmpty());
    QVERIFY(!isValid(ThumbnailKeys {uri, 1, 1}));
    QVERIFY(fileUri("relative/a.jpg").isEmpty());
}

void tst_ThumbnailCache::keysOfFiles()
{
    const ThumbnailKeys keys = makePhoto("a [1];b.jpg", "twelve bytes");
    const QString path = dir->filePath("photos/a [1];b.jpg");
    // The temporary folder may itself be reached through a link, so the expected URI is built from
    // the canonical path and not from the one the test uses.
    const QByteArray canonical = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QCOMPARE(keys.uri, fileUri(canonical));
    // The escapes are spelled out here, so the check does not rest on fileUri() agreeing with
    // itself.
    QVERIFY(keys.uri.endsWith("/a%20%5B1%5D%3Bb.jpg"));
    QCOMPARE(keys.size, 12);
    QCOMPARE(keys.mtime, QFileInfo(path).lastModified().toSecsSinceEpoch());
    QVERIFY(isValid(keys));

    // A link stands for the photo it leads to: one entry, whichever name it was reached by.
    QVERIFY(QFile::link(path, dir->filePath("link.jpg")));
    QCOMPARE(thumbnailKeys(dir->filePath("link.jpg")).uri, keys.uri);
    QCOMPARE(thumbnailKeys(dir->filePath("photos/../photos/a [1];b.jpg")).uri, keys.uri);

    // Only a regular file gets keys: something missing, a folder and a FIFO all come back without
    // a URI.
    QVERIFY(thumbnailKeys(dir->filePath("missing.jpg")).uri.isEmpty());
    QVERIFY(thumbnailKeys(dir->filePath("photos")).uri.isEmpty());
    // Opening a FIFO for reading blocks until somebody writes to it, so code that opened this one
    // to look at it would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(dir->filePath("fifo.jpg")).constData(), 0600) == 0);
    QVERIFY(thumbnailKeys(dir->filePath("fifo.jpg")).uri.isEmpty());
}

void tst_ThumbnailCache::defaultRoot_data()
{
    QTest::addColumn<QByteArray>("cacheHome"); // "-" for unset; "@" stands for the test's folder
    QTest::addColumn<QString>("expected"); // relative to the test's folder
    QTest::newRow("XDG_CACHE_HOME") << QByteArray("@/xdg") << "xdg/thumbnails";
    QTest::newRow("unset") << QByteArray("-") << "home/.cache/thumbnails";
    QTest::newRow("empty") << QByteArray("") << "home/.cache/thumbnails";
    // The XDG base directory specification has relative paths in this variable ignored, so the
    // result is the same as if it were unset.
    QTest::newRow("relative") << QByteArray("xdg") << "home/.cache/thumbnails";
}

void tst_ThumbnailCache::defaultRoot()
{
    QFETCH(QByteArray, cacheHome);
    QFETCH(QString, expected);
    const QByteArray base = QFile::encodeName(dir->path());
    // Both variables lead into the test's folder, so the cache of the user running the tests is
    // not involved.
    ScopedEnv home("HOME", base + "/home");
    // "@/xdg" becomes an absolute path below the test's folder. The last argument is false for the
    // "-" row alone, which stands for a variable that is not set, as opposed to one set to
    // nothing.
    ScopedEnv cache("XDG_CACHE_HOME", QByteArray(cacheHome).replace('@', base), cacheHome != "-");
    QCOMPARE(ThumbnailCache().root(), dir->filePath(expected));
    QCOMPARE(ThumbnailCache(root).root(), root);
    // A root given by the caller is tidied as text: "a/./b/../thumbnails" becomes "a/thumbnails"
    // although none of these folders exists.
    QCOMPARE(ThumbnailCache(dir->filePath("a/./b/../thumbnails")).root(),
             dir->filePath("a/thumbnails"));
}

void tst_ThumbnailCache::flavours_data()
{
    QTest::addColumn<int>("need");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    // A need is rounded up to the next of 128, 256, 512 and 1024. The rows sit on both sides of
    // the limits: 128 still fits the normal flavour, 129 takes the large one, and beyond 1024 the
    // largest has to do.
    QTest::newRow("nothing") << 0 << 128 << "normal";
    QTest::newRow("ratio 1") << 100 << 128 << "normal";
    QTest::newRow("128") << 128 << 128 << "normal";
    QTest::newRow("129") << 129 << 256 << "large";
    QTest::newRow("ratio 2") << 200 << 256 << "large";
    QTest::newRow("ratio 3") << 300 << 512 << "x-large";
    QTest::newRow("512") << 512 << 512 << "x-large";
    QTest::newRow("513") << 513 << 1024 << "xx-large";
    QTest::newRow("beyond the largest") << 5000 << 1024 << "xx-large";
}

void tst_ThumbnailCache::flavours()
{
    QFETCH(int, need);
    QFETCH(int, size);
    QFETCH(QString, name);
    QCOMPARE(ThumbnailCache::flavourSize(need), size);
    QCOMPARE(ThumbnailCache::flavourName(need), name);
    // The folder of an entry has to follow the same choice, or store() and find() would look in a
    // place other than the one flavourName() tells.
    QCOMPARE(QFileInfo(ThumbnailCache(root).entryPath(makePhoto("a.jpg"), need)).dir().dirName(),
             name);
}

void tst_ThumbnailCache::storeThenFind()
{
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(root);
    // Nothing has been created yet, not even the root, and that counts simply as not found.
    QVERIFY(cache.find(keys, 100).isNull());

    const QImage thumbnail = gradient(QSize(128, 96));
    // A need of 100 falls into the normal flavour, so a thumbnail of up to 128 pixels a side is
    // accepted although it is larger than the need.
    QVERIFY(cache.store(keys, thumbnail, 100));
    QVERIFY(QFileInfo(cache.entryPath(keys, 100)).isFile());

    // What another program finds there: the keys it checks, and who made the file.
    const QImage onDisk(cache.entryPath(keys, 100));
    // The entry was loaded with plain QImage, so these texts are seen without the cache's own
    // reader.
    QCOMPARE(onDisk.text("Thumb::URI"), keys.uri);
    QCOMPARE(onDisk.text("Thumb::MTime"), QString::number(keys.mtime));
    QCOMPARE(onDisk.text("Thumb::Size"), QString::number(keys.size));
    QVERIFY(onDisk.text("Software").startsWith("Snapdeck "));

    // A cache of the next start, on the same folder.
    const QImage found = ThumbnailCache(root).find(keys, 100);
    QCOMPARE(found.size(), thumbnail.size());
    // QImage's comparison takes the pixel format into account, so the decoded image is brought to
    // the format of the original first.
    QCOMPARE(found.convertToFormat(QImage::Format_RGB32), thumbnail);

    // Written again, it replaces the entry.
    const QImage other = gradient(QSize(96, 128)).mirrored();
    QVERIFY(cache.store(keys, other, 100));
    QCOMPARE(cache.find(keys, 100).convertToFormat(QImage::Format_RGB32), other);
    // One file is left: the entry was replaced, and no temporary stayed behind. leftovers() would
    // list a hidden one too.
    QCOMPARE(leftovers(QFileInfo(cache.entryPath(keys, 100)).path()).size(), 1);
}

void tst_ThumbnailCache::entryIsLightlyCompressed()
{
    // zlib's header says how hard it tried (FLEVEL 0: its fastest level), and the first deflate
    // block's type tells compressed data from stored bytes (level 0, twice the size on disk).
    const ThumbnailKeys keys = makePhoto("a.jpg");
    // Encodes without a cache, since only the bytes matter here. The gradient keeps the data from
    // being trivial.
    const QByteArray idat = firstImageData(encodeCachedThumbnail(gradient(QSize(256, 192)), keys));
    // The three bytes looked at below have to be there; this also catches an encoder whose output
    // has no IDAT chunk.
    QVERIFY(idat.size() > 3);
    QCOMPARE(quint8(idat.at(0)) & 0x0f, 8); // deflate
    // The top two bits of the second byte: 0x01 gives 0, while the 0x9c that zlib writes at its
    // default level gives 2.
    QCOMPARE(quint8(idat.at(1)) >> 6, 0);
    // In the first deflate block the lowest bit marks the last block and the next two give its
    // type; type 0 means stored bytes.
    QVERIFY((quint8(idat.at(2)) >> 1 & 3) != 0);
}

void tst_ThumbnailCache::changedPhotoIsNotFound_data()
{
    QTest::addColumn<bool>("changeTime");
    QTest::addColumn<bool>("changeSize");
    QTest::newRow("modified, same size") << true << false;
    // With the time put back, only the size can tell that the photo has changed.
    QTest::newRow("resized, time kept") << false << true;
    QTest::newRow("both") << true << true;
}

void tst_ThumbnailCache::changedPhotoIsNotFound()
{
    QFETCH(bool, changeTime);
    QFETCH(bool, changeSize);
    const ThumbnailKeys before = makePhoto("a.jpg", "0123456789");
    const QString path = dir->filePath("photos/a.jpg");
    ThumbnailCache cache(root);
    QVERIFY(cache.store(before, gradient(QSize(128, 96)), 128));

    // Taken before any rewriting, which would move the time on and leave nothing to put back for
    // the row that keeps it.
    const QDateTime written = QFileInfo(path).lastModified();
    if (changeSize)
        QVERIFY(writeFile(path, "0123456789 and more"));
    // setFileTime() needs an open file. ReadWrite leaves the contents alone, where WriteOnly would
    // cut the photo to nothing and change the size the row is about.
    QFile photo(path);
    QVERIFY(photo.open(QIODevice::ReadWrite));
    // Older as well as newer: an entry stands for the file as it was, not for "at least as new".
    QVERIFY(photo.setFileTime(changeTime ? written.addSecs(-3600) : written,
                              QFileDevice::FileModificationTime));
    photo.close();

    // Read again after closing, so the keys show the photo's final time and size.
    const ThumbnailKeys after = thumbnailKeys(path);
    // Same URI, so both sets of keys lead to the same entry file, and only the time and size
    // stored inside decide which of them it serves.
    QCOMPARE(after.uri, before.uri);
    QCOMPARE(after.mtime != before.mtime, changeTime);
    QCOMPARE(after.size != before.size, changeSize);
    QVERIFY(cache.find(after, 128).isNull());
    // find() compares the entry with the keys it is given, not with the photo on disk, so the old
    // keys still match until the entry is replaced.
    QVERIFY(!cache.find(before, 128).isNull());

    // Its new thumbnail takes the old one's place.
    QVERIFY(cache.store(after, gradient(QSize(64, 64)), 128));
    QCOMPARE(cache.find(after, 128).size(), QSize(64, 64));
    // There is one file per URI and flavour, so the new thumbnail leaves nothing for the old keys.
    QVERIFY(cache.find(before, 128).isNull());
}

void tst_ThumbnailCache::entryForOtherPhotoIsNotUsed_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // null: the key left out
    QTest::addColumn<bool>("used");

    // The control row: an empty key with a null value removes nothing, so the entry stays as good
    // as it was made.
    QTest::newRow("all keys as the photo") << "" << QString() << true;
    QTest::newRow("other URI") << "Thumb::URI"
                               << "file:///elsewhere/a.jpg" << false;
    QTest::newRow("URI unescaped") << "Thumb::URI"
                                   << "@unescaped" << false;
    QTest::newRow("no URI") << "Thumb::URI" << QString() << false;
    QTest::newRow("older MTime") << "Thumb::MTime"
                                 << "-1" << false;
    QTest::newRow("newer MTime") << "Thumb::MTime"
                                 << "+1" << false;
    // "@.5" becomes the photo's own time with ".5" behind it. The whole part matches, yet the text
    // as it stands does not.
    QTest::newRow("MTime with a fraction") << "Thumb::MTime"
                                           << "@.5" << false;
    QTest::newRow("MTime not a number") << "Thumb::MTime"
                                        << "yesterday" << false;
    QTest::newRow("no MTime") << "Thumb::MTime" << QString() << false;
    QTest::newRow("other Size") << "Thumb::Size"
                                << "+1" << false;
    QTest::newRow("Size not a number") << "Thumb::Size"
                                       << "big" << false;
    // Size may be missing but not wrong: this row is used, while the two above with another or an
    // unreadable Size are not. URI and MTime have to be there.
    QTest::newRow("no Size") << "Thumb::Size" << QString() << true;
}

void tst_ThumbnailCache::entryForOtherPhotoIsNotUsed()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, used);

    // The space in the name makes the escaped and the unescaped URI differ, which the "URI
    // unescaped" row needs.
    const ThumbnailKeys keys = makePhoto("a b.jpg");
    QMap<QString, QString> text = textOf(keys);
    // Turns the row's marker into text that fits this photo. Null means the key is removed, and a
    // signed one is added to the real number, so "+1" on a time of 1000 gives 1001. Markers are
    // tested before the last branch, which takes the value literally.
    if (value.isNull())
        text.remove(key);
    else if (value == "@unescaped")
        text[key] = "file://" + dir->filePath("photos/a b.jpg");
    else if (value == "@.5")
        text[key] = QString::number(keys.mtime) + ".5";
    else if (value.startsWith('+') || value == "-1")
        text[key] = QString::number((key == "Thumb::MTime" ? keys.mtime : keys.size)
                                    + value.toLongLong());
    else if (!key.isEmpty())
        text[key] = value;

    const QByteArray png = pngWithText(gradient(QSize(128, 96)), text);
    // First the reader alone, then the same bytes through find(), so a check that exists in just
    // one of the two ways is noticed.
    QCOMPARE(!readCachedThumbnail(png, keys).isNull(), used);

    // The same file in the cache, as another program left it.
    ThumbnailCache cache(root);
    // entryPath() is only asked for a name here; the flavour folder has to exist before a file can
    // be put in it.
    QVERIFY(QDir().mkpath(QFileInfo(cache.entryPath(keys, 128)).path()));
    QVERIFY(writeFile(cache.entryPath(keys, 128), png));
    QCOMPARE(!cache.find(keys, 128).isNull(), used);
}

void tst_ThumbnailCache::junkFilesAreIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << "empty";
    QTest::newRow("signature only") << "signature";
    QTest::newRow("cut in the header") << "header";
    QTest::newRow("cut in the pixels") << "pixels";
    QTest::newRow("pixels corrupted") << "corrupted";
    // At 4 bytes a pixel this would be 40 GB, from a file of ordinary length. The header must be
    // judged before any memory is set aside for the pixels.
    QTest::newRow("huge header (100000 x 100000)") << "huge";
    // One pixel more than the largest flavour's 1024.
    QTest::newRow("larger than the largest flavour") << "1025";
    QTest::newRow("no pixels (0 x 96)") << "zero";
    // A sound picture of 256 x 192 with the right keys, but lying in the normal folder, where 128
    // is the limit.
    QTest::newRow("larger than its flavour") << "flavour";
    QTest::newRow("a JPEG") << "jpeg";
    QTest::newRow("text") << "text";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("too large a file") << "large file";
}

void tst_ThumbnailCache::junkFilesAreIgnored()
{
    QFETCH(QString, kind);
    const ThumbnailKeys keys = makePhoto("a.jpg");
    const QByteArray good = pngWithText(gradient(QSize(128, 96)), textOf(keys));
    // The undamaged file is accepted, so what is refused below is refused for its damage.
    QVERIFY(!readCachedThumbnail(good, keys).isNull());

    ThumbnailCache cache(root);
    const QString entry = cache.entryPath(keys, 128);
    QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
    // Stays empty for the "empty" row, which has no branch below and so writes a file of no bytes.
    QByteArray data;
    bool isFile = true;
    // Each branch spoils one thing. The first 8 bytes are the signature, and 20 end inside the
    // header, just after the width. "corrupted" overwrites 16 bytes from the sixth byte of the
    // pixel data on, with the same length, so the chunks still line up. The JPEG is written
    // straight to the entry and skips the common write below.
    if (kind == "signature")
        data = good.left(8);
    else if (kind == "header")
        data = good.left(20);
    else if (kind == "pixels")
        data = good.left(good.indexOf("IDAT") + 40);
    else if (kind == "corrupted")
        data = QByteArray(good).replace(good.indexOf("IDAT") + 10, 16, QByteArray(16, '\x55'));
    else if (kind == "huge")
        data = withDeclaredPngSize(good, QSize(100000, 100000));
    else if (kind == "1025")
        data = pngWithText(QImage(QSize(1025, 8), QImage::Format_RGB32), textOf(keys));
    else if (kind == "zero")
        data = withDeclaredPngSize(good, QSize(0, 96));
    else if (kind == "flavour")
        data = pngWithText(gradient(QSize(256, 192)), textOf(keys));
    else if (kind == "jpeg")
        QVERIFY(writeJpeg(entry, QSize(128, 96)));
    else if (kind == "text")
        data = "Thumb::URI " + keys.uri.toUtf8();
    else if (kind == "large file")
        data = good + QByteArray(ThumbnailCache::MaxFileSize, '\0');
    // A folder and a FIFO are made in the entry's place instead of a file. isFile keeps the test
    // from opening them: a read of the FIFO would wait for a writer that never comes.
    if (kind == "folder") {
        isFile = false;
        QVERIFY(QDir().mkdir(entry));
    } else if (kind == "fifo") {
        isFile = false;
        QVERIFY(::mkfifo(QFile::encodeName(entry).constData(), 0600) == 0);
    } else if (kind != "jpeg") {
        QVERIFY(writeFile(entry, data));
    }

    // The reader gets bytes and keys but no flavour, so it cannot tell that a picture is too large
    // for its folder. That row and the one with the oversized file are checked through find()
    // alone.
    if (isFile && kind != "large file" && kind != "flavour") {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(readCachedThumbnail(file.readAll(), keys).isNull());
    }
    QVERIFY(cache.find(keys, 128).isNull());

    // Junk in the way does not stop the real thumbnail from being written (a folder does).
    QCOMPARE(cache.store(keys, gradient(QSize(128, 96)), 128), kind != "folder");
    // The folder is the one thing store() cannot replace with a file, so there the entry stays
    // unusable; in every other row the new thumbnail is found.
    QCOMPARE(cache.find(keys, 128).isNull(), kind == "folder");
}

void tst_ThumbnailCache::largerFlavourServesSmallerNeed()
{
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(root);
    // A need of 200 goes into the large flavour; the normal folder has no entry so far.
    QVERIFY(cache.store(keys, gradient(QSize(256, 192)), 200));
    QVERIFY(QFileInfo(cache.entryPath(keys, 200)).path().endsWith("/large"));
    QCOMPARE(cache.find(keys, 100).size(), QSize(256, 192));
    QCOMPARE(cache.find(keys, 256).size(), QSize(256, 192));
    // 300 calls for the 512 flavour or more. The search goes up from the need, never down, so the
    // 256 pixels that are there are not offered.
    QVERIFY(cache.find(keys, 300).isNull());

    // The smallest that serves is taken first.
    QVERIFY(cache.store(keys, gradient(QSize(128, 96)), 100));
    QCOMPARE(cache.find(keys, 100).size(), QSize(128, 96));
    // The new small entry changes nothing for a need it cannot meet.
    QCOMPARE(cache.find(keys, 200).size(), QSize(256, 192));
}

void tst_ThumbnailCache::plantedLinkIsReplacedNotFollowed()
{
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(root);
    const QString entry = cache.entryPath(keys, 128);
    QVERIFY(QDir().mkpath(QFileInfo(entry).path()));

    const QString victim = dir->filePath("victim.txt");
    QVERIFY(writeFile(victim, "precious"));
    // The first link leads to a file that exists: writing through it would destroy the contents.
    QVERIFY(QFile::link(victim, entry));
    const QString nowhere = dir->filePath("nowhere.txt");
    const ThumbnailKeys second = makePhoto("b.jpg");
    // The second link leads nowhere: writing through it would create nowhere.txt. A check for an
    // existing target would not notice this kind.
    QVERIFY(QFile::link(nowhere, cache.entryPath(second, 128)));

    QVERIFY(cache.store(keys, gradient(QSize(128, 96)), 128));
    QVERIFY(cache.store(second, gradient(QSize(128, 96)), 128));

    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    QVERIFY(!QFileInfo::exists(nowhere));
    for (const QString &path : {entry, cache.entryPath(second, 128)}) {
        // modeOf() does not follow links, so a regular file here means the link itself has been
        // replaced.
        QVERIFY(S_ISREG(modeOf(path)));
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
    }
    QVERIFY(!cache.find(keys, 128).isNull());
}

void tst_ThumbnailCache::plantedLinkIsNotRead_data()
{
    QTest::addColumn<bool>("failure"); // the failure entry, rather than a thumbnail
    QTest::addColumn<bool>("relative");
    QTest::newRow("thumbnail, absolute link") << false << false;
    QTest::newRow("thumbnail, relative link") << false << true;
    QTest::newRow("failure entry") << true << false;
}

void tst_ThumbnailCache::plantedLinkIsNotRead()
{
    // A link in the cache would show whatever picture it leads to as this photo's.
    QFETCH(bool, failure);
    QFETCH(bool, relative);
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(root);
    // Thumbnails and failure entries are read by different calls, and both have to turn links
    // away.
    const QString entry = failure ? cache.failureEntryPath(keys) : cache.entryPath(keys, 128);
    // The picture lies in the entry's own folder, so that the bare name "planted.png" works as a
    // relative link.
    QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
    // Every key right: only the link stands between it and the list.
    const QString planted = QFileInfo(entry).path() + "/planted.png";
    QVERIFY(writeFile(planted, pngWithText(gradient(QSize(128, 96)), textOf(keys))));
    QVERIFY(QFile::link(relative ? QString("planted.png") : planted, entry));
    // Makes sure the link is really there; were it missing, the checks below would pass without
    // testing anything.
    QVERIFY(QFileInfo(entry).isSymLink());

    if (failure) {
        QVERIFY(!cache.hasFailure(keys));
    } else {
        QVERIFY(cache.find(keys, 128).isNull());
        // 100 and 128 both lead to the normal flavour and so to this link.
        QVERIFY(cache.find(keys, 100).isNull());
    }
    // The same bytes as an entry of its own are read, so the link alone was refused.
    QVERIFY(QFile::remove(entry));
    // The link has to be removed first, because QFile::rename() does not overwrite anything.
    // Removing it leaves the picture it led to, which then takes its name.
    QVERIFY(QFile::rename(planted, entry));
    if (failure)
        QVERIFY(cache.hasFailure(keys));
    else
        QVERIFY(!cache.find(keys, 128).isNull());
}

void tst_ThumbnailCache::unwritableCache_data()
{
    QTest::addColumn<QString>("kind");
    // Root ignores permissions, so each way here is one that stops root too.
    QTest::newRow("parent is a file") << "parent file";
    QTest::newRow("root is a file") << "root file";
    QTest::newRow("flavour folder is a file") << "flavour file";
    QTest::newRow("flavour folder is a FIFO") << "flavour fifo";
    QTest::newRow("flavour folder is a link") << "flavour link";
}

void tst_ThumbnailCache::unwritableCache()
{
    QFETCH(QString, kind);
    const ThumbnailKeys keys = makePhoto("a.jpg");
    const QString elsewhere = dir->filePath("elsewhere");
    // The first two kinds spoil the way to the root itself, so nothing in the cache can be
    // created. The flavour kinds need a working root and spoil only its normal folder.
    if (kind == "parent file") {
        QVERIFY(writeFile(dir->filePath("cache"), "a file"));
    } else if (kind == "root file") {
        QVERIFY(QDir().mkpath(dir->filePath("cache")));
        QVERIFY(writeFile(root, "a file"));
    } else {
        QVERIFY(QDir().mkpath(root));
    }
    if (kind == "flavour file")
        QVERIFY(writeFile(root + "/normal", "a file"));
    if (kind == "flavour fifo")
        QVERIFY(::mkfifo(QFile::encodeName(root + "/normal").constData(), 0600) == 0);
    if (kind == "flavour link") {
        // A folder of ours elsewhere, but reached through a link someone put in the cache.
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, root + "/normal"));
    }

    ThumbnailCache cache(root);
    QVERIFY(!cache.store(keys, gradient(QSize(128, 96)), 128));
    // The failure entries have a folder of their own, which only the root's trouble stops.
    QCOMPARE(cache.storeFailure(keys), kind.startsWith("flavour"));
    QVERIFY(cache.find(keys, 128).isNull());
    // store() has not gone through the link: the folder behind it is still empty.
    if (kind == "flavour link")
        QCOMPARE(leftovers(elsewhere), QStringList());
}

void tst_ThumbnailCache::failedWriteLeavesNothingBehind()
{
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(root);
    const QImage old = gradient(QSize(64, 48));
    // There has to be an older entry, as the point is that it survives the failed write whole.
    QVERIFY(cache.store(keys, old, 128));
    const QString folder = QFileInfo(cache.entryPath(keys, 128)).path();

    // A file size limit makes the write fail part way, as a full disk does.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored by now. Its default action would end the test program at the limit, where
    // a write should merely fail with an error.
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, and the hard one is kept from saved. That way the old value
    // can be put back without special rights. 100 bytes are too few for the thumbnail and its
    // keys.
    small.rlim_cur = 100;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    // The result is kept and checked only after limit and signal handling are back. QVERIFY
    // returns from the function when it fails, and that would leave the limit on for all later
    // tests.
    const bool stored = cache.store(keys, gradient(QSize(128, 96)), 128);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!stored);
    // The list is compared by name: the old entry and no half-written temporary beside it.
    QCOMPARE(leftovers(folder), QStringList {QFileInfo(cache.entryPath(keys, 128)).fileName()});
    QCOMPARE(cache.find(keys, 128).convertToFormat(QImage::Format_RGB32), old);
}

void tst_ThumbnailCache::foldersAndFilesArePrivate_data()
{
    // Modes come out exact whatever the umask lets through or takes away.
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
    // This mask takes the owner's write permission too: 0700 would come out as 0500 and 0600 as
    // 0400. Passing the mode on creation is therefore not enough; it has to be set afterwards.
    QTest::newRow("umask 277") << 0277;
}

void tst_ThumbnailCache::foldersAndFilesArePrivate()
{
    QFETCH(int, mask);
    const ThumbnailKeys keys = makePhoto("a.jpg");
    const QString existing = dir->filePath("existing");
    QVERIFY(QDir().mkpath(existing + "/thumbnails/large"));
    // mkpath() is subject to the umask of whoever runs the test, so the mode to be kept is set
    // explicitly.
    QVERIFY(::chmod(QFile::encodeName(existing + "/thumbnails/large").constData(), 0755) == 0);

    // The umask belongs to the whole process. The photo and the existing folder were made before
    // this, so only the work of the two caches is done under the row's mask.
    const mode_t savedMask = ::umask(mode_t(mask));
    ThumbnailCache fresh(root);
    ThumbnailCache shared(existing + "/thumbnails");
    const bool stored = fresh.store(keys, gradient(QSize(128, 96)), 128) && fresh.storeFailure(keys)
            && shared.store(keys, gradient(QSize(256, 192)), 256);
    ::umask(savedMask);
    QVERIFY(stored);

    // This includes the folder above the root, which the cache had to create as well, and both
    // levels of the failure folders.
    for (const QString &folder : {dir->filePath("cache"), root, root + "/normal", root + "/fail",
                                  QFileInfo(fresh.failureEntryPath(keys)).path()}) {
        QVERIFY2(S_ISDIR(modeOf(folder)), qPrintable(folder));
        QCOMPARE(modeOf(folder) & 07777, mode_t(0700));
    }
    // The entry in the folder with mode 0755 is private too: the folder is left open, the file is
    // not.
    for (const QString &file :
         {fresh.entryPath(keys, 128), fresh.failureEntryPath(keys), shared.entryPath(keys, 256)})
        QCOMPARE(modeOf(file) & 07777, mode_t(0600));
    // A folder that was there is left as its owner made it.
    QCOMPARE(modeOf(existing + "/thumbnails/large") & 07777, mode_t(0755));
}

void tst_ThumbnailCache::foreignFlavourFolderIsRefused()
{
    // Only root may give a folder away, so the test is skipped for everybody else.
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const ThumbnailKeys keys = makePhoto("a.jpg");
    QVERIFY(QDir().mkpath(root + "/normal"));
    QVERIFY(::chown(QFile::encodeName(root + "/normal").constData(), 4242, 4242) == 0);
    ThumbnailCache cache(root);
    QVERIFY(!cache.store(keys, gradient(QSize(128, 96)), 128));
    QCOMPARE(leftovers(root + "/normal"), QStringList());
    // The refusal concerns the one folder; a flavour whose folder the cache can create itself
    // still works.
    QVERIFY(cache.store(keys, gradient(QSize(256, 192)), 256));
}

void tst_ThumbnailCache::invalidStoresAreRefused_data()
{
    QTest::addColumn<QString>("uri"); // "@" stands for the photo's
    QTest::addColumn<qint64>("size"); // -2 for the photo's
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("no URI") << "" << qint64(-2) << QSize(128, 96);
    QTest::newRow("not a file URI") << "http://example.org/a.jpg" << qint64(-2) << QSize(128, 96);
    QTest::newRow("URI unescaped") << "file:///a b.jpg" << qint64(-2) << QSize(128, 96);
    QTest::newRow("no size") << "@" << qint64(-1) << QSize(128, 96);
    QTest::newRow("no thumbnail") << "@" << qint64(-2) << QSize();
    // One pixel over the normal flavour's 128 in width, and in the next row in height, so both
    // sides have to be checked.
    QTest::newRow("wider than the flavour") << "@" << qint64(-2) << QSize(129, 96);
    QTest::newRow("taller than the flavour") << "@" << qint64(-2) << QSize(96, 129);
}

void tst_ThumbnailCache::invalidStoresAreRefused()
{
    QFETCH(QString, uri);
    QFETCH(qint64, size);
    QFETCH(QSize, thumbnail);
    // Starts from valid keys and changes what the row names, so each refusal has one cause.
    ThumbnailKeys keys = makePhoto("a.jpg");
    if (uri != "@")
        keys.uri = uri;
    if (size != -2)
        keys.size = size;
    ThumbnailCache cache(root);
    QVERIFY(!cache.store(keys, thumbnail.isValid() ? gradient(thumbnail) : QImage(), 100));
    // Whether the flavour folder is created before the refusal is left open; it must not have
    // anything in it.
    QVERIFY(!QFileInfo::exists(root + "/normal") || leftovers(root + "/normal").isEmpty());
}

void tst_ThumbnailCache::failureEntries()
{
    const ThumbnailKeys keys = makePhoto("broken.jpg", "not a photo");
    ThumbnailCache cache(root);
    QVERIFY(!cache.hasFailure(keys));
    QVERIFY(cache.storeFailure(keys));
    // Asked through a second object, so the answer comes from disk and not from something the
    // first one remembers.
    QVERIFY(ThumbnailCache(root).hasFailure(keys));
    const QFileInfo entry(cache.failureEntryPath(keys));
    QVERIFY(entry.isFile());
    // The folder carries the program's name and a version in three parts: "snapdeck-1.2.3" would
    // match, "snapdeck-1.2" would not.
    QVERIFY(QRegularExpression(R"(^snapdeck-\d+\.\d+\.\d+$)")
                    .match(entry.dir().dirName())
                    .hasMatch());
    QCOMPARE(QFileInfo(entry.path()).dir().absolutePath(), root + "/fail");
    // A failure is not a thumbnail.
    QVERIFY(cache.find(keys, 100).isNull());

    // Once the photo is replaced, it is worth another try.
    const QString path = dir->filePath("photos/broken.jpg");
    // The new file is a JPEG and longer than the 11 bytes before it, so the keys differ even if
    // both were written within the same second.
    QVERIFY(writeJpeg(path, QSize(40, 30)));
    const ThumbnailKeys fixed = thumbnailKeys(path);
    QVERIFY(!cache.hasFailure(fixed));
    // The time alone, one second on, is enough to make the failure not count.
    ThumbnailKeys otherTime = keys;
    otherTime.mtime += 1;
    QVERIFY(!cache.hasFailure(otherTime));

    // Junk in its place is no failure.
    QVERIFY(writeFile(cache.failureEntryPath(keys), "junk"));
    QVERIFY(!cache.hasFailure(keys));
}

void tst_ThumbnailCache::contains_data()
{
    QTest::addColumn<QString>("path"); // relative to the test's folder
    QTest::addColumn<bool>("inside");
    QTest::newRow("the cache folder") << "cache/thumbnails" << true;
    QTest::newRow("an entry") << "cache/thumbnails/normal/0123.png" << true;
    // No large folder is created by the test, so the answer has to come without the file existing.
    QTest::newRow("through ..") << "cache/thumbnails/../thumbnails/large/x.png" << true;
    // Two steps up from normal lead to cache/photo.jpg, outside the root. A plain comparison of
    // the beginning would call it inside.
    QTest::newRow("out through ..") << "cache/thumbnails/normal/../../photo.jpg" << false;
    QTest::newRow("beside it") << "cache/photo.jpg" << false;
    // The text starts with the root's path but goes on with "-old" instead of a slash, so it is
    // another folder.
    QTest::newRow("same prefix") << "cache/thumbnails-old/x.png" << false;
    QTest::newRow("elsewhere") << "photos/a.jpg" << false;
    QTest::newRow("through a link into it") << "into-cache/x.png" << true;
    QTest::newRow("a link into it") << "link-to-entry.png" << true;
}

void tst_ThumbnailCache::contains()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QVERIFY(QDir().mkpath(root + "/normal"));
    QVERIFY(writeFile(root + "/normal/x.png", "x"));
    QVERIFY(writeFile(root + "/normal/0123.png", "x"));
    // Two ways in from outside: a link to a folder on the way, and a link that is the last part of
    // the path.
    QVERIFY(QFile::link(root + "/normal", dir->filePath("into-cache")));
    QVERIFY(QFile::link(root + "/normal/x.png", dir->filePath("link-to-entry.png")));
    QVERIFY(QDir().mkpath(dir->filePath("cache/thumbnails-old")));

    QCOMPARE(ThumbnailCache(root).contains(dir->filePath(path)), inside);
    // The same cache reached through a link to its folder.
    QVERIFY(QFile::link(root, dir->filePath("linked-root")));
    // Here the root is the link and most paths use its real name, so links have to be resolved on
    // both sides before comparing.
    QCOMPARE(ThumbnailCache(dir->filePath("linked-root")).contains(dir->filePath(path)), inside);
}

void tst_ThumbnailCache::rootNotUtf8KeepsItsBytes()
{
    // "caf\xe9" and "caf\xe8" are two folders; decoded as UTF-8 and back, both would be one.
    const QByteArray base = nativePath(dir->path());
    const QByteArray rootBytes = base + "/caf\xe9";
    // The other folder exists beforehand, so a name mixed up on the way would find a place to
    // write to, and the check on it below would show that.
    QVERIFY(::mkdir((base + "/caf\xe8").constData(), 0700) == 0);
    const ThumbnailKeys keys = makePhoto("a.jpg");
    ThumbnailCache cache(pathFromNative(rootBytes));
    QCOMPARE(nativePath(cache.root()), rootBytes);
    {
        // In a block of its own, so the variable is set for this one check and not for the rest of
        // the test.
        const ScopedEnv cacheHome("XDG_CACHE_HOME", rootBytes);
        QCOMPARE(nativePath(ThumbnailCache().root()), rootBytes + "/thumbnails");
    }

    QVERIFY(cache.store(keys, gradient(QSize(128, 96)), 128));
    QVERIFY(cache.storeFailure(keys));
    // Looked up by bytes with lstat(), so a name changed in decoding would not be found.
    QVERIFY(existsNative(nativePath(cache.entryPath(keys, 128))));
    QVERIFY(nativePath(cache.entryPath(keys, 128)).startsWith(rootBytes + "/normal/"));
    QVERIFY(!cache.find(keys, 128).isNull());
    QVERIFY(cache.hasFailure(keys));
    QVERIFY(!existsNative(base + "/caf\xe8/normal"));

    QVERIFY(cache.contains(pathFromNative(rootBytes + "/normal/x.png")));
    QVERIFY(!cache.contains(pathFromNative(base + "/caf\xe8/normal/x.png")));
    // A photo inside it is refused as inside any cache.
    const QByteArray inside = rootBytes + "/normal/photo.png";
    QVERIFY(writeNativeFile(inside, "x"));
    // The keys come from a real file, so it is the photo's place, compared byte for byte, that has
    // it refused.
    QVERIFY(!cache.store(thumbnailKeys(pathFromNative(inside)), gradient(QSize(16, 16)), 128));
}

void tst_ThumbnailCache::temporaryNamesAreKnownAgain_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<quint64>("tag");
    QTest::newRow("an entry, tag 0")
            << QByteArray("0123456789abcdef0123456789abcdef.png") << quint64(0);
    // All 64 bits set, which is ffffffffffffffff: the longest tag there can be, 16 hex digits.
    QTest::newRow("an entry, largest tag")
            << QByteArray("0123456789abcdef0123456789abcdef.png") << ~quint64(0);
    // The name has dots of its own, so the tag has to be split off from the end.
    QTest::newRow("dots in the name") << QByteArray("a.b.c") << quint64(0xabc);
    // Here just the last tag and suffix may come off, giving back "x.ff.tmp" and not "x". The bare
    // name is no temporary because it lacks the leading dot.
    QTest::newRow("a name that ends like a tag") << QByteArray("x.ff.tmp") << quint64(1);
}

void tst_ThumbnailCache::temporaryNamesAreKnownAgain()
{
    // What the sweep recognises is exactly what the writer names, so no temporary outlives it.
    QFETCH(QByteArray, name);
    QFETCH(quint64, tag);
    const QByteArray temporary = temporaryNameFor(name, tag);
    QVERIFY(temporary.startsWith('.'));
    QCOMPARE(nameOfTemporary(temporary), name);
    // The name itself is never taken for a temporary.
    QVERIFY(nameOfTemporary(name).isEmpty());
}

void tst_ThumbnailCache::staleTemporariesAreSwept_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("age"); // seconds since it was last written
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("swept");
    const QByteArray entry = "0123456789abcdef0123456789abcdef.png";
    // A minute past the limit, so rounding to whole seconds or a slow run does not bring a file
    // back below it.
    const int stale = ThumbnailCache::StaleTemporarySeconds + 60;
    QTest::newRow("ours, stale") << "." + entry + ".1f2e3d.tmp" << stale << false << true;
    QTest::newRow("ours, 16 hex digits")
            << "." + entry + ".ffffffffffffffff.tmp" << stale << false << true;
    QTest::newRow("ours, still being written")
            << "." + entry + ".1f2e3d.tmp" << 10 << false << false;
    QTest::newRow("ours, a link") << "." + entry + ".1f2e3d.tmp" << stale << true << false;
    QTest::newRow("no random part") << "." + entry + ".tmp" << stale << false << false;
    // One digit more than 64 bits can give, so no tag of the cache's own looks like this.
    QTest::newRow("17 hex digits")
            << "." + entry + ".1ffffffffffffffff.tmp" << stale << false << false;
    QTest::newRow("not hidden") << entry + ".1f2e3d.tmp" << stale << false << false;
    // The form is that of a temporary, but "notes.txt" is not the name of an entry, so the file is
    // somebody else's.
    QTest::newRow("not an entry's")
            << QByteArray(".notes.txt.1f2e3d.tmp") << stale << false << false;
    QTest::newRow("upper-case hex")
            << "." + entry.toUpper() + ".1F2E3D.tmp" << stale << false << false;
    QTest::newRow("the entry itself") << entry << stale << false << false;
}

void tst_ThumbnailCache::staleTemporariesAreSwept()
{
    QFETCH(QByteArray, name);
    QFETCH(int, age);
    QFETCH(bool, link);
    QFETCH(bool, swept);
    // In a cache whose folder name is not UTF-8, so the sweep is seen to reach its exact bytes.
    const QByteArray rootBytes = nativePath(dir->path()) + "/cach\xe9";
    const QByteArray normal = rootBytes + "/normal";
    QVERIFY(::mkdir(rootBytes.constData(), 0700) == 0);
    QVERIFY(::mkdir(normal.constData(), 0700) == 0);
    const QByteArray planted = normal + '/' + name;
    const QByteArray target = nativePath(dir->path()) + "/target";
    QVERIFY(writeNativeFile(target, "kept"));
    // Plants either a link to target or a file with some bytes. Both go by native calls, since the
    // path is not valid UTF-8.
    QVERIFY(link ? ::symlink(target.constData(), planted.constData()) == 0
                 : writeNativeFile(planted, "half a thumbnail"));
    QVERIFY(ageNative(planted, age));
    // The target is made as old as the link, so a sweep that followed links would take it for
    // stale.
    QVERIFY(ageNative(target, age));

    ThumbnailCache cache(pathFromNative(rootBytes));
    // Storing is what sets off the sweep, in the folder it writes to. The photo is another one, so
    // its entry has nothing to do with the planted name.
    QVERIFY(cache.store(makePhoto("a.jpg"), gradient(QSize(64, 48)), 128));
    QCOMPARE(existsNative(planted), !swept);
    QVERIFY(existsNative(target));
}

void tst_ThumbnailCache::photoInsideCacheIsNotStored()
{
    ThumbnailCache cache(root);
    QVERIFY(QDir().mkpath(root + "/normal"));
    const QString inside = root + "/normal/photo.png";
    QVERIFY(writeFile(inside, "x"));
    QVERIFY(QFile::link(root, dir->filePath("linked")));
    for (const QString &path : {inside, dir->filePath("linked/normal/photo.png")}) {
        const ThumbnailKeys keys = thumbnailKeys(path);
        // The keys themselves are in order, so the refusals that follow are due to where the photo
        // lies.
        QVERIFY(isValid(keys));
        QVERIFY(!cache.store(keys, gradient(QSize(128, 96)), 128));
        // A failure entry is refused as well, even though it would go to another folder than the
        // photo's.
        QVERIFY(!cache.storeFailure(keys));
    }
    QCOMPARE(leftovers(root + "/normal"), QStringList {"photo.png"});
    // The refusal comes before anything is created: there is not even an empty folder for
    // failures.
    QVERIFY(!QFileInfo::exists(root + "/fail"));
}

QTEST_MAIN(tst_ThumbnailCache)
#include "tst_thumbnailcache.moc"
