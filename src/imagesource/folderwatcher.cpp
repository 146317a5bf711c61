// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/folderwatcher.h"

#include "imagesource/followinglog.h"

#include "decode/workerpool.h"
#include "files/nativepath.h"
#include "imagesource/discovery.h"
#include "imagesource/listedits.h"
#include "imagesource/mountwatcher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr uint32_t WatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The events after which the folder's listing may differ.
constexpr uint32_t ListingEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

int kernelWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int limit = file.readAll().trimmed().toInt(&ok);
    return ok ? limit : -1;
}

// When the file's contents or its times last changed (the change time too: "cp -p" sets an old
// modification time on a file it is still writing), in ms since the epoch; -1 when it is gone.
qint64 lastChange(const QString &path)
{
    struct stat info;
    if (::stat(nativePath(path).constData(), &info) != 0)
        return -1;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    const qint64 changed = qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000;
    return std::max(modified, changed);
}

// Network and user-space file systems, whose changes made elsewhere send no events.
bool sendsNoEvents(const QString &path)
{
    struct statfs info;
    if (::statfs(nativePath(path).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
        return true;
    default:
        return false;
    }
}

// Whether the slice's time is up, looked at every 32 steps: the clock costs more than a step.
bool outOfSlice(const QElapsedTimer &slice, qsizetype step)
{
    return (step & 31) == 31 && slice.nsecsElapsed() > FolderWatcher::SliceTime * 1000000LL;
}

} // namespace

bool PhotoChanges::isEmpty() const
{
    auto empty = [](const QList<QStringList> &lists) {
        return std::all_of(lists.cbegin(), lists.cend(),
                           [](const QStringList &list) { return list.isEmpty(); });
    };
    return empty(arrived) && empty(departed);
}

// What the scans know of the folders; only the scan running touches it.
struct FolderWatcher::Tree
{
    struct Folder
    {
        QString parent; // empty for a root
        FolderId id;
        int wd = -1;
        bool silent = false; // on a file system that sends no events
        QStringList photos; // the photos in it, not in its subfolders
        QStringList children; // the subfolders entered
    };
    QList<QHash<QString, Folder>> roots;
    QHash<int, int> watchUsers; // descriptor -> how many folders use it
    int folders = 0;
    int unwatched = 0;
    qsizetype photos = 0;
};

struct FolderWatcher::Result
{
    bool listing = false; // the start-up's listing: its arrivals are reported settled or not
    QList<qsizetype> flushed; // the listing's: each root's first arrivals, reported as found
    QList<QStringList> arrived;
    QList<QStringList> departed;
    QStringList removed;
    QHash<QString, qint64> changed; // arrivals and looked-at-again files -> lastChange()
    QList<QPair<int, FolderRef>> watchesAdded;
    QList<QPair<int, FolderRef>> watchesDropped;
    int unwatched = 0;
    qint64 listings = 0;
    bool outOfWatches = false;
    double milliseconds = 0;
    bool restatted = false;
};

// One scan's work on the worker thread.
struct FolderWatcher::Job
{
    Tree &tree;
    Result &result;
    const QStringList &roots;
    int fd;
    int maxWatches;
    // Lists single folders again; one for the whole scan, as it looks up the cache's folder.
    PhotoScan lister {};
    // The start-up's listing hands what it has found over every ListingFlushMs, so the first
    // screen of photos shows while the rest of the trees are walked and watched.
    std::function<void(int root, const QStringList &photos)> flush {};
    QElapsedTimer sinceFlush {};

    void flushListing(int root)
    {
        const QStringList part = result.arrived.at(root).mid(result.flushed.at(root));
        result.flushed[root] = result.arrived.at(root).size();
        sinceFlush.start();
        if (!part.isEmpty())
            flush(root, part);
    }

