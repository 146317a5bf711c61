// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/photoreader.h"
#include "decode/exifreader.h"
#include "testsupport.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace TestSupport;

namespace {

// Must give the same bytes on each call: findsTheFirstExifSegment_data subtracts this file's size
// to find how long an inserted segment is.
QByteArray plainJpeg()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return jpegOf(image);
}

// Wraps payload in an APP1 segment. The big-endian length counts its own two bytes but not the
// marker, so a payload of 6 bytes gives 00 08. It has 16 bits, which limits the payload to 65533
// bytes.
QByteArray app1(const QByteArray &payload)
{
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char((length >> 8) & 0xff);
    segment += char(length & 0xff);
    return segment + payload;
}

// Inserts right after the two-byte start marker, ahead of the file's own segments. The bytes go in
// unchecked, so they may be malformed.
QByteArray withSegments(const QByteArray &segments)
{
    QByteArray out = plainJpeg();
    out.insert(2, segments);
    return out;
}

// An EXIF structure of IFD0 (orientation), IFD1 (the thumbnail's offset and length) and the
// thumbnail, in that order, with any of its values wrong on purpose.
struct Layout
{
    bool bigEndian = false;
    // Counted from the start of the TIFF data, like the other offsets here; 8 is right after the
    // TIFF header.
    quint32 ifd0 = 8;
    // 3 is SHORT and 4 is LONG in TIFF.
    quint16 orientationType = 3;
    quint32 orientation = 6;
    // Puts a usable pair of thumbnail tags into IFD0 as well, which matters when IFD0's link
    // points back to itself.
    bool thumbnailTagsInIfd0 = false;
    // These are 64 bits wide so that -1 stays distinct from any 32-bit value, 0xffffffff included.
    qint64 next = -1; // IFD0's link; -1: to IFD1 as laid out
    qint64 ifd1Count = -1; // -1: the two entries written
    qint64 offset = -1; // -1: where the thumbnail is
    qint64 length = -1; // -1: the thumbnail's size
    qsizetype cutTiffAt = -1; // the data ends here, inside the segment, though it declares more
};

// 12 bytes. Added to a TIFF offset it gives the position in the file, which holds because
// withSegments puts the segment first.
constexpr qsizetype TiffInJpeg = 2 + 4 + 6; // SOI, APP1 marker and length, "Exif\0\0"

// Built anew on each call; the tests rely on the encoder giving the same bytes each time.
QByteArray thumbnailBytes()
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    return jpegOf(image);
}

// The data, and where the thumbnail's bytes sit in it.
std::pair<QByteArray, qsizetype> build(const Layout &l)
{
    // The offsets are worked out first, from the fixed sizes of the parts, and the parts are then
    // written in the same order. Changing what is written means changing ifd1 and data too.
    QByteArray tiff;
    auto u16 = [&](quint32 v) {
        const char low = char(v & 0xff), high = char((v >> 8) & 0xff);
        tiff += l.bigEndian ? high : low;
        tiff += l.bigEndian ? low : high;
    };
    // The halves follow the byte order as well: 0x01020304 becomes 04 03 02 01 in little-endian
    // and 01 02 03 04 in big-endian.
    auto u32 = [&](quint32 v) {
        u16(l.bigEndian ? v >> 16 : v & 0xffff);
        u16(l.bigEndian ? v & 0xffff : v >> 16);
    };
    // One entry is 12 bytes: tag, type, a count of 1 and a four-byte value field. A SHORT fills
    // the first two bytes of that field in either byte order, hence the zero after it.
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };

    const QByteArray thumbnail = thumbnailBytes();
    const int ifd0Entries = l.thumbnailTagsInIfd0 ? 3 : 1;
    // The header takes 8 bytes, and an IFD 2 for its count, 12 for each entry and 4 for its link.
    // With one entry IFD1 starts at 8 + 6 + 12 = 26 and the thumbnail at 26 + 6 + 24 = 56.
    const quint32 ifd1 = 8 + 6 + 12 * ifd0Entries;
    const quint32 data = ifd1 + 6 + 12 * 2;
    const quint32 offset = l.offset < 0 ? data : quint32(l.offset);
    const quint32 length = l.length < 0 ? quint32(thumbnail.size()) : quint32(l.length);

    tiff += l.bigEndian ? "MM" : "II";
    u16(42);
    u32(l.ifd0);
    u16(ifd0Entries);
    // 0x0112 is the orientation tag; 0x0201 and 0x0202 hold the thumbnail's offset and length.
    entry(0x0112, l.orientationType, l.orientation);
    if (l.thumbnailTagsInIfd0) {
        entry(0x0201, 4, offset);
        entry(0x0202, 4, length);
    }
    u32(l.next < 0 ? ifd1 : quint32(l.next));
    // A false count changes only this number; the two entries below are written either way.
    u16(l.ifd1Count < 0 ? 2 : quint32(l.ifd1Count));
    entry(0x0201, 4, offset);
    entry(0x0202, 4, length);
    u32(0);
    tiff += thumbnail;

    QByteArray jpeg = withSegments(app1(QByteArray("Exif\0\0", 6) + tiff));
    // Cut after app1 has written the length, so the segment still declares the full size.
    if (l.cutTiffAt >= 0)
        jpeg.truncate(TiffInJpeg + l.cutTiffAt);
    // The position is where the thumbnail really lies, even if l.offset claims another.
    return {jpeg, TiffInJpeg + qsizetype(data)};
}

