// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "browser/roles.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>

class FolderPhotoWindow;
class ImageLoader;
class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class PhotoList;
class QPersistentModelIndex;
class ListThumbnails;

// The browser: one list of the images found at start-up, filled with thumbnails one at a time.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int IconLoadingDelay = 100;
    static constexpr QSize ThumbnailSize {100, 100};

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shows the photo at path (absolute, a JPEG that was readable) in the photo window, in place of
    // any photo shown: on its row when the list has one, so Back returns to that row; otherwise
    // among the photos of its own folder, Back returning to the list. While a question is open,
    // once it is answered.
    void showPhoto(const QString &path);

private slots:
    void itemClicked(QListWidgetItem *item);
    void startIconLoading();
    void iconLoaded(QString path, QPixmap pixmap);
    void showContextMenu(const QPoint &pos);
    void openCurrentItem();
    void deleteCurrentItem();
    void loadImage();
    void keyboardEnabled();
    void keyboardDisabled();

private:
    void createContextMenu();
    void createKeyActions();
    void showImageWindow(int row);
    // Asks whether to delete row's photo, in a question over questionParent, and on Yes deletes
    // its file and its row. One question at a time: while one is asked, this does nothing.
    void askToDelete(const QPersistentModelIndex &row, QWidget *questionParent);
    void setKeyboardDisabled(bool disable);

    void resumeIconLoading();
    void forgetThumbnails(const QStringList &paths);

    QListWidget *listWidget;
    ImageLoader *imageLoader;
    FolderPhotoWindow *folderPhotos = nullptr;
    QMenu *contextMenu = nullptr;
    // The delete question while it is asked, which also keeps a second one from being asked.
    QPointer<QMessageBox> pendingDialog;
    QAction *keyboardActions[2] = {};
    int keyboardState = 0;

    // The one owner of the rows: what is listed, each row's thumbnail, the placeholder.
    PhotoList *photos;
    // The one planner of the rows' thumbnails: the sequence, and the rows in view first; the
    // sequence's slots above only hand over to it.
    ListThumbnails *thumbnails;
};
