// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/mountwatcher.h"

#include "files/nativepath.h"

#include <QSet>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

// mountinfo writes space, tab, newline and backslash in a path as a backslash and three octal
// digits.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash, and a first digit of at most 3 keeps the
        // value within one byte (octal 377 is 255). "\040" gives 32, a space; i += 3 and the
        // loop's own step then pass all four characters.
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0'
            && field.at(i + 1) <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                text.append(char(value));
                i += 3;
                continue;
            }
        }
        text.append(field.at(i));
    }
    return text;
}

} // namespace

QStringList mountPointsOf(const QByteArray &mountInfo)
{
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": the fifth field.
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // Spaces inside a path are still escaped here, so the split has to come before
        // unescaped().
        const QList<QByteArray> fields = line.split(' ');
        // The empty piece after the last newline has one field and is skipped.
        if (fields.size() >= 5)
            points.append(pathFromNative(unescaped(fields.at(4))));
    }
    return points;
}

MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
{
    fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Read before the notifier exists, so that the first change has a table to be compared with.
    readTable();
    notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        const QStringList before = points;
        const QByteArray old = table;
        readTable();
        if (table == old)
            return;
        // Points are compared by path alone: a second mount on a path already listed is not
        // reported as added.
        const QSet<QString> was(before.cbegin(), before.cend());
        const QSet<QString> now(points.cbegin(), points.cend());
        QStringList added;
        QStringList removed;
        for (const QString &point : std::as_const(points)) {
            if (!was.contains(point))
                added.append(point);
        }
        for (const QString &point : before) {
            if (!now.contains(point))
                removed.append(point);
        }
        // A change that touches no mount point, such as new mount options, still emits, with both
        // lists empty.
        emit mountsChanged(added, removed);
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
    // One read may return only part of the table, so the pieces are gathered until read() gives 0
    // at the end or fails.
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        table.append(buffer, length);
    }
    points = mountPointsOf(table);
}
