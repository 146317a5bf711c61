// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/discovery.h"
#include "imagesource/listedits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

// Checks the order in which a folder scan lists photos, and the search for a place in a list kept
// in that order. A table of path pairs pins down the comparison's rules, then a real tree is
// scanned to show that the scan's own output ascends by the same comparison. The last test looks
// up insertion rows in a sorted list and counts the rows read on the way. Searching depends on the
// comparison agreeing with the scan, so a change to either order has to keep all three passing.
class tst_ListEdits : public QObject
{
    Q_OBJECT

private slots:
    void pathsCompareAsAScanListsThem_data();
    void pathsCompareAsAScanListsThem();
    void scanOrderIsTheScansOwn();
    void boundFindsTheRowToInsertAt_data();
    void boundFindsTheRowToInsertAt();
};

void tst_ListEdits::pathsCompareAsAScanListsThem_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The sign of the comparison: -1 when a comes first, 1 when b does, 0 when they are the same.
    QTest::addColumn<int>("order");

    QTest::newRow("same") << "x/a.jpg"
                          << "x/a.jpg" << 0;
    QTest::newRow("by name") << "a.jpg"
                             << "b.jpg" << -1;
    // By bytes B (0x42) would come before a (0x61); with case ignored b comes after a.
    QTest::newRow("case ignored first") << "B.jpg"
                                        << "a.jpg" << 1;
    QTest::newRow("equal but for case: exact text") << "A.jpg"
                                                    << "a.jpg" << -1;
    QTest::newRow("a folder's photos in its place") << "b/z.jpg"
                                                    << "c.jpg" << -1;
    // Folder names are compared as whole parts: "a" is a prefix of "a.jpg" and so comes first. As
    // plain text a.jpg would win, because '.' (0x2E) is below '/' (0x2F).
    QTest::newRow("folder a before file a.jpg") << "a/z.jpg"
                                                << "a.jpg" << -1;
    QTest::newRow("deeper does not mean later") << "a/b/c/d.jpg"
                                                << "a/c.jpg" << -1;
    // The first difference is g against e, so the longer name comes first.
    QTest::newRow("prefix of a name") << "ab.jpg"
                                      << "ab.jpeg" << 1;
    QTest::newRow("non-ASCII by lower case")
            << QString::fromUtf8("Ä.jpg") << QString::fromUtf8("ä.jpg") << -1;
    QTest::newRow("non-ASCII against ASCII") << QString::fromUtf8("é.jpg") << "z.jpg" << 1;
    // '_' (0x5F) lies between the upper and lower case letters, so this row fails if case is
    // ignored by folding to upper case: B is 0x42, b is 0x62.
    QTest::newRow("underscore before lower case") << "a_b.jpg"
                                                  << "ab.jpg" << -1;
}

void tst_ListEdits::pathsCompareAsAScanListsThem()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Reduces the result to its sign, so the size of the number does not matter.
    auto sign = [](int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; };
    QCOMPARE(sign(compareScanOrder(a, b)), order);
    // Swapping the arguments must flip the sign, or a sort or search using the comparison could go
    // wrong.
    QCOMPARE(sign(compareScanOrder(b, a)), -order);
}

void tst_ListEdits::scanOrderIsTheScansOwn()
{
    // Names that sort differently by bytes, by case and by folder boundaries.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Pairs such as a.jpg and A.jpg are two files only on a file system that tells case apart;
    // elsewhere the count below would not match.
    const QStringList names {"a.jpg",       "A.jpg",       "a/z.jpg",     "a b/x.jpg",
                             "a_b.jpg",     "ab.jpg",      "AB/1.jpg",    "ab.jpeg",
                             "Zed.JPG",     "zed/a.jpg",   "[x].jpg",     "~1.jpg",
                             "1/2/3.jpg",   "10.jpg",      "9.jpg",       "mixed/É.jpg",
                             "mixed/e.jpg", "mixed/f.jpg", "mixed/ß.jpg", "trip.jpg/readme.txt"};
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // mkpath also succeeds for a folder that is already there, as for the second name under
        // mixed.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Names that are not UTF-8, beside their neighbours in order.
    QVERIFY(QDir().mkpath(dir.filePath("bytes")));
    for (const char *name : {"\xc3.jpg", "\xc3\xa9.jpg", "caf\xe9.jpg", "e.jpg", "Z.jpg"}) {
        // Only the folder goes through encodeName. The name is appended as raw bytes, since a
        // QString could not carry \xc3 or \xe9 alone unchanged.
        const QByteArray path = QFile::encodeName(dir.filePath("bytes")) + '/' + name;
        QFile file;
        QVERIFY(file.open(::fopen(path.constData(), "w"), QIODevice::WriteOnly,
                          QFileDevice::AutoCloseHandle));
    }
    PhotoScan scan;
    scan.scan(dir.path());
    const QStringList photos = scan.photos();
    // 20 names and 5 raw ones make 25. Without this check a scan that lost entries could still
    // pass the loop below.
    QCOMPARE(photos.size(), names.size() + 5);
    // Cuts off the folder and its slash, so the comparison sees paths relative to the scanned
    // folder.
    const qsizetype prefix = dir.path().size() + 1;
    for (qsizetype i = 1; i < photos.size(); ++i) {
        QVERIFY2(compareScanOrder(QStringView(photos.at(i - 1)).mid(prefix),
                                  QStringView(photos.at(i)).mid(prefix))
                         < 0,
                 qPrintable(photos.at(i - 1) + " before " + photos.at(i)));
    }
}

void tst_ListEdits::boundFindsTheRowToInsertAt_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("row");

    const QStringList rows {"/p/a.jpg", "/p/b/x.jpg", "/p/c.jpg", "/p/d.jpg"};
    QTest::newRow("empty") << QStringList() << "/p/a.jpg" << 0;
    QTest::newRow("first") << rows << "/p/0.jpg" << 0;
    QTest::newRow("into a folder's run") << rows << "/p/b/w.jpg" << 1;
    // Folder b sorts before file b.jpg, so the file goes below b/x.jpg, at row 2.
    QTest::newRow("after a folder's run") << rows << "/p/b.jpg" << 2;
    QTest::newRow("present: its own row") << rows << "/p/c.jpg" << 2;
    // Past the last row the answer is the row count, 4, which means append.
    QTest::newRow("last") << rows << "/p/z.jpg" << 4;
}

void tst_ListEdits::boundFindsTheRowToInsertAt()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, path);
    QFETCH(int, row);
    int lookups = 0;
    // The search reads rows through this callback, which lets the test count them. With no rows it
    // must not be called at all, as at(0) would be out of range.
    const int found = scanOrderBound(0, int(rows.size()), path, 3, [&](int at) {
        ++lookups;
        return rows.at(at);
    });
    QCOMPARE(found, row);
    QVERIFY(lookups <= 3); // a binary search: log2(4) + 1 rows looked at at most
}

QTEST_APPLESS_MAIN(tst_ListEdits)
#include "tst_listedits.moc"
