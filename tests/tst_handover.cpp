// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One browser per session: a launch while it runs hands its photos over the session bus and ends.
// Runs on a private bus (dbus-run-session); this process is the running browser, and the launches
// are the real program.

#include "browser/applicationservice.h"
#include "browser/mainwindow.h"
#include "browser/photoarguments.h"
#include "files/nativepath.h"
#include "platform/stackedwindow.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

// qemu-user, which runs the arm64 package's tests on other machines, refuses the clone() that
// QProcess makes a child with (EINVAL): there the launches cannot be tried at all.
#define START_OR_SKIP(process)                                                                     \
    do {                                                                                           \
        if (!(process).waitForStarted(60000) && (process).error() == QProcess::FailedToStart)      \
            QSKIP(qPrintable("this system starts no child process: " + (process).errorString()));  \
    } while (false)

namespace {

// An unset variable gives an empty string, which initTestCase() stops at: no file of that name is
// executable.
QString program()
{
    return qEnvironmentVariable("SNAPDECK_BINARY");
}

// The browser as main() wires it to the bus.
struct RunningBrowser
{
    // The constructor wires and shows but does not claim the bus name. Each test calls claim()
    // itself and checks the result, and must do so before anything is sent to the name.
    RunningBrowser()
        : service(QDBusConnection::sessionBus())
    {
        QObject::connect(&service, &ApplicationService::activationRequested, &window,
                         [this] { raiseBrowser(&window); });
        QObject::connect(&service, &ApplicationService::photoRequested, &window,
                         &MainWindow::showPhoto);
        window.show();
    }
    // Declared before the window, so it is destroyed after it. The window is the context object of
    // both connections, so they end with it and no signal reaches a destroyed window.
    ApplicationService service;
    MainWindow window;
};

// A call from another connection of this process, answered while the event loop runs.
QDBusMessage callFromElsewhere(const QString &method, const QVariantList &arguments)
{
    // Asking again for a connection name that is already open gives the same connection, so
    // repeated calls share one.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("elsewhere"));
    QDBusMessage call = QDBusMessage::createMethodCall(
            SingleInstance::BusName, SingleInstance::ObjectPath, SingleInstance::Interface, method);
    call.setArguments(arguments);
    // The call has to be asynchronous: the service answering it lives in this same thread, and a
    // blocking call would keep it from running. The spy can be attached after sending, since the
    // watcher emits finished() from the event loop, which runs in wait().
    QDBusPendingCallWatcher watcher(other.asyncCall(call));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    // After a timeout the caller gets a default message, whose type is InvalidMessage. It equals
    // neither ReplyMessage nor ErrorMessage, so the caller's check of the type fails.
    if (!answered.wait(5000))
        return QDBusMessage();
    return watcher.reply();
}

// What this process writes on stderr while it lives, in place of the terminal.
class CapturedStderr
{
public:
    // Works on the file descriptor, so it catches what is written through stdio, through Qt or
    // directly. If the temporary file does not open, saved stays -1 and stderr is left as it was.
    CapturedStderr()
    {
        // Whatever is still buffered belongs to the time before the capture and must go to the old
        // stderr.
        std::fflush(stderr);
        if (file.open()) {
            saved = ::dup(STDERR_FILENO);
            ::dup2(file.handle(), STDERR_FILENO);
        }
    }
    ~CapturedStderr() { restore(); }
    // Ends the capture as well as reading it: what is written to stderr after this call goes to
    // the terminal again.
    QByteArray text()
    {
        restore();
        // The duplicated descriptor shares its offset with the file, so the writes have left it at
        // their end. Without the seek there would be nothing to read.
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        // Makes a second call harmless: text() restores first, and the destructor comes here again
        // with saved at -1.
        if (saved < 0)
            return;
        // Flushed while the descriptor still points at the file, so that buffered text is part of
        // the capture. After dup2() it would land on the terminal.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

} // namespace

// Qt Test runs init() and cleanup() around each row of a data-driven test, not just around each
// function. A function ending in _data fills the table that the function of the same name reads
// with QFETCH.
class tst_HandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void launchHandsOverAndEnds_data();
    void launchHandsOverAndEnds();
    void launchWithoutPhotoRaisesTheBrowser_data();
    void launchWithoutPhotoRaisesTheBrowser();
    void openTakesTheFirstPhotoThatIsOne();
    void actionsAreRefused();
    void specialFilesAreRefusedUnopened_data();
    void specialFilesAreRefusedUnopened();
    void hugeUriIsNamedInAShortLine();
    void wrongTypesAreRefused_data();
    void wrongTypesAreRefused();
    void oneOfTwoClaimsGetsTheName();
    void handOverTellsAGoneBrowserFromOneThatDoesNotAnswer();
    void twoLaunchesAtOnceMakeOneBrowser();
    void noBusMeansABrowserOfItsOwn();

private:
    QScopedPointer<PicturesFolder> pictures;
    // Lives as long as the test object, unlike the Pictures folder, so a file left here by one
    // test is seen by the next.
    QTemporaryDir elsewhere;
};

// A failure here keeps Qt Test from running the test functions at all, so they can rely on a bus,
// a program and a folder.
void tst_HandOver::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: the test runs under dbus-run-session");
    QVERIFY2(QFileInfo(program()).isExecutable(), "SNAPDECK_BINARY names no program");
    QVERIFY(elsewhere.isValid());
}

