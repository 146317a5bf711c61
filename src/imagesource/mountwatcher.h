// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>

// Says when file systems are mounted or unmounted in this process's view: the kernel marks
// /proc/self/mountinfo with POLLPRI on each change, which a socket notifier of the Exception type
// sees, so nothing runs in between. A card taken out or a folder bound elsewhere sends no inotify
// event to the folders above it; this is how the browser hears of it.
class MountWatcher : public QObject
{
    Q_OBJECT

public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

signals:
    // The mount table changed.
    void mountsChanged();

private:
    void readTable();

    int fd = -1;
    QByteArray table;
};
