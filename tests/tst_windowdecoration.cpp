// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windowdecoration.h"

#include <QTest>

#include <vector>

// Which platform the start-up's decision takes Qt to load, and when it asks the compositor. The
// answer itself is tested under real compositors (tests/e2e/wayland-decoration.sh).
class TestWindowDecoration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs requestedPlatform() once for each row here, and the row name identifies a
    // failure. An empty platform as the expected result means that neither the arguments nor the
    // environment named one.
    void requestedPlatform_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("platform");

        QTest::newRow("nothing said") << QStringList() << QByteArray() << QByteArray();
        QTest::newRow("environment")
                << QStringList() << QByteArray("wayland") << QByteArray("wayland");
        // A semicolon separates the entries, and the first one wins: "xcb;wayland" gives "xcb".
        QTest::newRow("first of a list")
                << QStringList() << QByteArray("xcb;wayland") << QByteArray("xcb");
        // Two cuts are needed here: the first entry is "wayland-egl:opt=1", and the options from
        // the colon on are dropped, which leaves "wayland-egl".
        QTest::newRow("plugin options") << QStringList() << QByteArray("wayland-egl:opt=1;xcb")
                                        << QByteArray("wayland-egl");
        QTest::newRow("argument over environment")
                << QStringList {"-platform", "xcb"} << QByteArray("wayland") << QByteArray("xcb");
        QTest::newRow("double dash") << QStringList {"--platform", "wayland"} << QByteArray("xcb")
                                     << QByteArray("wayland");
        // The search may not stop at the first match: "xcb" is found first, but the later
        // "wayland" replaces it.
        QTest::newRow("the last argument counts")
                << QStringList {"-platform", "xcb", "-platform", "wayland"} << QByteArray()
                << QByteArray("wayland");
        // With nothing after the option there is no value to read, so the environment's "wayland"
        // stays in force and nothing past the end of argv may be touched.
        QTest::newRow("argument without value")
                << QStringList {"-platform"} << QByteArray("wayland") << QByteArray("wayland");
        QTest::newRow("file named -platform is no option here")
                << QStringList {"photo.jpg"} << QByteArray("offscreen") << QByteArray("offscreen");
    }

    void requestedPlatform()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, platform);

        // Owns the bytes that argv points into, so it has to outlive the call. The first entry
        // takes the program name's place, as in a real argv.
        std::vector<QByteArray> storage {QByteArray("snapdeck")};
        for (const QString &argument : arguments)
            storage.push_back(argument.toUtf8());
        std::vector<char *> argv;
        // Taken by reference: data() of a copy would point at bytes that are gone after the
        // iteration. No null pointer closes the list, so the callee has to go by the count.
        for (QByteArray &argument : storage)
            argv.push_back(argument.data());
        QCOMPARE(Platform::requestedPlatform(int(argv.size()), argv.data(), environment), platform);
    }

    void mayAskCompositor_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("userDecided");
        QTest::addColumn<bool>("ask");

        // An empty platform leaves the choice to Qt, which may be Wayland, so the question is
        // still allowed.
        QTest::newRow("Qt chooses") << QByteArray() << false << true;
        QTest::newRow("wayland") << QByteArray("wayland") << false << true;
        QTest::newRow("wayland-egl") << QByteArray("wayland-egl") << false << true;
        QTest::newRow("X11") << QByteArray("xcb") << false << false;
        QTest::newRow("offscreen") << QByteArray("offscreen") << false << false;
        // The same platform as in the "wayland" row, so the flag alone turns the answer to false.
        QTest::newRow("the user's choice stands") << QByteArray("wayland") << true << false;
    }

    void mayAskCompositor()
    {
        QFETCH(QByteArray, platform);
        QFETCH(bool, userDecided);
        QFETCH(bool, ask);
        QCOMPARE(Platform::mayAskCompositor(platform, userDecided), ask);
    }

    void onlyAGrantedServerSideLeavesQtsOut()
    {
        using Platform::ServerDecoration;
        QVERIFY(Platform::leaveOutClientDecoration(ServerDecoration::ServerSide));
        // An unknown answer counts like a refusal: leaving out Qt's decoration without a granted
        // one could leave the window with no frame at all.
        for (ServerDecoration answer : {ServerDecoration::Unknown, ServerDecoration::NotOffered,
                                        ServerDecoration::ClientSide})
            QVERIFY(!Platform::leaveOutClientDecoration(answer));
    }
};

// No application object is created, so the tests need no display and load no platform plugin.
QTEST_APPLESS_MAIN(TestWindowDecoration)
#include "tst_windowdecoration.moc"
