// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/folderphotowindow.h"

#include "browser/photonavigator.h"
#include "browser/roles.h"
#include "imagesource/folderlisting.h"
#include "imagesource/imageloader.h"
#include "imageview/imagewidget.h"
#include "platform/softkeys.h"
#include "platform/stackedwindow.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QtConcurrent/QtConcurrentRun>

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
    listing.setFuture(QtConcurrent::run(photosInFolder, folderOf(path), path, 100'000));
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
    auto *window = new QMainWindow(browserWindow);
    window->setAttribute(Platform::StackedWindowAttribute, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    auto *view = new ImageWidget(window);
    window->setCentralWidget(view);
    window->menuBar()->addAction(QStringLiteral("Exit"), qApp, &QCoreApplication::quit);
    Platform::fitSoftKeys(window->menuBar());

    // Owned by the browser as a tapped row's Back is, and gone with its window.
    auto *back = new QAction(QStringLiteral("Back"), browserWindow);
    Platform::setSoftKeyRole(back, Platform::SoftKeyRole::NegativeSoftKey);
    connect(back, &QAction::triggered, window, &QWidget::close);
    connect(window, &QObject::destroyed, back, &QObject::deleteLater);
    Platform::addSoftKeyAction(window, back);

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

    // At the browser's size, laid out, so the photo is decoded for the area it is shown in.
    window->resize(browserWindow->size());
    window->layout()->activate();
    auto *navigator = new PhotoNavigator(list, window, view);
    navigator->showRow(row, (QSizeF(view->size()) * window->devicePixelRatioF()).toSize());
    window->showMaximized();
    view->setFocus(Qt::OtherFocusReason);
}
