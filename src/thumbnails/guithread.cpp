// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/guithread.h"

#include <QThread>
#include <QtGlobal>

#include <atomic>

namespace {

std::atomic<Qt::HANDLE> guiThread {nullptr};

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
        guiThread.store(QThread::currentThreadId(), std::memory_order_relaxed);
}

void checkOffGuiThread(const char *work)
{
    const Qt::HANDLE marked = guiThread.load(std::memory_order_relaxed);
    if (marked && marked == QThread::currentThreadId())
        qFatal("%s on the GUI thread", work);
}