void tst_HandOver::init()
{
    // reset(new ...) alone would build the new folder before destroying the old one. Emptying the
    // pointer first keeps two from existing at once.
    pictures.reset();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    const QByteArray folder = QFile::encodeName(elsewhere.path());
    // Byte E9 is é in Latin-1 but not valid UTF-8 before a dot, so the name is written as raw
    // bytes. The hex escape ends at the dot; a hex digit straight after it would be taken into the
    // escape.
    for (const char *name : {"x.jpg", "y.jpg", "z\xe9.jpg"})
        QVERIFY(writeNativeFile(folder + '/' + name, jpegOf(QImage(8, 6, QImage::Format_RGB32))));
    QVERIFY(writeNativeFile(folder + "/notes.txt", "words"));
}

void tst_HandOver::cleanup()
{
    pictures.reset();
}

void tst_HandOver::launchHandsOverAndEnds_data()
{
    // "@P" stands for the Pictures folder, "@E" for a folder outside the trees.
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("workingFolder");
    QTest::addColumn<QString>("title");
    // The same as the title where the photo is the last of its folder: after x.jpg comes y.jpg,
    // while z\xe9.jpg has nothing after it and Right stays there.
    QTest::addColumn<QString>("next"); // the title after Right
    QTest::newRow("a photo in the trees") << QByteArray("@P/a.jpg") << QByteArray("/") << "a.jpg"
                                          << "b.jpg";
    QTest::newRow("a photo elsewhere, relative to the launch's folder")
            << QByteArray("x.jpg") << QByteArray("@E") << "x.jpg"
            << "y.jpg";
    QTest::newRow("a file URI of a name that is not UTF-8")
            << QByteArray("file://@E/z%E9.jpg") << QByteArray("/") << QString("z\u00e9.jpg")
            << QString("z\u00e9.jpg");
}

void tst_HandOver::launchHandsOverAndEnds()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, workingFolder);
    QFETCH(QString, title);
    QFETCH(QString, next);
    const auto here = [this](QByteArray text) {
        return text.replace("@P", QFile::encodeName(pictures->path()))
                .replace("@E", QFile::encodeName(elsewhere.path()));
    };
    RunningBrowser browser;
    // Claimed before the launch starts. With the name free, the launch would become the browser
    // itself and go on running instead of ending.
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    QSignalSpy raised(&browser.service, &ApplicationService::activationRequested);

    QProcess launch;
    // For the relative row, "x.jpg" has meaning only in the launch's own folder. This process runs
    // in another, so the name must be resolved before or while it is handed over.
    launch.setWorkingDirectory(QFile::decodeName(here(workingFolder)));
    // ASCII all of it (the name that is not UTF-8 comes escaped in a URI), as QProcess passes it.
    launch.setProgram(program());
    launch.setArguments({QString::fromLatin1(here(argument))});
    QSignalSpy ended(&launch, &QProcess::finished);
    launch.start();
    START_OR_SKIP(launch);
    // Waiting on the spy runs the event loop, in which this process answers the launch.
    // QProcess::waitForFinished() would block the thread and leave the call unanswered.
    QVERIFY(ended.wait(8000));
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    // Handing over a photo also asks for the browser to be raised, once.
    QCOMPARE(raised.size(), 1);

    QTRY_VERIFY(photoWindow(browser.window));
    QMainWindow *photo = photoWindow(browser.window);
    QCOMPARE(photo->windowTitle(), title);
    QTest::keyClick(photo->centralWidget(), Qt::Key_Right);
    QTRY_COMPARE(photo->windowTitle(), next);
}