// A picture whose stored top strip is red, left strip (below it) green and the rest blue: each of
// the eight orientations puts the two strips on a different pair of sides.
QImage twoStripImage(const QSize &size)
{
    // At 160 × 120 red fills the top 30 rows and green the left 40 columns below them. The green
    // rectangle reaches past the bottom edge and is clipped there.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), size.height() / 4, Qt::red);
    painter.fillRect(0, size.height() / 4, size.width() / 4, size.height(), Qt::green);
    return image;
}

char colourAt(const QImage &image, QPoint p)
{
    // The wide gap between 90 and 180 absorbs JPEG loss and scaling. A blend of two strips matches
    // none of the three and gives '?', which fails the comparison.
    const QColor c = image.pixelColor(p);
    if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
        return 'r';
    if (c.green() > 180 && c.red() < 90 && c.blue() < 90)
        return 'g';
    if (c.blue() > 180 && c.red() < 90 && c.green() < 90)
        return 'b';
    return '?';
}

// The colours in the middle of the top, bottom, left and right edges.
QString sides(const QImage &image)
{
    // Samples one pixel in from each edge. The untouched picture gives "rbgb": red on top, blue at
    // the bottom, green on the left and blue on the right.
    const int w = image.width(), h = image.height();
    QString s;
    for (QPoint p :
         {QPoint(w / 2, 1), QPoint(w / 2, h - 2), QPoint(1, h / 2), QPoint(w - 2, h / 2)})
        s += QLatin1Char(colourAt(image, p));
    return s;
}

// A photo's bytes as far as the reader looks: a small JPEG whose frame declares the photo's size.
QByteArray photoOfSize(const QSize &size)
{
    // The encoded pixels are still those of the 16 × 12 picture, so this suits tests that read the
    // header and the thumbnail, not ones that decode the photo itself.
    return withDeclaredSize(plainJpeg(), size);
}

// A thumbnail of size holding a bright picture of pictureSize between black bars.
QImage barredThumbnail(const QSize &size, const QSize &pictureSize)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // For 160 × 90 in 160 × 120 this leaves 15 dark rows above and below; a height of 107 leaves 6
    // above and 7 below, so bars need not be equal.
    QRect picture(QPoint(), pictureSize);
    picture.moveCenter(image.rect().center());
    painter.fillRect(picture, QColor(230, 160, 60));
    painter.fillRect(picture.adjusted(picture.width() / 3, 0, 0, 0), QColor(60, 160, 230));
    return image;
}

bool isDark(QRgb c)
{
    // Judged by the brightest channel, with some room because JPEG does not keep black exactly at
    // 0.
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) <= 40;
}

} // namespace