    int addWatch(int root, const QString &path)
    {
        if (fd < 0)
            return -1;
        if (tree.watchUsers.size() >= maxWatches) {
            result.outOfWatches = true;
            return -1;
        }
        const int wd = ::inotify_add_watch(fd, nativePath(path).constData(), WatchMask);
        if (wd < 0) {
            // Out of watches (ENOSPC), or a file system that has none.
            if (errno == ENOSPC)
                result.outOfWatches = true;
            return -1;
        }
        ++tree.watchUsers[wd];
        result.watchesAdded.append({wd, {root, path}});
        return wd;
    }

    void releaseWatch(int root, const QString &path, int wd)
    {
        if (wd < 0) {
            --tree.unwatched;
            return;
        }
        result.watchesDropped.append({wd, {root, path}});
        auto it = tree.watchUsers.find(wd);
        if (it != tree.watchUsers.end() && --it.value() <= 0) {
            tree.watchUsers.erase(it);
            ::inotify_rm_watch(fd, wd);
        }
    }

    // The identities of path's folder and the folders above it in its tree.
    QList<FolderId> idsDownTo(int root, QString path) const
    {
        QList<FolderId> ids;
        const auto &folders = tree.roots.at(root);
        while (!path.isEmpty()) {
            const auto it = folders.constFind(path);
            if (it == folders.cend())
                break;
            ids.prepend(it->id);
            path = it->parent;
        }
        return ids;
    }

    // Scans the folder at path, new to the tree, and what is below it: all it finds arrived.
    void scanInto(int root, const QString &path, const QString &parent,
                  const QList<FolderId> &ancestors)
    {
        const ScanLimits bounds;
        ScanLimits limits;
        limits.maxFolders = std::max(0, bounds.maxFolders - tree.folders);
        limits.maxPhotos = std::max<qsizetype>(0, bounds.maxPhotos - tree.photos);
        PhotoScan photoScan(limits);
        photoScan.setCollectsPhotos(false);
        auto &folders = tree.roots[root];
        photoScan.setFolderHook([&](const QString &folder, const QString &above, FolderId id) {
            ++result.listings;
            Tree::Folder entry;
            entry.parent = above;
            entry.id = id;
            entry.wd = addWatch(root, folder);
            entry.silent = sendsNoEvents(folder);
            if (entry.wd < 0)
                ++tree.unwatched;
            folders.insert(folder, entry);
            ++tree.folders;
            if (!above.isEmpty()) {
                const auto up = folders.find(above);
                if (up != folders.end())
                    up->children.append(folder);
            }
        });
        photoScan.setPhotosHook([&](const QString &folder, const QStringList &photos) {
            const auto it = folders.find(folder);
            if (it == folders.end())
                return;
            it->photos = photos;
            tree.photos += photos.size();
            result.arrived[root] += photos;
            if (flush && sinceFlush.elapsed() >= ListingFlushMs)
                flushListing(root);
        });
        if (parent.isEmpty())
            photoScan.scan(path);
        else
            photoScan.scanBelow(path, parent, ancestors);
    }

    void dropSubtree(int root, const QString &path, bool filesRemoved)
    {
        auto &folders = tree.roots[root];
        const auto it = folders.find(path);
        if (it == folders.end())
            return;
        const Tree::Folder folder = it.value();
        folders.erase(it);
        --tree.folders;
        tree.photos -= folder.photos.size();
        result.departed[root] += folder.photos;
        if (filesRemoved)
            result.removed += folder.photos;
        releaseWatch(root, path, folder.wd);
        for (const QString &child : folder.children)
            dropSubtree(root, child, filesRemoved);
    }

