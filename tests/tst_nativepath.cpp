// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/nativepath.h"

#include <QRandomGenerator>
#include <QTest>

// Checks the conversion between the bytes of a file name and the QString that carries it, in both
// directions, and the text shown for it. A data table pins exact results for chosen sequences; a
// systematic sweep and a pseudo-random one then mainly demand that pathFromNative() followed by
// nativePath() gives back the same bytes. In the table, a byte that is not part of valid UTF-8
// becomes the lone unit 0xdc00 + byte and is shown as the Latin-1 character of that value. The
// last test starts from text instead.
class tst_NativePath : public QObject
{
    Q_OBJECT

private slots:
    void mapsEachKindOfByteSequence_data();
    void mapsEachKindOfByteSequence();
    void everyShortSequenceRoundTrips();
    void randomSequencesRoundTrip();
    void ordinaryTextEncodesAsUtf8();
};

void tst_NativePath::mapsEachKindOfByteSequence_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    // Appends each unit as it stands, so that a lone surrogate such as 0xdce9 gets into the
    // expected string. Decoding from UTF-8 would put a replacement character there.
    const auto escaped = [](std::initializer_list<char16_t> units) {
        QString s;
        for (char16_t unit : units)
            s += QChar(unit);
        return s;
    };
    QTest::newRow("empty") << QByteArray() << QString() << QString();
    QTest::newRow("ASCII") << QByteArray("/a/b.jpg") << QString("/a/b.jpg") << QString("/a/b.jpg");
    QTest::newRow("UTF-8 of two, three and four bytes")
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xb7") << QString::fromUtf8("é€📷")
            << QString::fromUtf8("é€📷");
    QTest::newRow("Latin-1 letter")
            << QByteArray("caf\xe9.jpg") << "caf" + escaped({0xdce9}) + ".jpg"
            << QString::fromUtf8("café.jpg");
    QTest::newRow("replacement character is text, not an escape")
            << QByteArray("caf\xef\xbf\xbd.jpg") << "caf" + escaped({0xfffd}) + ".jpg"
            << "caf" + escaped({0xfffd}) + ".jpg";
    QTest::newRow("stray continuation bytes") << QByteArray("\x80\xbf") << escaped({0xdc80, 0xdcbf})
                                              << QString::fromLatin1("\x80\xbf");
    // 0xe2 announces three bytes and only two are there, so both are escaped, each on its own.
    QTest::newRow("sequence cut short by the end")
            << QByteArray("a\xe2\x82") << "a" + escaped({0xdce2, 0xdc82})
            << QString::fromLatin1("a\xe2\x82");
    // The literal is split because "\xc3a" would be read as one hex escape. The 'a' cannot
    // continue the sequence, so it stays plain text and only 0xc3 is escaped.
    QTest::newRow("sequence cut short by ASCII") << QByteArray("\xc3"
                                                               "a")
                                                 << escaped({0xdcc3, 'a'})
                                                 << QString::fromLatin1("\xc3"
                                                                        "a");
    // Decoded loosely, c0 80 would give NUL and e0 80 af would give '/', a separator that the
    // native name does not hold.
    QTest::newRow("overlong forms") << QByteArray("\xc0\x80\xe0\x80\xaf")
                                    << escaped({0xdcc0, 0xdc80, 0xdce0, 0xdc80, 0xdcaf})
                                    << QString::fromLatin1("\xc0\x80\xe0\x80\xaf");
    // Decoded loosely, these three bytes would give U+DCE9, the unit that already stands for the
    // single byte 0xe9, and two different names would share one path.
    QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xb3\xa9") << escaped({0xdced, 0xdcb3, 0xdca9})
            << QString::fromLatin1("\xed\xb3\xa9");
    // f4 90 80 80 would be 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF, and bytes no UTF-8 uses")
            << QByteArray("\xf4\x90\x80\x80\xf5\xff")
            << escaped({0xdcf4, 0xdc90, 0xdc80, 0xdc80, 0xdcf5, 0xdcff})
            << QString::fromLatin1("\xf4\x90\x80\x80\xf5\xff");
    // U+10080's pair ends in U+DC80, the escape of byte 0x80: only the pair's start tells them
    // apart.
    QTest::newRow("pair whose low half looks like an escape, then an escape")
            << QByteArray("\xf0\x90\x82\x80\x80") << escaped({0xd800, 0xdc80, 0xdc80})
            << escaped({0xd800, 0xdc80, 0x80});
}

void tst_NativePath::mapsEachKindOfByteSequence()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(pathFromNative(native), path);
    QCOMPARE(nativePath(path), native);
    QCOMPARE(displayName(path), shown);
}

void tst_NativePath::everyShortSequenceRoundTrips()
{
    // Every sequence of one or two bytes, and every three-byte one that starts as a multi-byte
    // sequence would: the lead bytes and continuation edges all fall in here.
    for (int first = 1; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            QByteArray native(1, char(first));
            // Both -1 and 0 leave the sequence at one byte: no NUL is put into a name, which is
            // also why the first byte starts at 1.
            if (second > 0)
                native += char(second);
            QCOMPARE(nativePath(pathFromNative(native)), native);
            if (first >= 0xc0 && second >= 0x80) {
                // Samples the third byte in steps of 7, from 0 to 252, with 1 in place of the NUL.
                // Nine of the values, 133 to 189, are continuation bytes.
                for (int third = 0; third < 256; third += 7) {
                    const QByteArray three = native + char(third ? third : 1);
                    QCOMPARE(nativePath(pathFromNative(three)), three);
                }
            }
        }
    }
}

void tst_NativePath::randomSequencesRoundTrip()
{
    // Biased toward the bytes of multi-byte sequences, where the decoding decisions are.
    QRandomGenerator random(2026);
    // The array has no terminating NUL, so sizeof is exactly the number of bytes to pick from.
    const char pool[]
            = {'a',    '/',    '.',    '\x7f', '\x80', '\x8f', '\xbf', '\xc0', '\xc2', '\xdf',
               '\xe0', '\xed', '\xef', '\xf0', '\xf4', '\xf5', '\xff', '\xa0', '\x90'};
    // The seed is fixed, so a failing sequence comes up again in the next run. Lengths are 1 to 8,
    // and about two bytes in three come from the pool; the others are 1 to 255.
    for (int i = 0; i < 200000; ++i) {
        QByteArray native;
        const int length = 1 + int(random.bounded(8));
        for (int j = 0; j < length; ++j)
            native += random.bounded(3) ? pool[random.bounded(int(sizeof pool))]
                                        : char(1 + random.bounded(255));
        const QString path = pathFromNative(native);
        QCOMPARE(nativePath(path), native);
        if (QString::fromUtf8(native).toUtf8() == native) // valid UTF-8 reads as Qt reads it
            QCOMPARE(path, QString::fromUtf8(native));
    }
}

void tst_NativePath::ordinaryTextEncodesAsUtf8()
{
    const QString text = QString::fromUtf8("Ünïcødé 写真 📷 ~/.x");
    QCOMPARE(nativePath(text), text.toUtf8());
    QCOMPARE(displayName(text), text);
    // A lone surrogate that no escape made has no bytes of its own.
    QCOMPARE(nativePath(QString(QChar(char16_t(0xd800)))), QByteArray("\xef\xbf\xbd"));
}

QTEST_APPLESS_MAIN(tst_NativePath)
#include "tst_nativepath.moc"