// Each test builds JPEG bytes with the helpers above, damaged on purpose in many rows, and checks
// what readExif, embeddedThumbnail or aspectMatches makes of them. The expected values come from
// the layout that was built, from the ordinary decode of the same photo or from sizes written in
// the rows.
class tst_ExifReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsOnlyWhatTheSegmentHolds_data();
    void readsOnlyWhatTheSegmentHolds();
    void findsTheFirstExifSegment_data();
    void findsTheFirstExifSegment();
    void damagedDataStaysInBounds();
    void thumbnailComesOutUpright_data();
    void thumbnailComesOutUpright();
    void thumbnailUsedOnlyWhereItServes_data();
    void thumbnailUsedOnlyWhereItServes();
    void blackBarsAreCropped_data();
    void blackBarsAreCropped();
    void aspectMatches_data();
    void aspectMatches();
};

void tst_ExifReader::initTestCase()
{
    // The damaged thumbnails make Qt's decoder report each flaw; the results are what is checked.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
}

void tst_ExifReader::readsOnlyWhatTheSegmentHolds_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<qsizetype>("offset"); // -1: none
    QTest::addColumn<bool>("fullLength");

    for (bool bigEndian : {false, true}) {
        const char *order = bigEndian ? "MM" : "II";
        for (quint32 o = 1; o <= 8; ++o) {
            Layout l;
            l.bigEndian = bigEndian;
            l.orientation = o;
            const auto [jpeg, at] = build(l);
            QTest::addRow("%s orientation %u", order, o) << jpeg << int(o) << at << true;
        }
        // Values outside 1 to 8 must read as 1, upright, and must not cost the photo its
        // thumbnail.
        for (quint32 o : {0u, 9u, 0xffffu}) {
            Layout l;
            l.bigEndian = bigEndian;
            l.orientation = o;
            const auto [jpeg, at] = build(l);
            QTest::addRow("%s invalid orientation %u", order, o) << jpeg << 1 << at << true;
        }
    }
    // Passes on the thumbnail's real position, or -1 where the reader has to give none.
    auto row = [](const char *name, Layout l, int orientation, bool thumbnail) {
        const auto [jpeg, at] = build(l);
        QTest::newRow(name) << jpeg << orientation << (thumbnail ? at : qsizetype(-1)) << true;
    };
    // Reset before each case, so that a row differs from a good file only in what it sets.
    Layout l;
    l.orientationType = 4;
    row("orientation as LONG", l, 1, true);
    l = {};
    // A link of 0 ends the chain of IFDs.
    l.next = 0;
    row("no IFD1", l, 6, false);
    l = {};
    l.next = 60000;
    row("IFD1 past the segment", l, 6, false);
    l = {};
    // Adding 16 or more to this offset in 32 bits wraps round to a small number that would look
    // valid.
    l.next = 0xfffffff0;
    row("IFD1 offset near 4 GB", l, 6, false);
    l = {};
    // IFD0 has to hold thumbnail tags here: a reader that took it for IFD1 would then find a
    // thumbnail and fail the row.
    l.thumbnailTagsInIfd0 = true;
    l.next = 8;
    row("IFD1 links back to IFD0", l, 6, false);
    l = {};
    // 65535 entries of 12 bytes cannot fit into a segment. IFD1 is refused as a whole, although
    // its first two entries are right.
    l.ifd1Count = 0xffff;
    row("IFD1 count runs past the segment", l, 6, false);
    l = {};
    // Without IFD0 the orientation is lost too, so the default of 1 is expected.
    l.ifd0 = 60000;
    row("IFD0 past the segment", l, 1, false);
    l = {};
    l.offset = 4000;
    row("thumbnail offset past the segment", l, 6, false);
    l = {};
    l.length = 0xffffffff;
    row("thumbnail length overflows", l, 6, false);
    l = {};
    // In 32 bits the sum is 0x10, which a check of the end alone would accept.
    l.offset = 0xfffffff0;
    l.length = 0x20;
    row("thumbnail offset plus length wraps", l, 6, false);
    l = {};
    // Offset 8 lies inside the data but holds IFD0, not the ff d8 that starts a JPEG.
    l.offset = 8;
    row("thumbnail offset at something not JPEG", l, 6, false);
    l = {};
    l.length = 0;
    row("thumbnail length zero", l, 6, false);
    l = {};
    // IFD1 starts at 26, so 30 leaves its count and the first two bytes of an entry. IFD0 ends at
    // 26 and still gives the orientation.
    l.cutTiffAt = 30;
    row("data ends inside IFD1", l, 6, false);
    l = {};
    // The thumbnail starts at 56, so 44 bytes of it are left: a good start that must still be
    // refused.
    l.cutTiffAt = 100;
    row("data ends inside the thumbnail", l, 6, false);
    l = {};
    // Leaves IFD0's count and two bytes of its only entry, so there is no orientation to read.
    l.cutTiffAt = 12;
    row("data ends inside IFD0", l, 1, false);
    l = {};
    l.cutTiffAt = 5;
    row("data ends inside the TIFF header", l, 1, false);
}