    // Lists the folder at path again and takes in what changed in it.
    void relist(int root, const QString &path)
    {
        auto &folders = tree.roots[root];
        auto it = folders.find(path);
        if (it == folders.end())
            return; // gone with a folder above it
        const QString parent = it->parent;
        QList<FolderId> ancestors = idsDownTo(root, parent);
        FolderListing listing;
        const bool readable = lister.list(path, ancestors, &listing);
        ++result.listings;
        if (!readable || !(listing.id == it->id)) {
            // Gone, or another folder now (a mount came or went there): what was seen there is
            // out of reach, not deleted; what is there now is scanned afresh.
            dropSubtree(root, path, false);
            const auto up = folders.find(parent);
            if (up != folders.end())
                up->children.removeOne(path);
            if (readable)
                scanInto(root, path, parent, ancestors);
            return;
        }
        if (it->wd < 0) {
            it->wd = addWatch(root, path);
            if (it->wd >= 0)
                --tree.unwatched;
        }

        const QSet<QString> before(it->photos.cbegin(), it->photos.cend());
        const QSet<QString> now(listing.photos.cbegin(), listing.photos.cend());
        for (const QString &photo : std::as_const(it->photos)) {
            if (!now.contains(photo)) {
                result.departed[root].append(photo);
                result.removed.append(photo);
            }
        }
        for (const QString &photo : std::as_const(listing.photos)) {
            if (!before.contains(photo))
                result.arrived[root].append(photo);
        }
        tree.photos += listing.photos.size() - it->photos.size();
        it->photos = listing.photos;

        const QSet<QString> present(listing.folders.cbegin(), listing.folders.cend());
        QStringList kept;
        QStringList gone;
        for (const QString &child : std::as_const(it->children))
            (present.contains(child) ? kept : gone).append(child);
        it->children = kept;
        const QSet<QString> known(kept.cbegin(), kept.cend());
        for (const QString &child : std::as_const(gone))
            dropSubtree(root, child, true);
        ancestors.append(listing.id);
        for (const QString &child : std::as_const(listing.folders)) {
            if (!known.contains(child))
                scanInto(root, child, path, ancestors);
        }
    }

    void run(const Request &request)
    {
        const int rootCount = int(roots.size());
        result.listing = request.listing;
        result.arrived.resize(rootCount);
        result.departed.resize(rootCount);
        if (request.first) {
            tree.roots.resize(rootCount);
            result.flushed.fill(0, rootCount);
            sinceFlush.start();
            for (int root = 0; root < rootCount; ++root)
                scanInto(root, roots.at(root), QString(), {});
        } else {
            QList<QStringList> toList(rootCount);
            for (int root = 0; root < rootCount; ++root) {
                // Listed again: every folder, those no watch follows, or those that are no longer
                // the folder they were (a mount now covers or uncovers them).
                const auto &folders = tree.roots.at(root);
                for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
                    struct stat info;
                    if (request.everything || (request.unwatched && (it->wd < 0 || it->silent))
                        || (request.identities
                            && (::stat(nativePath(it.key()).constData(), &info) != 0
                                || !(FolderId {info.st_dev, info.st_ino} == it->id))))
                        toList[root].append(it.key());
                }
                // A root that was gone (a card's camera folder) is looked for again.
                if ((request.everything || request.unwatched || request.identities)
                    && !folders.contains(roots.at(root)))
                    scanInto(root, roots.at(root), QString(), {});
            }
            for (const FolderRef &folder : request.folders) {
                if (folder.first >= 0 && folder.first < rootCount)
                    toList[folder.first].append(folder.second);
            }
            for (int root = 0; root < rootCount; ++root) {
                QStringList &paths = toList[root];
                // Folders above first: a folder that went takes what was below it along.
                std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
                    return a.size() != b.size() ? a.size() < b.size() : a < b;
                });
                paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
                for (const QString &path : std::as_const(paths))
                    relist(root, path);
            }
        }

        for (int root = 0; root < rootCount; ++root) {
            // In scan order, so that the list takes them in runs.
            const qsizetype prefix = joined(roots.at(root), QString()).size();
            QStringList &arrived = result.arrived[root];
            auto before = [prefix](const QString &a, const QString &b) {
                return compareScanOrder(QStringView(a).mid(prefix), QStringView(b).mid(prefix)) < 0;
            };
            // The listing's are in the walk's order already, some of them handed over as found.
            if (!result.listing && !std::is_sorted(arrived.begin(), arrived.end(), before))
                std::sort(arrived.begin(), arrived.end(), before);
            // What the start-up's listing finds is listed, settled or not.
            if (!request.listing) {
                for (const QString &path : std::as_const(arrived))
                    result.changed.insert(path, lastChange(path));
            }
        }
        for (const QString &path : request.restat)
            result.changed.insert(path, lastChange(path));
        result.restatted = !request.restat.isEmpty();
        result.unwatched = tree.unwatched;
    }
};

