// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/folderwatcher.h"

#include "files/nativepath.h"
#include "imagesource/discovery.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QtConcurrent>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t WatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatcher::FolderWatcher(const QStringList &scanRoots, const QStringList &listedPhotos,
                             QObject *parent)
    : QObject(parent)
    , roots(scanRoots)
    , listed(listedPhotos)
{
    clock.start();
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0) {
        notifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
    scanTimer.setSingleShot(true);
    connect(&scanTimer, &QTimer::timeout, this, &FolderWatcher::startScan);
    connect(&scan, &QFutureWatcher<ScanResult>::finished, this, &FolderWatcher::scanDone);
    scheduleScan(0);
}

FolderWatcher::~FolderWatcher()
{
    // The worker adds watches to the descriptor; it must be done before the descriptor goes.
    scan.waitForFinished();
    if (inotifyFd >= 0)
        ::close(inotifyFd);
}

void FolderWatcher::recheck()
{
    scheduleScan();
}

void FolderWatcher::scheduleScan(int delay)
{
    // A scan already due comes no sooner for more changes: bursts are taken together.
    if (!scanTimer.isActive())
        scanTimer.start(delay);
}

void FolderWatcher::startScan()
{
    if (scanning) {
        scanAgain = true;
        return;
    }
    scanning = true;
    const int fd = inotifyFd;
    const int limit = maxWatches;
    scan.setFuture(QtConcurrent::run([rootsToScan = roots, fd, limit, known = listed] {
        ScanResult result;
        PhotoScan photoScan;
        photoScan.setFolderHook([&result, fd, limit](const QString &folder) {
            int wd = -1;
            if (fd >= 0 && result.folders.size() < limit)
                wd = ::inotify_add_watch(fd, nativePath(folder).constData(), WatchMask);
            // Out of watches (ENOSPC) or a file system that has none: the folder is seen again by
            // the next scan, when the window is activated.
            if (wd < 0)
                ++result.unwatched;
            else
                result.folders[wd].append(folder);
        });
        for (const QString &root : rootsToScan)
            photoScan.scan(root);
        result.photos = photoScan.photos();
        result.photoSet = QSet<QString>(result.photos.cbegin(), result.photos.cend());
        result.sameAsListed = result.photos == known;
        if (!result.sameAsListed) {
            const QSet<QString> knownSet(known.cbegin(), known.cend());
            for (const QString &path : std::as_const(result.photos)) {
                if (!knownSet.contains(path))
                    result.arrivals.append(path);
            }
        }
        return result;
    }));
}

bool FolderWatcher::isSettled(const QString &path, qint64 now) const
{
    const auto it = activity.constFind(path);
    if (it == activity.cend()) {
        // Never seen changing, so it was made before its folder had a watch (a folder just made
        // or moved in, or one without a watch): its own time says whether it is still changing.
        struct stat info;
        if (::stat(nativePath(path).constData(), &info) != 0)
            return true;
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        return QDateTime::currentMSecsSinceEpoch() - modified >= SettleDelay;
    }
    const qint64 quiet = now - it->lastEvent;
    return it->writing ? quiet >= StuckWriteDelay : quiet >= SettleDelay;
}

void FolderWatcher::scanDone()
{
    scanning = false;
    ScanResult result = scan.result();

    // Watches the scan no longer reached (a folder moved out of the trees) would only wake us.
    for (auto it = watchedFolders.cbegin(); it != watchedFolders.cend(); ++it) {
        if (!result.folders.contains(it.key()))
            ::inotify_rm_watch(inotifyFd, it.key());
    }
    watchedFolders = std::move(result.folders);
    unwatched = result.unwatched;

    const qint64 now = clock.elapsed();
    QSet<QString> unsettled;
    for (const QString &path : std::as_const(result.arrivals)) {
        if (!isSettled(path, now))
            unsettled.insert(path);
    }
    bool heldBack = !unsettled.isEmpty();
    if (!heldBack) {
        listedSet = std::move(result.photoSet);
        if (!result.sameAsListed) {
            listed = std::move(result.photos);
            emit photosChanged(listed);
        }
    } else {
        QStringList reported;
        reported.reserve(result.photos.size());
        for (const QString &path : std::as_const(result.photos)) {
            if (!unsettled.contains(path))
                reported.append(path);
        }
        for (const QString &path : std::as_const(unsettled))
            result.photoSet.remove(path);
        listedSet = std::move(result.photoSet);
        if (reported != listed) {
            listed = std::move(reported);
            emit photosChanged(listed);
        }
    }
    for (auto it = rewritten.begin(); it != rewritten.end();) {
        if (!listedSet.contains(*it)) {
            it = rewritten.erase(it);
        } else if (isSettled(*it, now)) {
            emit photoRewritten(*it);
            it = rewritten.erase(it);
        } else {
            heldBack = true;
            ++it;
        }
    }
    // What has long been quiet says nothing more.
    for (auto it = activity.begin(); it != activity.end();) {
        if (now - it->lastEvent > StuckWriteDelay)
            it = activity.erase(it);
        else
            ++it;
    }
    emit scanFinished();

    if (scanAgain) {
        scanAgain = false;
        scheduleScan();
    } else if (heldBack) {
        scheduleScan(SettleDelay);
    }
}

void FolderWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    const qint64 now = clock.elapsed();
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            changed = true;
            if (event->mask & IN_IGNORED) {
                watchedFolders.remove(event->wd);
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue; // the folder itself, or a folder in it: the scan says what became of it
            const QString name = pathFromNative(QByteArray(event->name));
            for (const QString &folder : watchedFolders.value(event->wd)) {
                const QString path = folder + QLatin1Char('/') + name;
                FileActivity &file = activity[path];
                file.lastEvent = now;
                if (event->mask & (IN_CREATE | IN_MODIFY))
                    file.writing = true;
                if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    file.writing = false;
                // Written again, or replaced by a file moved over it, after it was listed.
                if ((event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO))
                    && listedSet.contains(path))
                    rewritten.insert(path);
            }
        }
    }
    if (changed)
        scheduleScan();
}