void tst_ExifReader::readsOnlyWhatTheSegmentHolds()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QFETCH(qsizetype, offset);

    const ExifInfo info = readExif(jpeg);
    QCOMPARE(info.orientation, orientation);
    QCOMPARE(info.thumbnailOffset, offset);
    // The offset alone would not show a wrong length, so the bytes it spans are compared as well.
    if (offset >= 0) {
        QCOMPARE(info.thumbnailLength, thumbnailBytes().size());
        QCOMPARE(jpeg.mid(info.thumbnailOffset, info.thumbnailLength), thumbnailBytes());
    }
}

void tst_ExifReader::findsTheFirstExifSegment_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("thumbnail");

    // 29 takes in the terminating zero of the namespace name. The text holds both an orientation
    // of 3 and the word Exif, and neither may be taken for EXIF data.
    const QByteArray xmp
            = app1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                   + "<x:xmpmeta><tiff:Orientation>3</tiff:Orientation>Exif</x:xmpmeta>");
    Layout l;
    const QByteArray camera = build(l).first;
    // The file is plainJpeg() with one segment inserted at 2, so the difference in size is that
    // segment's length.
    const QByteArray exif = camera.mid(2, camera.size() - plainJpeg().size());

    QTest::newRow("no APP1") << plainJpeg() << 1 << false;
    QTest::newRow("not a JPEG") << QByteArray("II*\0\x08\0\0\0", 8) << 1 << false;
    QTest::newRow("empty") << QByteArray() << 1 << false;
    QTest::newRow("XMP only") << withSegments(xmp) << 1 << false;
    QTest::newRow("XMP, then EXIF") << withSegments(xmp + exif) << 6 << true;
    QTest::newRow("EXIF, then XMP") << withSegments(exif + xmp) << 6 << true;
    // The 36 bytes are a whole APP1 segment with one entry: 4 for marker and length, 6 for the
    // name, 8 for the TIFF header and 18 for the IFD.
    QTest::newRow("second EXIF ignored")
            << withSegments(exif + withOrientation(plainJpeg(), 3).mid(2, 36)) << 6 << true;
    // The first segment has no thumbnail, and the one in the later segment must not be used to
    // fill the gap.
    QTest::newRow("first EXIF wins over a later one")
            << withSegments(withOrientation(plainJpeg(), 3).mid(2, 36) + exif) << 3 << false;
    QTest::newRow("EXIF segment shorter than its name")
            << withSegments(app1(QByteArray("Exif", 4))) << 1 << false;
    QTest::newRow("EXIF segment with an empty TIFF")
            << withSegments(app1(QByteArray("Exif\0\0", 6))) << 1 << false;
    QTest::newRow("wrong TIFF magic")
            << withSegments(app1(QByteArray("Exif\0\0II\x2b\0\x08\0\0\0", 14))) << 1 << false;
    QTest::newRow("wrong byte-order mark")
            << withSegments(app1(QByteArray("Exif\0\0IM\x2a\0\x08\0\0\0", 14))) << 1 << false;
    // The length counts its own two bytes, so 1 is impossible and gives no place to go on from.
    // The good segment behind it is therefore not reached.
    QTest::newRow("segment length below 2")
            << withSegments(QByteArray("\xff\xe1\x00\x01", 4) + exif) << 1 << false;
}