int FolderWatcher::watchBudget(int maxUserWatches)
{
    return std::max(0, std::min(maxUserWatches / 4, maxUserWatches - ReservedWatches));
}

FolderWatcher::FolderWatcher(const QStringList &scanRoots, QObject *parent)
    : QObject(parent)
    , roots(scanRoots)
    , tree(std::make_shared<Tree>())
{
    const QString cache = thumbnailCacheFolder();
    if (!cache.isEmpty()) {
        cachePaths.append(cache);
        const QFileInfo info(cache);
        const QString parentPath = QFileInfo(info.path()).canonicalFilePath();
        if (!parentPath.isEmpty())
            cachePaths.append(joined(parentPath, info.fileName()));
    }
    qRegisterMetaType<PhotoChanges>();
    clock.start();
    const int kernelLimit = kernelWatchLimit();
    if (kernelLimit > 0)
        maxWatches = watchBudget(kernelLimit);
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0) {
        auto *notifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
    auto *mounts = new MountWatcher(this);
    connect(mounts, &MountWatcher::mountsChanged, this, [this] {
        due.identities = true;
        scheduleScan(0);
    });
    scanTimer.setSingleShot(true);
    connect(&scanTimer, &QTimer::timeout, this, &FolderWatcher::startScan);
    settleTimer.setSingleShot(true);
    connect(&settleTimer, &QTimer::timeout, this, &FolderWatcher::settle);
    workTimer.setSingleShot(true);
    connect(&workTimer, &QTimer::timeout, this, &FolderWatcher::work);
    connect(&scan, &QFutureWatcher<std::shared_ptr<Result>>::finished, this,
            &FolderWatcher::scanDone);
    due.first = true;
    scheduleScan(0);
}

FolderWatcher::~FolderWatcher()
{
    // The worker adds watches to the descriptor; it must be done before the descriptor goes.
    scan.waitForFinished();
    if (inotifyFd >= 0)
        ::close(inotifyFd);
}

QList<FolderWatcher::FolderRef> FolderWatcher::foldersWatchedBy(int wd) const
{
    const auto it = watchedFolders.constFind(wd);
    if (it == watchedFolders.cend())
        return {};
    return QList<FolderRef> {it.value()} + alsoWatched.value(wd);
}

bool FolderWatcher::isIdle() const
{
    return !scanning && !scanTimer.isActive() && !settleTimer.isActive() && !workTimer.isActive();
}

void FolderWatcher::recheck()
{
    due.unwatched = true;
    scheduleScan();
}

void FolderWatcher::scheduleScan(int delay)
{
    // A scan already due comes no sooner for more changes: bursts are taken together.
    if (!scanTimer.isActive() && !scanning)
        scanTimer.start(delay);
}

void FolderWatcher::startScan()
{
    if (scanning)
        return; // scanDone() starts the next
    scanning = true;
    Request request = std::move(due);
    request.listing = request.first && listsAtStart;
    due = Request();
    scan.setFuture(runOnWorkers([state = tree, request = std::move(request), rootsToScan = roots,
                                 fd = inotifyFd, limit = maxWatches, watcher = this] {
        QElapsedTimer time;
        time.start();
        auto result = std::make_shared<Result>();
        Job job {*state, *result, rootsToScan, fd, limit};
        if (request.listing) {
            // This object waits for the scan before it goes, and drops what is posted after.
            job.flush = [watcher](int root, const QStringList &photos) {
                QMetaObject::invokeMethod(
                        watcher, [watcher, root, photos] { watcher->reportListed(root, photos); },
                        Qt::QueuedConnection);
            };
        }
        job.run(request);
        result->milliseconds = double(time.nsecsElapsed()) / 1e6;
        return result;
    }));
}

