// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/listfollower.h"

#include "browser/roles.h"
#include "files/nativepath.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "imagesource/listedits.h"
#include "thumbnails/thumbnailremoval.h"

#include <QEvent>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <cerrno>
#include <unistd.h>

namespace {

bool followingEnabled = true;

QStringList rowPaths(const QListWidget *list)
{
    QStringList paths;
    paths.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        const QVariant path = list->item(row)->data(PathRole);
        if (path.isValid())
            paths.append(path.toString());
    }
    return paths;
}

// The paths of current that fresh has fewer of.
QStringList departed(const QStringList &current, const QStringList &fresh)
{
    QHash<QString, int> left;
    for (const QString &path : fresh)
        ++left[path];
    QStringList gone;
    for (const QString &path : current) {
        if (left.value(path) > 0)
            --left[path];
        else
            gone.append(path);
    }
    return gone;
}

} // namespace

const QString ListFollower::Placeholder = QStringLiteral("No images found!");

bool ListFollower::isEnabled()
{
    return followingEnabled;
}

void ListFollower::setEnabled(bool enabled)
{
    followingEnabled = enabled;
}

ListFollower::ListFollower(QListWidget *followedList, ImageLoader *imageLoader, QWidget *window)
    : QObject(window)
    , list(followedList)
    , loader(imageLoader)
    // The rows are the image list at start-up: it is taken as it is, not copied row by row.
    , watcher(new FolderWatcher(imageLoader->scannedRoots(), imageLoader->imageList(), this))
{
    connect(watcher, &FolderWatcher::photosChanged, this, &ListFollower::follow);
    connect(watcher, &FolderWatcher::photoRewritten, this, &ListFollower::refreshThumbnail);
    window->installEventFilter(this);
}

bool ListFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        watcher->recheck();
    return QObject::eventFilter(watched, event);
}

void ListFollower::follow(const QStringList &scanned)
{
    const QStringList current = rowPaths(list);
    // A scan that ran while a photo was deleted may still name it: no row comes back for it.
    const QSet<QString> shown(current.cbegin(), current.cend());
    QStringList photos;
    photos.reserve(scanned.size());
    for (const QString &path : scanned) {
        if (shown.contains(path) || ::access(nativePath(path).constData(), F_OK) == 0)
            photos.append(path);
    }
    const QList<ListEdit> edits = listEdits(current, photos);
    if (edits.isEmpty())
        return;

    if (current.isEmpty() && list->count() > 0)
        delete list->takeItem(0); // the placeholder gives way to the first photo
    bool added = false;
    for (const ListEdit &edit : edits) {
        if (edit.kind == ListEdit::Remove) {
            list->model()->removeRows(edit.row, edit.count);
            continue;
        }
        QStringList names;
        names.reserve(edit.paths.size());
        for (const QString &path : edit.paths)
            names.append(ImageLoader::fileName(path));
        list->insertItems(edit.row, names);
        for (int i = 0; i < edit.paths.size(); ++i)
            list->item(edit.row + i)->setData(PathRole, edit.paths.at(i));
        loader->addImages(edit.paths);
        added = true;
    }
    if (list->count() == 0)
        list->insertItem(0, new QListWidgetItem(Placeholder));

    for (const QString &path : departed(current, photos))
        forgetCachedThumbnails(path);
    if (added)
        emit rowsAdded();
}

void ListFollower::refreshThumbnail(const QString &path)
{
    // The old entries go first (a fail entry made while the photo was half written among them),
    // then the rows ask for a thumbnail of the photo as it is now.
    QPointer<ListFollower> self(this);
    auto removal = QtConcurrent::run([path] { return removeCachedThumbnails(path); });
    removal.then(this, [self, path](int) {
        if (self)
            emit self->thumbnailsOutdated({path});
    });
}

void forgetCachedThumbnails(const QString &path)
{
    (void)QtConcurrent::run([path] {
        if (::access(nativePath(path).constData(), F_OK) != 0 && errno == ENOENT)
            removeCachedThumbnails(path);
    });
}