void tst_ExifReader::findsTheFirstExifSegment()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QFETCH(bool, thumbnail);

    const ExifInfo info = readExif(jpeg);
    QCOMPARE(info.orientation, orientation);
    QCOMPARE(info.thumbnailOffset >= 0, thumbnail);
}

void tst_ExifReader::damagedDataStaysInBounds()
{
    // Random damage to a camera-like file: whatever comes out lies inside the data and is a JPEG,
    // and nothing reads outside (the sanitizer build checks that).
    const QByteArray camera = withExifThumbnail(photoOfSize(QSize(4000, 3000)),
                                                jpegOf(twoStripImage(QSize(160, 120))), 6);
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    for (int i = 0; i < 3000; ++i) {
        QByteArray jpeg = camera;
        const int flips = 1 + int(random.bounded(4));
        for (int f = 0; f < flips; ++f) {
            // Positions 2 to 121 spare the start marker, so the data is still taken for a JPEG.
            // The flips may fall on the same byte or leave its value as it was.
            const int at = 2 + int(random.bounded(120));
            jpeg[at] = char(random.bounded(256));
        }
        // Every third file is also cut, to anything from no bytes at all to one short of its
        // length.
        if (i % 3 == 0)
            jpeg.truncate(int(random.bounded(int(jpeg.size()))));

        const ExifInfo info = readExif(jpeg);
        QVERIFY(info.orientation >= 1 && info.orientation <= 8);
        if (info.thumbnailOffset >= 0) {
            // A start and an end marker alone take 4 bytes.
            QVERIFY(info.thumbnailLength >= 4);
            QVERIFY(info.thumbnailOffset + info.thumbnailLength <= jpeg.size());
            QCOMPARE(jpeg.mid(info.thumbnailOffset, 2), QByteArray("\xff\xd8", 2));
        }
        const QImage thumbnail = embeddedThumbnail(jpeg, QSize(100, 100));
        // A null image is a valid answer to damage; one larger than the box is not.
        QVERIFY(thumbnail.isNull() || (thumbnail.width() <= 100 && thumbnail.height() <= 100));
    }
}

void tst_ExifReader::thumbnailComesOutUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("expected"); // colours at the top, bottom, left and right edges

    // The empty first entry makes the index equal the orientation. Orientation 6 turns the picture
    // clockwise: the green left strip comes to the top and the red top strip to the right, which
    // gives "gbbr".
    const char *expected[] = {"", "rbgb", "rbbg", "brbg", "brgb", "gbrb", "gbbr", "bgbr", "bgrb"};
    for (int o = 1; o <= 8; ++o) {
        QTest::addRow("orientation %d", o) << o << false << QString(expected[o]);
        QTest::addRow("orientation %d, big-endian", o) << o << true << QString(expected[o]);
    }
}

void tst_ExifReader::thumbnailComesOutUpright()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(QString, expected);

    // The photo itself is marked the same way, so the ordinary decode says what upright is.
    const QByteArray photo
            = withExifThumbnail(jpegOf(twoStripImage(QSize(800, 600))),
                                jpegOf(twoStripImage(QSize(160, 120))), orientation, bigEndian);
    const QImage decoded = decodeScaled(photo, QSize(100, 100));
    const QImage thumbnail = embeddedThumbnail(photo, QSize(100, 100));
    QVERIFY(!thumbnail.isNull());
    QCOMPARE(thumbnail.size(), decoded.size());
    // Both are held against the table as well, so the two paths cannot pass by being wrong in the
    // same way.
    QCOMPARE(sides(decoded), expected);
    QCOMPARE(sides(thumbnail), expected);
}