bool FolderWatcher::isSettled(const QString &path, qint64 changedAt, qint64 now) const
{
    const auto it = activity.constFind(path);
    if (it == activity.cend()) {
        // Never seen changing, so it was made before its folder had a watch (a folder just made
        // or moved in, or one without a watch): its own time says whether it is still changing.
        // A time well ahead of the clock was set, not written just now.
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - changedAt;
        return age >= SettleDelay || age < -SettleDelay;
    }
    const qint64 quiet = now - it->lastEvent;
    return it->writing ? quiet >= StuckWriteDelay : quiet >= SettleDelay;
}

void FolderWatcher::report(PhotoChanges &changes)
{
    if (changes.isEmpty())
        return;
    qCDebug(lcFollowing, "reporting %lld and %lld arrivals, %lld and %lld departures, per root",
            qint64(changes.arrived.value(0).size()), qint64(changes.arrived.value(1).size()),
            qint64(changes.departed.value(0).size()), qint64(changes.departed.value(1).size()));
    emit photosChanged(changes);
}

void FolderWatcher::reportListed(int root, const QStringList &photos)
{
    PhotoChanges changes;
    changes.arrived.resize(roots.size());
    changes.departed.resize(roots.size());
    for (const QString &path : photos)
        reportArrival(changes, root, path);
    report(changes);
}

void FolderWatcher::reportArrival(PhotoChanges &changes, int root, const QString &path)
{
    changes.arrived[root].append(path);
    ++listed[path];
}

void FolderWatcher::scanDone()
{
    const std::shared_ptr<Result> result = scan.result();

    for (const auto &dropped : std::as_const(result->watchesDropped)) {
        const auto it = watchedFolders.find(dropped.first);
        if (it == watchedFolders.end())
            continue;
        const auto also = alsoWatched.find(dropped.first);
        if (!(it.value() == dropped.second)) {
            if (also != alsoWatched.end() && also->removeOne(dropped.second) && also->isEmpty())
                alsoWatched.erase(also);
        } else if (also != alsoWatched.end()) {
            it.value() = also->takeFirst();
            if (also->isEmpty())
                alsoWatched.erase(also);
        } else {
            watchedFolders.erase(it);
        }
    }
    for (const auto &added : std::as_const(result->watchesAdded)) {
        const auto it = watchedFolders.constFind(added.first);
        if (it == watchedFolders.cend())
            watchedFolders.insert(added.first, added.second);
        else
            alsoWatched[added.first].append(added.second);
        if (earlyEvents.contains(added.first))
            due.folders.insert(added.second);
    }
    result->watchesDropped = {};
    result->watchesAdded = {};
    earlyEvents.clear();
    unwatched = result->unwatched;
    listings += result->listings;
    lastScanMs = result->milliseconds;
    if (result->outOfWatches && !budgetSaid) {
        budgetSaid = true;
        qWarning("snapdeck: out of inotify watches for the photo folders (this program takes "
                 "at most %d); %d folders are looked at again when the window is activated",
                 maxWatches, unwatched);
    }
    digest = std::make_unique<Digest>();
    digest->result = result;
    work();
}

void FolderWatcher::settle()
{
    settleDue = true;
    work();
}

