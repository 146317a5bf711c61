// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop's light or dark preference, from a stand-in portal (fakeportal.cpp) on a private
// session bus of the test's own, which has no service to start: the browser's palette and its
// selected row.

#include "browser/mainwindow.h"
#include "platform/colorscheme.h"
#include "platform/palettes.h"
#include "testsupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace TestSupport;
using Preference = Platform::ColorScheme::Preference;

namespace {

// A bus that allows everything and starts nothing, so no portal of the machine's can answer.
const char BusConfig[] = "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:dir=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context='default'>\n"
                         "    <allow send_destination='*' eavesdrop='true'/>\n"
                         "    <allow eavesdrop='true'/>\n"
                         "    <allow own='*'/>\n"
                         "  </policy>\n"
                         "</busconfig>\n";

// Empty when the search path holds no dbus-daemon. main() turns that into a skip, so startBus()
// can pass the result on unchecked.
QString daemonPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

} // namespace

class tst_ColorScheme : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paletteFollowsPortal_data();
    void paletteFollowsPortal();
    void followsChangesWhileRunning();

private:
    bool startBus();
    bool startPortal(const QStringList &args);
    QDBusConnection connection();
    // The colour the list draws a selected row's background in, away from its text and icon.
    QColor selectedRowBackground(MainWindow &window);

    // The application's palette before a test makes a ColorScheme. The light rows compare against
    // it, and cleanup() puts it back.
    QPalette qtPalette;
    QScopedPointer<PicturesFolder> pictures;
    QScopedPointer<QTemporaryDir> busFolder;
    QProcess daemon;
    QProcess portal;
    // The line dbus-daemon printed. The portal gets it through its environment, the test's own
    // connection gets it directly.
    QString address;
    QString connectionName;
    // Makes each connection name new. QtDBus keeps connections by name for the whole process and
    // would hand back the old one for a name still in use.
    int connections = 0;
};

// Runs before every data row as well as every test, so each row has its own bus and no portal of
// an earlier row can answer.
void tst_ColorScheme::init()
{
    qtPalette = QApplication::palette();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(32, 24)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(32, 24)));
    QVERIFY(startBus());
}

// Takes things down in the reverse order of their use: the connection, the portal, the bus it is a
// client of, then the folder with the bus's files. It must also cope with a test that stopped
// halfway.
void tst_ColorScheme::cleanup()
{
    // Empty when the test ended before it called connection().
    if (!connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
    connectionName.clear();
    for (QProcess *process : {&portal, &daemon}) {
        // The "no portal" row never starts the portal. A process that did run is waited for,
        // because the same QProcess object is started again for the next row.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    busFolder.reset();
    pictures.reset();
    // The palette belongs to the application and would outlast the test that changed it.
    QApplication::setPalette(qtPalette);
}

// Writes the configuration, starts the daemon on it and reads back its address. On false the
// daemon may still be running; cleanup() ends it.
bool tst_ColorScheme::startBus()
{
    busFolder.reset(new QTemporaryDir);
    if (!busFolder->isValid())
        return false;
    const QString config = busFolder->filePath(QStringLiteral("bus.conf"));
    // The %1 becomes the folder's path: for /tmp/x the daemon listens at unix:dir=/tmp/x and picks
    // the socket's name itself.
    if (!writeFile(config, QString::fromLatin1(BusConfig).arg(busFolder->path()).toUtf8()))
        return false;
    // Without --nofork the daemon would leave this process, and kill() in cleanup() would miss it.
    // --print-address is how the test learns which socket was picked.
    daemon.start(daemonPath(),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000))
        return false;
    // Output can come in pieces, so this waits for a whole line and not just for the first bytes.
    // A wait also fails when the daemon has exited, which ends the loop early.
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(10000)) {
            qWarning() << "dbus-daemon:" << daemon.readAllStandardError();
            return false;
        }
    }
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    return !address.isEmpty();
}

bool tst_ColorScheme::startPortal(const QStringList &args)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone; the test's own environment stays as it was.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    portal.setProcessEnvironment(environment);
    // The portal's errors show up in the test's output, while its standard output stays free for
    // the "ready" line.
    portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    portal.start(qEnvironmentVariable("SNAPDECK_FAKE_PORTAL"), args);
    if (!portal.waitForStarted(5000))
        return false;
    while (!portal.canReadLine()) {
        if (!portal.waitForReadyRead(10000))
            return false;
    }
    return portal.readLine().trimmed() == "ready";
}

QDBusConnection tst_ColorScheme::connection()
{
    connectionName = QStringLiteral("colorscheme-%1").arg(++connections);
    return QDBusConnection::connectToBus(address, connectionName);
}

// Selects the first row, draws just that row into an image and reads one pixel of it, so the
// result is what is on screen and not what the palette promises.
QColor tst_ColorScheme::selectedRowBackground(MainWindow &window)
{
    QListWidget *list = listOf(window);
    list->setCurrentRow(0);
    const QRect row = list->visualItemRect(list->item(0));
    const QImage shot = list->viewport()->grab(row).toImage();
    // The image is in device pixels, the row in logical ones. A row 300 wide at a ratio of 2 is
    // read at x = (300 - 6) * 2 = 588.
    const qreal ratio = shot.devicePixelRatio();
    // The row's right end: the text and thumbnail stand at its left.
    return shot.pixelColor(QPoint(int((row.width() - 6) * ratio), int(row.height() / 2 * ratio)));
}

