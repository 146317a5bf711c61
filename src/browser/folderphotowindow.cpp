// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/folderphotowindow.h"

#include "browser/photonavigator.h"
#include "browser/photowindow.h"
#include "browser/roles.h"
#include "decode/workerpool.h"
#include "imagesource/folderlisting.h"
#include "imagesource/imageloader.h"
#include "imageview/imagewidget.h"
#include "platform/stackedwindow.h"

#include <QListWidget>
#include <QMainWindow>

FolderPhotoWindow::FolderPhotoWindow(QMainWindow *browser)
    : QObject(browser)
    , browserWindow(browser)
{
    connect(&listing, &QFutureWatcherBase::finished, this, &FolderPhotoWindow::listed);
}

void FolderPhotoWindow::open(const QString &path)
{
    cancel();
    photoPath = path;
    listing.setFuture(runOnWorkers(
            [folder = folderOf(path), path] { return photosInFolder(folder, path, 100'000); }));
}

void FolderPhotoWindow::cancel()
{
    // The listing itself runs on; its result goes nowhere.
    photoPath.clear();
    listing.setFuture(QFuture<QStringList>());
}

void FolderPhotoWindow::listed()
{
    if (photoPath.isEmpty() || !listing.isFinished() || listing.future().resultCount() == 0)
        return;
    const QStringList photos = listing.result();
    const QString path = photoPath;
    photoPath.clear();
    // One photo window at a time, as for the list's rows: one that opened meanwhile stays.
    const QList<QMainWindow *> windows
            = browserWindow->findChildren<QMainWindow *>(Qt::FindDirectChildrenOnly);
    for (const QMainWindow *window : windows) {
        if (window->testAttribute(Platform::StackedWindowAttribute))
            return;
    }
    showWindow(photos, std::max<int>(0, int(photos.indexOf(path))));
}

void FolderPhotoWindow::showWindow(const QStringList &photos, int row)
{
    const PhotoWindow made = makePhotoWindow(browserWindow);
    QMainWindow *window = made.window;
    ImageWidget *view = made.view;

    // The folder's photos as rows the navigator walks, in a list that is never shown.
    auto *list = new QListWidget(window);
    list->hide();
    QStringList names;
    names.reserve(photos.size());
    for (const QString &photo : photos)
        names.append(ImageLoader::fileName(photo));
    list->addItems(names);
    for (int i = 0; i < photos.size(); ++i)
        list->item(i)->setData(PathRole, photos.at(i));

    auto *navigator = new PhotoNavigator(list, window, view);
    navigator->showRow(row, (QSizeF(view->size()) * window->devicePixelRatioF()).toSize());
    showPhotoWindow(made);
}
