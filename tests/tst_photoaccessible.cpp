// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "imageview/imagewidget.h"
#include "imageview/photoaccessible.h"
#include "testsupport.h"

#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

using namespace TestSupport;

// The photo window's photo as a screen reader sees it: its name, its place in the list and its
// zoom. Whether the changes are told is for tests/a11y/atspi-e2e.sh: Qt tells nothing on a
// platform without accessibility, as the tests' offscreen one is.
class tst_PhotoAccessible : public QObject
{
    Q_OBJECT

private slots:
    void describesPlaceAndZoom_data();
    void describesPlaceAndZoom();
    void photoWindowTellsNamePlaceAndZoom();

private:
    QScopedPointer<PicturesFolder> pictures;
};

void tst_PhotoAccessible::describesPlaceAndZoom_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("description");

    QTest::newRow("fitted") << "3 of 40" << true << 1.0 << "3 of 40";
    QTest::newRow("zoomed") << "3 of 40" << false << 2.5 << "3 of 40, zoomed in 2.5 times";
    QTest::newRow("a little") << "1 of 1" << false << 1.04 << "1 of 1, zoomed in 1.0 times";
    QTest::newRow("no place yet") << "" << false << 2.0 << "zoomed in 2.0 times";
    QTest::newRow("nothing to say") << "" << true << 1.0 << "";
}

void tst_PhotoAccessible::describesPlaceAndZoom()
{
    QFETCH(QString, place);
    QFETCH(bool, fitted);
    QFETCH(double, zoom);
    QFETCH(QString, description);
    QCOMPARE(photoDescription(place, fitted, zoom), description);
}

void tst_PhotoAccessible::photoWindowTellsNamePlaceAndZoom()
{
    PicturesFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeJpeg(folder.filePath("access-a.jpg"), QSize(640, 480), Qt::blue));
    QVERIFY(writeJpeg(folder.filePath("access-b.jpg"), QSize(640, 480), Qt::red));

    MainWindow window;
    window.resize(360, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    QCOMPARE(list->accessibleName(), QString("Photos"));
    const QList<QListWidgetItem *> rows = list->findItems("access-a.jpg", Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    const int row = list->row(rows.first());
    tapRow(list, row);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> image = imageWindows(window).first();
    auto *photo = qobject_cast<ImageWidget *>(image->centralWidget());
    QVERIFY(photo);
    QVERIFY(QTest::qWaitForWindowExposed(image));

    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(photo);
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::Graphic);
    QCOMPARE(access->text(QAccessible::Name), QString("access-a.jpg"));
    const QString place = QStringLiteral("%1 of %2").arg(row + 1).arg(list->count());
    QCOMPARE(access->text(QAccessible::Description), place);

    // Zoom acts on the decoded photo, not on the preview shown before it.
    QTRY_VERIFY(!photo->isPreview());
    QTest::keyClick(photo, Qt::Key_Plus);
    QTRY_VERIFY(!photo->isFitted());
    QVERIFY2(access->text(QAccessible::Description).startsWith(place + ", zoomed in "),
             qPrintable(access->text(QAccessible::Description)));

    // Back to the fit, then on to the next row: a new name and place.
    QTest::keyClick(photo, Qt::Key_0);
    QTRY_COMPARE(access->text(QAccessible::Description), place);
    QTest::keyClick(photo, Qt::Key_Right);
    QTRY_COMPARE(access->text(QAccessible::Name), QString("access-b.jpg"));
    QCOMPARE(access->text(QAccessible::Description),
             QStringLiteral("%1 of %2").arg(row + 2).arg(list->count()));
}

QTEST_MAIN(tst_PhotoAccessible)
#include "tst_photoaccessible.moc"