void tst_HandOver::launchWithoutPhotoRaisesTheBrowser_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("no argument") << QStringList() << QString();
    QTest::newRow("not a photo") << QStringList {"notes.txt"} << "notes.txt: not a JPEG photo";
    QTest::newRow("a missing file") << QStringList {"gone.jpg"} << "gone.jpg: no such file";
}

void tst_HandOver::launchWithoutPhotoRaisesTheBrowser()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    QSignalSpy raised(&browser.service, &ApplicationService::activationRequested);
    QSignalSpy photos(&browser.service, &ApplicationService::photoRequested);

    QProcess launch;
    // Makes the bare names in the rows resolve: notes.txt exists in this folder and gone.jpg does
    // not.
    launch.setWorkingDirectory(elsewhere.path());
    QSignalSpy ended(&launch, &QProcess::finished);
    launch.start(program(), arguments);
    START_OR_SKIP(launch);
    QVERIFY(ended.wait(8000));
    // An argument that is refused does not make the launch fail. It complains on its own stderr,
    // still raises the browser and exits with 0.
    QCOMPARE(launch.exitCode(), 0);
    QVERIFY2(launch.readAllStandardError().contains(said.toUtf8()), qPrintable(said));
    QCOMPARE(raised.size(), 1);
    QCOMPARE(photos.size(), 0);
    QVERIFY(!photoWindow(browser.window));
}