void tst_ExifReader::thumbnailUsedOnlyWhereItServes_data()
{
    QTest::addColumn<QSize>("photo"); // as stored
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("thumbnail"); // as stored
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected"); // empty: not used

    // A default QSize is -1 × -1 and would not compare equal to it.
    const QSize none(0, 0); // the size of a null image
    QTest::newRow("camera photo at 100")
            << QSize(4000, 3000) << 1 << QSize(160, 120) << QSize(100, 100) << QSize(100, 75);
    QTest::newRow("sideways camera photo at 100")
            << QSize(4000, 3000) << 6 << QSize(160, 120) << QSize(100, 100) << QSize(75, 100);
    // The photo fitted into 160 × 160 is 160 × 120, just what the thumbnail has. At 200 it would
    // be 200 × 150 and the thumbnail would have to be enlarged.
    QTest::newRow("exactly the pixels needed")
            << QSize(4000, 3000) << 1 << QSize(160, 120) << QSize(160, 160) << QSize(160, 120);
    QTest::newRow("too small at 200 (ratio 2)")
            << QSize(4000, 3000) << 1 << QSize(160, 120) << QSize(200, 200) << none;
    QTest::newRow("sideways, too small at 200")
            << QSize(4000, 3000) << 8 << QSize(160, 120) << QSize(200, 200) << none;
    QTest::newRow("square thumbnail of a 4:3 photo")
            << QSize(4000, 3000) << 1 << QSize(160, 160) << QSize(100, 100) << none;
    QTest::newRow("4:3 thumbnail of a 16:9 photo")
            << QSize(1920, 1080) << 1 << QSize(160, 120) << QSize(100, 100) << none;
    // The shapes are compared as stored, before turning. This thumbnail is already upright while
    // the photo is not, so they do not match.
    QTest::newRow("upright thumbnail of a sideways photo")
            << QSize(4000, 3000) << 6 << QSize(120, 160) << QSize(100, 100) << none;
    // 160 / 118 is 1.7 % wider than 4:3 and 160 / 116 in the next row 3.4 %. The result takes the
    // photo's fitted size, not the thumbnail's own shape.
    QTest::newRow("aspect within 2 %")
            << QSize(4000, 3000) << 1 << QSize(160, 118) << QSize(100, 100) << QSize(100, 75);
    QTest::newRow("aspect 3 % off")
            << QSize(4000, 3000) << 1 << QSize(160, 116) << QSize(100, 100) << none;
    // The exact height would be 26.7. At 26 the shape is 2.6 % off, but that is less than one
    // pixel, so it is accepted.
    QTest::newRow("one pixel of rounding on a wide photo")
            << QSize(6000, 1000) << 1 << QSize(160, 26) << QSize(100, 100) << QSize(100, 16);
    QTest::newRow("empty box") << QSize(4000, 3000) << 1 << QSize(160, 120) << QSize(0, 0) << none;
}

void tst_ExifReader::thumbnailUsedOnlyWhereItServes()
{
    QFETCH(QSize, photo);
    QFETCH(int, orientation);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);

    const QByteArray jpeg
            = withExifThumbnail(photoOfSize(photo), jpegOf(twoStripImage(thumbnail)), orientation);
    const QImage image = embeddedThumbnail(jpeg, box);
    QCOMPARE(image.size(), expected);
    // Orientations 5 to 8 swap width and height, so the photo's stored size is transposed before
    // fitting. This also checks the sizes written in the rows.
    if (!expected.isEmpty())
        QCOMPARE(image.size(), fittedSize(orientation >= 5 ? photo.transposed() : photo, box));
}

