// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/listedits.h"

#include <QTest>

class tst_ListEdits : public QObject
{
    Q_OBJECT

private slots:
    void editsTurnCurrentIntoFresh_data();
    void editsTurnCurrentIntoFresh();
};

void tst_ListEdits::editsTurnCurrentIntoFresh_data()
{
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<int>("editCount");

    QTest::newRow("nothing changed") << QStringList {"a", "b"} << QStringList {"a", "b"} << 0;
    QTest::newRow("first photo") << QStringList {} << QStringList {"a"} << 1;
    QTest::newRow("last photo goes") << QStringList {"a"} << QStringList {} << 1;
    QTest::newRow("arrivals between, in one run each")
            << QStringList {"a", "d"} << QStringList {"a", "b", "c", "d", "e"} << 2;
    QTest::newRow("departures in runs")
            << QStringList {"a", "b", "c", "d", "e"} << QStringList {"a", "d"} << 2;
    QTest::newRow("renamed in place")
            << QStringList {"a", "b", "c"} << QStringList {"a", "x", "c"} << 2;
    QTest::newRow("renamed to the end")
            << QStringList {"a", "b", "c"} << QStringList {"b", "c", "z"} << 2;
    QTest::newRow("repeated path, one of them goes")
            << QStringList {"r/a", "r/b", "r/a"} << QStringList {"r/a", "r/b"} << 1;
    QTest::newRow("repeated path arrives twice")
            << QStringList {"x"} << QStringList {"n", "x", "n"} << 2;
    QTest::newRow("order disagrees: built again")
            << QStringList {"a", "b"} << QStringList {"b", "a"} << 2;
}

void tst_ListEdits::editsTurnCurrentIntoFresh()
{
    QFETCH(QStringList, current);
    QFETCH(QStringList, fresh);
    QFETCH(int, editCount);
    const QList<ListEdit> edits = listEdits(current, fresh);
    QCOMPARE(appliedEdits(current, edits), fresh);
    QCOMPARE(edits.size(), editCount);
    for (const ListEdit &edit : edits)
        QVERIFY(edit.kind == ListEdit::Insert ? !edit.paths.isEmpty() : edit.count > 0);
}

QTEST_APPLESS_MAIN(tst_ListEdits)
#include "tst_listedits.moc"