void tst_HandOver::openTakesTheFirstPhotoThatIsOne()
{
    // As GIO calls it for a file manager's selection: URIs, one not a photo.
    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    // The order of the list decides: notes.txt is passed over, y.jpg is shown, and a.jpg is left
    // out although it is a photo too, and one in the Pictures folder.
    const QStringList uris {photoUri(elsewhere.filePath("notes.txt")),
                            photoUri(elsewhere.filePath("y.jpg")),
                            photoUri(pictures->filePath("a.jpg"))};
    const QDBusMessage reply = callFromElsewhere(QStringLiteral("Open"), {uris, QVariantMap()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(photoWindow(browser.window));
    QCOMPARE(photoWindow(browser.window)->windowTitle(), QString("y.jpg"));
}

void tst_HandOver::actionsAreRefused()
{
    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    // The arguments have the types the freedesktop Application interface gives this method: a
    // name, a list of parameters and a map. The error is therefore about actions as such, not
    // about a malformed call.
    const QDBusMessage reply = callFromElsewhere(
            QStringLiteral("ActivateAction"),
            {QStringLiteral("delete"), QVariant::fromValue(QVariantList()), QVariantMap()});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QString("org.freedesktop.DBus.Error.NotSupported"));
    QVERIFY(!photoWindow(browser.window));
}

void tst_HandOver::specialFilesAreRefusedUnopened_data()
{
    // "@F": a FIFO named like a photo, with a writer waiting for a reader.
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("overTheBus"); // Open called on the bus, rather than a launch
    QTest::newRow("launch, a FIFO") << QByteArray("@F") << false;
    QTest::newRow("launch, a character device") << QByteArray("/dev/zero") << false;
    QTest::newRow("Open, a FIFO") << QByteArray("@F") << true;
    QTest::newRow("Open, a character device") << QByteArray("/dev/null") << true;
}

void tst_HandOver::specialFilesAreRefusedUnopened()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, overTheBus);
    const QByteArray fifo = QFile::encodeName(elsewhere.filePath("waiting.jpg"));
    // mkfifo() fails if the name exists, so a leftover is removed first.
    QFile::remove(elsewhere.filePath("waiting.jpg"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // QVERIFY and QCOMPARE return from the function when they fail. The guard removes the FIFO on
    // those paths too, so that it does not stay among the photos that other tests page through.
    const auto removeFifo = qScopeGuard([&] { ::unlink(fifo.constData()); });
    // Opening a FIFO for writing blocks until someone opens it for reading. A writer that is still
    // waiting at the end thus shows that nobody opened the file, even briefly. In the device rows
    // nothing is replaced in the argument, and the writer plays no part.
    FifoWriter writer(fifo);
    QVERIFY2(writer.waitUntilWaiting(), "the writer was not seen waiting in its open");
    argument.replace("@F", fifo);

    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    QSignalSpy raised(&browser.service, &ApplicationService::activationRequested);
    QSignalSpy photos(&browser.service, &ApplicationService::photoRequested);
    QByteArray said;
    // The refusal is written by whichever process examines the argument: this one when Open comes
    // over the bus, the launch when it is given on the command line. So stderr is collected in two
    // ways.
    if (overTheBus) {
        CapturedStderr captured;
        const QDBusMessage reply = callFromElsewhere(
                QStringLiteral("Open"),
                {QStringList {photoUri(pathFromNative(argument))}, QVariantMap()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        said = captured.text();
    } else {
        QProcess launch;
        QSignalSpy ended(&launch, &QProcess::finished);
        launch.start(program(), {QString::fromLocal8Bit(argument)});
        START_OR_SKIP(launch);
        QVERIFY(ended.wait(8000));
        QCOMPARE(launch.exitCode(), 0);
        said = launch.readAllStandardError();
    }
    QVERIFY2(said.contains(argument + ": not a regular file"), said.constData());
    // A refused file still raises the browser, but no photo is requested.
    QCOMPARE(raised.size(), 1);
    QCOMPARE(photos.size(), 0);
    QVERIFY(!photoWindow(browser.window));
    QVERIFY(!writer.readerCame());
}

void tst_HandOver::hugeUriIsNamedInAShortLine()
{
    // A caller may hand over a URI of a megabyte; what is said about it stays a line.
    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    // 8 characters, then 1048576 times "u", then 8 more: 1048592 in all.
    const QString huge = "file:///" + QString(1 << 20, QLatin1Char('u')) + "/end.jpg";
    CapturedStderr captured;
    const QDBusMessage reply
            = callFromElsewhere(QStringLiteral("Open"), {QStringList {huge}, QVariantMap()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QByteArray said = captured.text();
    bool named = false;
    for (const QByteArray &line : said.split('\n')) {
        // Holds for every line captured, not just the one naming the URI, so the long text cannot
        // slip out in another message.
        QVERIFY2(line.size() < 300, qPrintable(QString::number(line.size()) + " bytes"));
        // Both ends of the URI must survive the shortening: its start shows what kind of address
        // it is, and its end carries the file name.
        named = named || (line.startsWith("snapdeck: file:///uuu") && line.contains("end.jpg: "));
    }
    QVERIFY2(named, said.left(400).constData());
    QVERIFY(!photoWindow(browser.window));
}

void tst_HandOver::wrongTypesAreRefused_data()
{
    QTest::addColumn<QString>("method");
    // Each row breaks the signature differently: a string where a list of strings belongs, numbers
    // for both arguments, nothing at all, and a string in place of Activate's map.
    QTest::addColumn<QVariantList>("arguments");
    QTest::newRow("Open with one string")
            << "Open" << QVariantList {QStringLiteral("file:///tmp/a.jpg"), QVariantMap()};
    QTest::newRow("Open with numbers") << "Open" << QVariantList {42, 7};
    QTest::newRow("Open without arguments") << "Open" << QVariantList();
    QTest::newRow("Activate with a string") << "Activate" << QVariantList {QStringLiteral("x")};
}

void tst_HandOver::wrongTypesAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    RunningBrowser browser;
    QCOMPARE(browser.service.claim(), ApplicationService::Claim::Owned);
    QSignalSpy raised(&browser.service, &ApplicationService::activationRequested);
    const QDBusMessage reply = callFromElsewhere(method, arguments);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The call is refused before any signal is emitted, so a malformed one does not even raise the
    // window.
    QCOMPARE(raised.size(), 0);
    // And the browser still answers a right call.
    QCOMPARE(callFromElsewhere(QStringLiteral("Activate"), {QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(raised.size(), 1);
}

void tst_HandOver::oneOfTwoClaimsGetsTheName()
{
    // A bus name belongs to a connection, so two rivals need two connections. On a shared one, the
    // second claim would come from the connection that already owns the name.
    QDBusConnection second
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    QVERIFY(second.isConnected());
    {
        ApplicationService first(QDBusConnection::sessionBus());
        ApplicationService later(second);
        QCOMPARE(first.claim(), ApplicationService::Claim::Owned);
        QCOMPARE(later.claim(), ApplicationService::Claim::Taken);
        // Asking again while the other service holds the name changes nothing.
        QCOMPARE(later.claim(), ApplicationService::Claim::Taken);
    }
    // Given up with the service: the next one gets it.
    ApplicationService next(second);
    QCOMPARE(next.claim(), ApplicationService::Claim::Owned);
    // The bus reports the owner by its unique connection name, which proves that the name moved to
    // the second connection and does not merely have some owner.
    QCOMPARE(second.interface()->serviceOwner(SingleInstance::BusName).value(),
             second.baseService());
}

void tst_HandOver::handOverTellsAGoneBrowserFromOneThatDoesNotAnswer()
{
    QString error;
    // Needs the name to be free, so services of earlier tests must have released it by now. With
    // no owner the result is NoBrowser, as opposed to the two NoAnswer cases below.
    QCOMPARE(handOverPhotos(QDBusConnection::sessionBus(), {}, &error, 2000), HandOver::NoBrowser);

    // A browser that does not answer: this one, its thread being held by the launch's wait.
    QDBusConnection second
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("busy"));
    {
        ApplicationService busy(second);
        QCOMPARE(busy.claim(), ApplicationService::Claim::Owned);
        QSignalSpy raised(&busy, &ApplicationService::activationRequested);
        QElapsedTimer clock;
        clock.start();
        // Blocks this thread for up to 1000 ms. The busy service lives in the same thread, so its
        // answer cannot be produced before the wait is over.
        QCOMPARE(handOverPhotos(QDBusConnection::sessionBus(), {}, &error, 1000),
                 HandOver::NoAnswer);
        // Shows that the timeout was really waited out and the call did not fail at once. The
        // bound is a little under 1000 ms to allow for coarse timers.
        QVERIFY(clock.elapsed() >= 900);
        QVERIFY(!error.isEmpty());
    }
    // An instance that answers with an error (no such object) is no browser to hand over to.
    QVERIFY(second.interface()->registerService(SingleInstance::BusName).isValid());
    QCOMPARE(handOverPhotos(QDBusConnection::sessionBus(), {}, &error, 2000), HandOver::NoAnswer);
    // The named connection stays open after this function, so the name has to be released by hand.
    // Otherwise the launches of the next test would find it taken.
    second.interface()->unregisterService(SingleInstance::BusName);
}

void tst_HandOver::twoLaunchesAtOnceMakeOneBrowser()
{
    // Nobody holds the name: both try for it at the same moment, and the bus decides.
    QProcess launches[2];
    QSignalSpy firstEnded(&launches[0], &QProcess::finished);
    QSignalSpy secondEnded(&launches[1], &QProcess::finished);
    launches[0].start(program(), {elsewhere.filePath("x.jpg")});
    launches[1].start(program(), {elsewhere.filePath("y.jpg")});
    START_OR_SKIP(launches[0]);
    START_OR_SKIP(launches[1]);
    // Exactly one must end. If both stay open, or both have ended, the sum is not 1 and the check
    // fails.
    QTRY_VERIFY_WITH_TIMEOUT(firstEnded.size() + secondEnded.size() == 1, 8000);
    // An empty spy means that the process has not finished: if the first is still running, it is
    // the browser and the second handed over.
    QProcess &browser = firstEnded.isEmpty() ? launches[0] : launches[1];
    QProcess &handedOver = firstEnded.isEmpty() ? launches[1] : launches[0];
    QCOMPARE(handedOver.exitCode(), 0);
    // The one still running is the browser on the bus.
    const QDBusReply<uint> owner
            = QDBusConnection::sessionBus().interface()->servicePid(SingleInstance::BusName);
    QVERIFY(owner.isValid());
    // Outliving the other launch is not enough; the bus must also name this process as the owner.
    QCOMPARE(qint64(owner.value()), browser.processId());
    // It has to be gone before the test ends, since it holds the bus name for as long as it runs.
    browser.terminate();
    QVERIFY(browser.waitForFinished(5000));
}

void tst_HandOver::noBusMeansABrowserOfItsOwn()
{
    // No socket exists at this address, so the result is a connection object that is not
    // connected.
    QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/snapdeck-bus"), QStringLiteral("none"));
    ApplicationService alone(none);
    QCOMPARE(alone.claim(), ApplicationService::Claim::NoBus);
    QString error;
    // Without a bus the result is NoAnswer and not NoBrowser, and the error text is filled in.
    QCOMPARE(handOverPhotos(none, {}, &error, 1000), HandOver::NoAnswer);
    QVERIFY(!error.isEmpty());
}

// Supplies a main() that sets up the application object the windows need and runs the slots in the
// order they are declared. The moc output is included below because the Q_OBJECT class is defined
// in a source file, not a header.
QTEST_MAIN(tst_HandOver)
#include "tst_handover.moc"
