// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/mountwatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

// Holds the mount table's file open for the object's whole life and keeps the text last read from
// it, so that a notification becomes mountsChanged() only when the text differs. If the file
// cannot be opened, no notifier is made and the signal never comes.
MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
{
    fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Read before the notifier exists, so the first notification has a table to be compared with.
    readTable();
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        const QByteArray old = table;
        readTable();
        if (table != old)
            emit mountsChanged();
    });
}

MountWatcher::~MountWatcher()
{
    if (fd >= 0)
        ::close(fd);
}

void MountWatcher::readTable()
{
    // Reading the table from its start is also what clears the change mark.
    table.clear();
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        table.append(buffer, length);
    }
}
