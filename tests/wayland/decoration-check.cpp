// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the program's start-up makes of the compositor's answer about decorations, and what Qt
// then draws: decides as the program does, opens a maximized main window and a message box as the
// browser and its delete question are, and prints, once both are shown,
//
//   answer <ServerSide|ClientSide|NotOffered|Unknown>
//   window <top> <left>      the frame Qt draws around the main window, in logical pixels
//   dialog <top> <left>      the same for the message box
//
// and exits. A frame of 0 is no decoration of Qt's own.

#include "platform/windowdecoration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#    include <sanitizer/lsan_interface.h>
#endif

namespace {

const char *answerName(Platform::ServerDecoration answer)
{
    switch (answer) {
    case Platform::ServerDecoration::ServerSide:
        return "ServerSide";
    case Platform::ServerDecoration::ClientSide:
        return "ClientSide";
    case Platform::ServerDecoration::NotOffered:
        return "NotOffered";
    case Platform::ServerDecoration::Unknown:
        break;
    }
    return "Unknown";
}

} // namespace

int main(int argc, char *argv[])
{
    // Asked separately for the report; the program's own decision asks again, as at its start.
    const Platform::ServerDecoration answer = Platform::askServerDecoration();
    Platform::chooseWindowDecoration(argc, argv);
#ifdef __SANITIZE_ADDRESS__
    // What the compositor was asked through is all gone by now; the check runs once, here.
    __lsan_do_leak_check();
#endif
    QApplication app(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("decoration-check"));
    window.showMaximized();
    QMessageBox question(QMessageBox::Question, QStringLiteral("decoration-check"),
                         QStringLiteral("Delete photo.jpg ?"), QMessageBox::Yes | QMessageBox::No,
                         &window);
    question.show();

    // The frame is known once the compositor has configured each window and Qt has decided;
    // looked at every 50 ms, and given up on after 30 s.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool shown = window.windowHandle() && window.windowHandle()->isExposed()
                && question.windowHandle() && question.windowHandle()->isExposed();
        if (!shown && waited.elapsed() < 30000)
            return;
        if (!shown)
            std::fprintf(stderr, "not shown within 30 s: window %d, dialog %d\n",
                         window.windowHandle() && window.windowHandle()->isExposed(),
                         question.windowHandle() && question.windowHandle()->isExposed());
        poll.stop();
        std::printf("answer %s\n", answerName(answer));
        for (const auto &[name, widget] :
             {std::pair<const char *, QWidget *> {"window", &window}, {"dialog", &question}}) {
            const QMargins frame = widget->windowHandle()->frameMargins();
            std::printf("%s %d %d\n", name, frame.top(), frame.left());
        }
        std::fflush(stdout);
        app.exit(shown ? 0 : 1);
    });
    poll.start(50);
    const int status = app.exec();
    // Qt 6.4's Wayland plugin now and then trips its own assertion (wl_proxy_unref) in its event
    // thread while it tears the connection down; nothing of ours is in that teardown and this
    // checks the decoration, so it ends here: our leaks were looked for before Qt started.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
