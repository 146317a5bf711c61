// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/guithread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <atomic>

namespace {

std::atomic<bool> armed {false};

bool checkWanted()
{
#ifndef NDEBUG
    return true;
#else
    return qEnvironmentVariableIntValue("SNAPDECK_CHECK_THREADS") == 1;
#endif
}

} // namespace

void markGuiThread()
{
    if (checkWanted())
        armed.store(true, std::memory_order_relaxed);
}

void checkOffGuiThread(const char *work)
{
    if (!armed.load(std::memory_order_relaxed))
        return;
    // The application's own thread, not the one that armed the check: an object made on a worker
    // must not turn the check on that worker.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        qFatal("%s on the GUI thread", work);
}
