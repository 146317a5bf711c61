// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "platform/appidentity.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace TestSupport;

// What shells know the program's windows by: the desktop entry's id and the icon, from the icon
// theme or compiled in.
class tst_AppIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconFromThemeOrCompiledIn_data();
    void iconFromThemeOrCompiledIn();
    void everyWindowHasTheIcon();

private:
    QStringList searchPaths;
    QString themeName;
};

void tst_AppIdentity::init()
{
    searchPaths = QIcon::themeSearchPaths();
    themeName = QIcon::themeName();
}

void tst_AppIdentity::cleanup()
{
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
    QApplication::setWindowIcon(QIcon());
}

void tst_AppIdentity::iconFromThemeOrCompiledIn_data()
{
    QTest::addColumn<bool>("inTheme");
    QTest::newRow("the theme has it") << true;
    QTest::newRow("the theme has none") << false;
}

void tst_AppIdentity::iconFromThemeOrCompiledIn()
{
    QFETCH(bool, inTheme);
    // An icon theme of the test's own: where it has the icon, it is all red, unlike ours.
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString theme = themes.filePath(QStringLiteral("snapdecktest"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    QVERIFY(writeFile(theme + QStringLiteral("/index.theme"),
                      "[Icon Theme]\nName=snapdecktest\nDirectories=48x48/apps\n\n"
                      "[48x48/apps]\nSize=48\nType=Fixed\n"));
    if (inTheme) {
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(theme + QStringLiteral("/48x48/apps/org.snapdeck.Snapdeck.png")));
    }
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("snapdecktest"));

    const QIcon icon = Platform::applicationIcon();
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(QSize(48, 48), 1.0).toImage();
    QCOMPARE(shown.size(), QSize(48, 48));
    const QColor middle = shown.pixelColor(24, 24);
    if (inTheme) {
        QCOMPARE(middle, QColor(Qt::red));
        return;
    }
    // Ours: the photo on the deck shows a sky-blue and green landscape; the sizes are all there.
    QVERIFY2(middle.blue() > middle.red() || middle.green() > middle.red(),
             qPrintable(middle.name()));
    for (const int size : {16, 32, 64, 128, 256})
        QCOMPARE(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size));
}

void tst_AppIdentity::everyWindowHasTheIcon()
{
    PicturesFolder pictures;
    QVERIFY(pictures.isValid());
    QVERIFY(writeJpeg(pictures.filePath("a.jpg"), QSize(64, 48)));
    Platform::setApplicationIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QString("org.snapdeck.Snapdeck"));

    MainWindow window;
    window.resize(360, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    tapRow(list, 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> image = imageWindows(window).first();
    QVERIFY(QTest::qWaitForWindowExposed(image));
    // Set once the first window has been drawn.
    QTRY_VERIFY(!QApplication::windowIcon().isNull());

    // The Delete question is a window too.
    QStringList withoutIcon;
    int checked = 0;
    QTimer::singleShot(0, this, [&] {
        QWidget *question = QApplication::activeModalWidget();
        if (QTest::qWaitFor([&] { return (question = QApplication::activeModalWidget()); })) {
            for (QWidget *shown : QApplication::topLevelWidgets()) {
                if (!shown->isVisible())
                    continue;
                ++checked;
                if (shown->windowIcon().isNull() || !shown->windowHandle()
                    || shown->windowHandle()->icon().isNull())
                    withoutIcon << shown->metaObject()->className() + (" " + shown->windowTitle());
            }
            question->close();
        }
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QVERIFY2(withoutIcon.isEmpty(), qPrintable(withoutIcon.join(", ")));
    QCOMPARE(checked, 3); // the list, the photo and the question
    QVERIFY(QFileInfo::exists(pictures.filePath("a.jpg")));
}

QTEST_MAIN(tst_AppIdentity)
#include "tst_appidentity.moc"