void tst_ExifReader::blackBarsAreCropped_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QImage>("thumbnail");
    QTest::addColumn<QSize>("expected"); // empty: not used
    QTest::addColumn<bool>("darkEdge"); // whether the result may keep a dark top or left edge

    QTest::newRow("16:9 letterboxed")
            << QSize(1920, 1080) << 1 << barredThumbnail(QSize(160, 120), QSize(160, 90))
            << QSize(100, 56) << false;
    QTest::newRow("3:2 letterboxed")
            << QSize(6000, 4000) << 1 << barredThumbnail(QSize(160, 120), QSize(160, 107))
            << QSize(100, 66) << false;
    QTest::newRow("square pillarboxed")
            << QSize(3000, 3000) << 1 << barredThumbnail(QSize(160, 120), QSize(120, 120))
            << QSize(100, 100) << false;
    // The bars lie above and below in the stored thumbnail and end up at the sides once it is
    // turned.
    QTest::newRow("sideways 16:9 letterboxed")
            << QSize(1920, 1080) << 6 << barredThumbnail(QSize(160, 120), QSize(160, 90))
            << QSize(56, 100) << false;
    // Neither the whole thumbnail, 4:3, nor the picture between its bars, 16:9, has the photo's
    // shape.
    QTest::newRow("16:9 letterboxed for a 3:2 photo")
            << QSize(6000, 4000) << 1 << barredThumbnail(QSize(160, 120), QSize(160, 90))
            << QSize(0, 0) << false;
    // Dark edges that belong to the picture: the thumbnail fits the photo as it is.
    QTest::newRow("night sky on a 4:3 photo")
            << QSize(4000, 3000) << 1 << barredThumbnail(QSize(160, 120), QSize(160, 90))
            << QSize(100, 75) << true;
    QImage black(160, 120, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The shape already matches, so nothing has to be cropped. For the 16:9 photo below, an
    // all-black thumbnail shows no picture to crop to.
    QTest::newRow("all black") << QSize(4000, 3000) << 1 << black << QSize(100, 75) << true;
    QTest::newRow("all black for a 16:9 photo")
            << QSize(1920, 1080) << 1 << black << QSize(0, 0) << true;
}

void tst_ExifReader::blackBarsAreCropped()
{
    QFETCH(QSize, photo);
    QFETCH(int, orientation);
    QFETCH(QImage, thumbnail);
    QFETCH(QSize, expected);
    QFETCH(bool, darkEdge);

    const QByteArray jpeg
            = withExifThumbnail(photoOfSize(photo), jpegOf(thumbnail, 90), orientation);
    const QImage image = embeddedThumbnail(jpeg, QSize(100, 100));
    QCOMPARE(image.size(), expected);
    // An unused thumbnail is a null image without pixels to look at.
    if (expected.isEmpty() || darkEdge)
        return;
    // No bar left on any side: the middle of every edge is picture.
    const int w = image.width(), h = image.height();
    // Looks at the outermost pixels, where even a single remaining row or column of a bar would
    // show.
    for (QPoint p :
         {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        QVERIFY2(!isDark(image.pixel(p)), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
}

void tst_ExifReader::aspectMatches_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("reference");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same") << QSize(160, 120) << QSize(4000, 3000) << true;
    // 163 / 120 against 4:3 is a factor of 1.019, within the 2 % allowed; 164 / 120 gives 1.025.
    QTest::newRow("1.9 % wider") << QSize(163, 120) << QSize(4000, 3000) << true;
    QTest::newRow("2.5 % wider") << QSize(164, 120) << QSize(4000, 3000) << false;
    QTest::newRow("turned") << QSize(120, 160) << QSize(4000, 3000) << false;
    // At a width of 160 the reference would be 4 pixels high. A height of 3 is a quarter off yet
    // only one pixel, while 6 is two pixels away.
    QTest::newRow("sliver rounded by one pixel") << QSize(160, 3) << QSize(8000, 200) << true;
    QTest::newRow("sliver two pixels off") << QSize(160, 6) << QSize(8000, 200) << false;
    QTest::newRow("empty") << QSize(0, 0) << QSize(4000, 3000) << false;
    QTest::newRow("empty reference") << QSize(160, 120) << QSize(0, 0) << false;
}

void tst_ExifReader::aspectMatches()
{
    QFETCH(QSize, size);
    QFETCH(QSize, reference);
    QFETCH(bool, matches);
    // The leading :: is needed because inside the class the plain name means this test slot, which
    // takes no arguments.
    QCOMPARE(::aspectMatches(size, reference), matches);
}

QTEST_MAIN(tst_ExifReader)
#include "tst_exifreader.moc"