void FolderWatcher::work()
{
    QElapsedTimer slice;
    slice.start();
    PhotoChanges changes;
    changes.arrived.resize(roots.size());
    changes.departed.resize(roots.size());
    // A settling pass under way goes on first: both walk the arrivals still settling.
    bool done = true;
    if (settleIndex > 0)
        done = settleStep(changes, slice);
    bool digested = false;
    if (done && digest) {
        done = digestStep(changes, slice);
        digested = done;
    }
    if (done && settleDue)
        done = settleStep(changes, slice);
    report(changes);
    if (digested) {
        // The future holds the result too: what it held goes now that it has been taken in.
        *digest->result = Result();
        digest.reset();
        scanning = false;
        emit scanFinished();
        if ((!pending.isEmpty() || !rewritten.isEmpty()) && !settleTimer.isActive() && !settleDue)
            settleTimer.start(SettleDelay);
        if (due.first || due.everything || due.unwatched || due.identities || !due.folders.isEmpty()
            || !due.restat.isEmpty())
            scheduleScan();
    }
    if (!done)
        workTimer.start(0);
}

bool FolderWatcher::digestStep(PhotoChanges &changes, const QElapsedTimer &slice)
{
    Digest &d = *digest;
    const Result &result = *d.result;
    const qint64 now = clock.elapsed();
    qsizetype steps = 0;
    if (d.stage == 0) {
        if (d.root == 0 && d.index == 0)
            changes.removed += result.removed;
        for (; d.root < int(roots.size()); ++d.root, d.index = 0) {
            const QStringList &departed = result.departed.at(d.root);
            for (; d.index < departed.size(); ++d.index) {
                if (outOfSlice(slice, ++steps))
                    return false;
                const QString &path = departed.at(d.index);
                if (pending.isEmpty() || pending.remove({d.root, path}) == 0) {
                    changes.departed[d.root].append(path);
                    auto it = listed.find(path);
                    if (it != listed.end() && --it.value() <= 0)
                        listed.erase(it);
                }
            }
        }
        d.stage = result.restatted ? 1 : 2;
        d.root = 0;
        d.index = 0;
    }
    if (d.stage == 1) {
        // Arrivals still settling that were looked at again.
        for (; d.index < pendingOrder.size(); ++d.index) {
            if (outOfSlice(slice, ++steps))
                return false;
            const FolderRef &ref = pendingOrder.at(d.index);
            auto it = pending.find(ref);
            if (it == pending.end())
                continue;
            const auto changed = result.changed.constFind(ref.second);
            if (changed != result.changed.cend()) {
                if (*changed < 0) {
                    pending.erase(it);
                    continue;
                }
                *it = *changed;
                if (isSettled(ref.second, *changed, now)) {
                    reportArrival(changes, ref.first, ref.second);
                    pending.erase(it);
                    continue;
                }
            }
            d.waiting.append(ref);
        }
        pendingOrder = std::move(d.waiting);
        d.stage = 2;
        d.index = 0;
    }
    for (; d.root < int(roots.size()); ++d.root, d.index = 0) {
        const QStringList &arrived = result.arrived.at(d.root);
        // The listing's first arrivals were reported as the scan found them.
        if (result.listing)
            d.index = std::max(d.index, result.flushed.value(d.root));
        for (; d.index < arrived.size(); ++d.index) {
            if (outOfSlice(slice, ++steps))
                return false;
            const QString &path = arrived.at(d.index);
            if (result.listing) {
                reportArrival(changes, d.root, path);
                continue;
            }
            const qint64 changed = result.changed.value(path, -1);
            if (changed < 0)
                continue; // gone again already
            if (isSettled(path, changed, now)) {
                reportArrival(changes, d.root, path);
            } else if (!pending.contains({d.root, path})) {
                pending.insert({d.root, path}, changed);
                pendingOrder.append({d.root, path});
            }
        }
    }
    return true;
}

