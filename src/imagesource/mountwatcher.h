// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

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

    // The mount points the table names now.
    QStringList mountPoints() const { return points; }

signals:
    // The mount table changed: added and removed are the mount points that came and went.
    void mountsChanged(QStringList added, QStringList removed);

private:
    void readTable();

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QByteArray table;
    QStringList points;
};

// The mount points of a /proc/self/mountinfo text, in its order ("\040" and the like decoded).
QStringList mountPointsOf(const QByteArray &mountInfo);