void tst_ColorScheme::paletteFollowsPortal_data()
{
    QTest::addColumn<QStringList>("portalArgs"); // empty: no portal on the bus
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << QStringList {"1"} << true;
    QTest::newRow("light") << QStringList {"2"} << false;
    QTest::newRow("no preference") << QStringList {"0"} << false;
    QTest::newRow("a value of no meaning") << QStringList {"9"} << false;
    QTest::newRow("dark, from a portal without ReadOne")
            << QStringList {"1", "--no-read-one"} << true;
    // readFinished must come here too, though nobody owns the portal's name; the test waits for it
    // in every row.
    QTest::newRow("no portal") << QStringList() << false;
}

void tst_ColorScheme::paletteFollowsPortal()
{
    QFETCH(QStringList, portalArgs);
    QFETCH(bool, dark);
    if (!portalArgs.isEmpty())
        QVERIFY(startPortal(portalArgs));

    const QDBusConnection bus = connection();
    QVERIFY(bus.isConnected());
    // Made before the window, so the preference is already read when the list takes its palette.
    Platform::ColorScheme scheme(bus);
    QSignalSpy read(&scheme, &Platform::ColorScheme::readFinished);
    QVERIFY(read.wait(10000));
    // Compared as a bool, so that light, no preference and an unknown value all pass as "not
    // dark".
    QCOMPARE(scheme.preference() == Preference::Dark, dark);

    MainWindow window;
    window.resize(360, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QPalette palette = listOf(window)->palette();
    // Lightness runs from 0 to 255, so 128 parts the dark half from the light one.
    QCOMPARE(palette.color(QPalette::Window).lightness() < 128, dark);
    QCOMPARE(palette.color(QPalette::Base).lightness() < 128, dark);
    if (!dark) {
        // Qt's own palette, but for its selection.
        QCOMPARE(palette.color(QPalette::Window), qtPalette.color(QPalette::Window));
        QCOMPARE(palette.color(QPalette::Base), qtPalette.color(QPalette::Base));
    }

    // The selected row as drawn, against its text's colour.
    const QColor background = selectedRowBackground(window);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    QVERIFY2(sameColour(background, highlight, 2),
             qPrintable(background.name() + " drawn for " + highlight.name()));
    // Uses the drawn background, which was just matched to the highlight, so the contrast holds
    // for what the user sees.
    const double contrast = Platform::contrastRatio(
            background, palette.color(QPalette::Active, QPalette::HighlightedText));
    QVERIFY2(contrast >= Platform::ReadableContrast, qPrintable(QString::number(contrast)));
}

void tst_ColorScheme::followsChangesWhileRunning()
{
    QVERIFY(startPortal({"0"}));
    const QDBusConnection bus = connection();
    Platform::ColorScheme scheme(bus);
    QSignalSpy read(&scheme, &Platform::ColorScheme::readFinished);
    QVERIFY(read.wait(10000));
    MainWindow window;
    window.resize(360, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    // Starting from Qt's own base colour shows that the dark one below comes from the change.
    QCOMPARE(list->palette().color(QPalette::Base), qtPalette.color(QPalette::Base));

    const auto setScheme = [&bus](uint value) {
        QDBusMessage set
                = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SetColorScheme"));
        set << value;
        return bus.call(set).type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(setScheme(1));
    QTRY_COMPARE(scheme.preference(), Preference::Dark);
    QTRY_VERIFY(list->palette().color(QPalette::Base).lightness() < 128);
    QVERIFY(Platform::contrastRatio(list->palette().color(QPalette::Highlight),
                                    list->palette().color(QPalette::HighlightedText))
            >= Platform::ReadableContrast);

    QVERIFY(setScheme(2));
    QTRY_COMPARE(scheme.preference(), Preference::Light);
    // Going back must restore Qt's very colour, not just some light one.
    QTRY_COMPARE(list->palette().color(QPalette::Base), qtPalette.color(QPalette::Base));
}

// Written out in place of QTEST_MAIN, so that a machine which cannot run a private bus skips the
// tests instead of failing them.
int main(int argc, char **argv)
{
    if (daemonPath().isEmpty()) {
        std::fprintf(stderr, "tst_colorscheme: no dbus-daemon to make a private bus; skipped\n");
        return 77;
    }
    QApplication app(argc, argv);
    // qemu-user, which runs the arm64 package's tests, refuses the clone() QProcess starts a child
    // with: there no bus can be started at all.
    QProcess probe;
    probe.start(daemonPath(), {QStringLiteral("--version")});
    // A start that merely timed out has another error, and the tests go on.
    if (!probe.waitForStarted(60000) && probe.error() == QProcess::FailedToStart) {
        std::fprintf(stderr, "tst_colorscheme: this system starts no child process (%s); skipped\n",
                     qPrintable(probe.errorString()));
        return 77;
    }
    probe.waitForFinished(60000);
    tst_ColorScheme test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_colorscheme.moc"