bool FolderWatcher::settleStep(PhotoChanges &changes, const QElapsedTimer &slice)
{
    const qint64 now = clock.elapsed();
    qsizetype steps = 0;
    if (settleIndex == 0) {
        settleWaiting.clear();
        for (auto it = rewritten.begin(); it != rewritten.end();) {
            if (!listed.contains(*it)) {
                it = rewritten.erase(it);
            } else if (isSettled(*it, 0, now)) {
                emit photoRewritten(*it);
                it = rewritten.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (; settleIndex < pendingOrder.size(); ++settleIndex) {
        if (outOfSlice(slice, ++steps))
            return false;
        const FolderRef &ref = pendingOrder.at(settleIndex);
        if (!pending.contains(ref))
            continue;
        if (!activity.contains(ref.second)) {
            // Nothing was seen of it: only its times can say whether it is still being written.
            due.restat.append(ref.second);
            settleWaiting.append(ref);
        } else if (isSettled(ref.second, 0, now)) {
            reportArrival(changes, ref.first, ref.second);
            pending.remove(ref);
        } else {
            settleWaiting.append(ref);
        }
    }
    pendingOrder = std::move(settleWaiting);
    settleWaiting = QList<FolderRef>();
    settleIndex = 0;
    settleDue = false;

    // What has long been quiet says nothing more.
    for (auto it = activity.begin(); it != activity.end();) {
        if (now - it->lastEvent > StuckWriteDelay)
            it = activity.erase(it);
        else
            ++it;
    }
    if (!due.restat.isEmpty())
        scheduleScan(0);
    else if (!pending.isEmpty() || !rewritten.isEmpty())
        settleTimer.start(SettleDelay);
    return true;
}

void FolderWatcher::readEvents()
{
    QElapsedTimer slice;
    slice.start();
    alignas(inotify_event) char buffer[16 * 1024];
    const qint64 now = clock.elapsed();
    bool relist = false;
    bool settling = false;
    // A slice at a time: what is left is read on the next turn of the event loop.
    while (slice.nsecsElapsed() < SliceTime * 1000000LL) {
        const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                due.everything = true; // events were lost: every folder is listed again
                relist = true;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                watchedFolders.remove(event->wd);
                alsoWatched.remove(event->wd);
                continue;
            }
            if (event->mask & IN_UNMOUNT) {
                due.identities = true;
                relist = true;
                continue;
            }
            const QList<FolderRef> folders = foldersWatchedBy(event->wd);
            if (folders.isEmpty()) {
                if (scanning)
                    earlyEvents.insert(event->wd);
                continue;
            }
            if (event->len == 0) {
                // The folder itself went or moved: listing it again finds out where it stands.
                for (const FolderRef &folder : folders)
                    due.folders.insert(folder);
                relist = true;
                continue;
            }
            if (event->name[0] == '.')
                continue; // hidden: neither listed nor entered
            const QString name = pathFromNative(QByteArray(event->name));
            if (event->mask & IN_ISDIR) {
                if (!(event->mask & ListingEvents))
                    continue;
                for (const FolderRef &folder : folders) {
                    if (!cachePaths.contains(joined(folder.second, name))) {
                        due.folders.insert(folder);
                        relist = true;
                    }
                }
                continue;
            }
            for (const FolderRef &folder : folders) {
                const QString path = joined(folder.second, name);
                if (!isJpegPath(path))
                    continue; // a file no scan would list
                FileActivity &file = activity[path];
                file.lastEvent = now;
                if (event->mask & (IN_CREATE | IN_MODIFY))
                    file.writing = true;
                if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    file.writing = false;
                if (event->mask & ListingEvents) {
                    due.folders.insert(folder);
                    relist = true;
                }
                // Written again, or replaced by a file moved over it, after it was listed.
                if ((event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO))
                    && listed.contains(path))
                    rewritten.insert(path);
                settling = settling || !pending.isEmpty() || !rewritten.isEmpty();
            }
        }
    }
    if (relist)
        scheduleScan();
    if (settling && !settleTimer.isActive())
        settleTimer.start(SettleDelay);
}
