// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photowindow.h"

#include "imageview/imagewidget.h"
#include "platform/softkeys.h"
#include "platform/stackedwindow.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>

void addExitAction(QMainWindow *window)
{
    window->menuBar()->addAction(QStringLiteral("Exit"), qApp, &QCoreApplication::quit);
    Platform::fitSoftKeys(window->menuBar());
}

PhotoWindow makePhotoWindow(QMainWindow *browser)
{
    auto *window = new QMainWindow(browser);
    window->setAttribute(Platform::StackedWindowAttribute, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    auto *view = new ImageWidget(window);
    window->setCentralWidget(view);
    addExitAction(window);

    // Owned by the browser, as the stacked windows' soft keys are, but only for as long as its
    // window lives: one left behind for every photo opened would add up over a session.
    auto *back = new QAction(QStringLiteral("Back"), browser);
    Platform::setSoftKeyRole(back, Platform::SoftKeyRole::NegativeSoftKey);
    QObject::connect(back, &QAction::triggered, window, &QWidget::close);
    QObject::connect(window, &QObject::destroyed, back, &QObject::deleteLater);
    Platform::addSoftKeyAction(window, back);

    // Some shells (sway) float a window that has a parent and ignore the request to maximize it;
    // at the browser's size it is full size there too.
    window->resize(browser->size());
    // Laid out now, so the photo is decoded for the area it is shown in (the window less its menu
    // bar), at device pixels, and a thumbnail stands in its place from the first paint.
    window->layout()->activate();
    return {window, view};
}

void showPhotoWindow(const PhotoWindow &made)
{
    made.window->showMaximized();
    // An activation asked for before a window is mapped (the browser's, when a photo is what
    // started it) is held back until that window maps, which can be after this one has opened;
    // asked for here as well, this window's comes after it, and the list stays under the photo.
    made.window->activateWindow();
    made.view->setFocus(Qt::OtherFocusReason);
}
