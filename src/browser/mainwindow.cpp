// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"

#include "browser/folderphotowindow.h"
#include "browser/listlog.h"
#include "browser/listthumbnails.h"
#include "browser/photoarguments.h"
#include "browser/photolist.h"
#include "browser/photonavigator.h"
#include "browser/photowindow.h"
#include "browser/thumbnaillist.h"
#include "files/fileidentity.h"
#include "files/shortenedtext.h"
#include "imagesource/imageloader.h"
#include "imageview/imagewidget.h"
#include "imageview/photoaccessible.h"
#include "platform/fingersize.h"
#include "platform/kineticscrolling.h"
#include "platform/longpress.h"
#include "platform/stackedwindow.h"
#include "thumbnails/thumbnailremoval.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

const QString AppTitle = QStringLiteral("Snapdeck");

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(AppTitle);
    // The photo window's photo tells a screen reader its name, place and zoom.
    installPhotoAccessible();

    // Following the folders, their watcher's first scan lists the photos, off the GUI thread: the
    // window is up at once and the folders are walked once.
    imageLoader = new ImageLoader(ImageLoader::defaultRoots(), this,
                                  PhotoList::isFollowing() ? ImageLoader::Scan::Later
                                                           : ImageLoader::Scan::Now);

    auto *list = new ThumbnailList(PathRole, BrokenRole, this);
    // Rows have their final height from the first frame; thumbnails whose pixels left memory
    // come back from the cache.
    list->setThumbnails(imageLoader->pixmapCache(), ThumbnailSize);
    listWidget = list;
    listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A screen reader's name for the list; each row's is its file name.
    listWidget->setAccessibleName(QStringLiteral("Photos"));
    connect(listWidget, &QListWidget::itemClicked, this, &MainWindow::itemClicked);
    // A tap soon after an earlier tap on the same row (tap, Back, tap again) arrives as a double
    // click, which the list does not count as a click; it is a tap all the same.
    connect(listWidget, &QListWidget::itemDoubleClicked, this, &MainWindow::itemClicked);
    new Platform::KineticScrolling(listWidget);

    photos = new PhotoList(listWidget, imageLoader, this);
    connect(photos, &PhotoList::photosAdded, this, &MainWindow::resumeIconLoading);
    connect(photos, &PhotoList::thumbnailsOutdated, this, &MainWindow::forgetThumbnails);

    // The rows in view get theirs at once, on workers, while the sequence walks from the top.
    thumbnails = new ListThumbnails(photos, imageLoader, this, ThumbnailSize);

    addExitAction(this);
    setAttribute(Platform::StackedWindowAttribute, true);
    setCentralWidget(listWidget);

    QTimer::singleShot(IconLoadingDelay, this, &MainWindow::startIconLoading);

    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        widget->setContextMenuPolicy(Qt::NoContextMenu);

    createContextMenu();
    createKeyActions();
}

MainWindow::~MainWindow() = default;

void MainWindow::createKeyActions()
{
    // On the list only: in the photo window and in dialogs these keys mean something else.
    auto *open = new QAction(listWidget);
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    open->setShortcutContext(Qt::WidgetShortcut);
    connect(open, &QAction::triggered, this, &MainWindow::openCurrentItem);
    listWidget->addAction(open);

    auto *remove = new QAction(listWidget);
    remove->setShortcuts(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &MainWindow::deleteCurrentItem);
    listWidget->addAction(remove);
}

void MainWindow::createContextMenu()
{
    listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listWidget, &QWidget::customContextMenuRequested, this, &MainWindow::showContextMenu);
    new Platform::LongPress(listWidget->viewport());

    contextMenu = new QMenu(this);
    // The trailing spaces widen the menu into a comfortable tap target.
    contextMenu->addAction(QStringLiteral("Open        "), this, &MainWindow::openCurrentItem);
    contextMenu->addAction(QStringLiteral("Delete      "), this, &MainWindow::deleteCurrentItem);
    Platform::fitMenu(contextMenu);
}

void MainWindow::startIconLoading()
{
    if (thumbnails->start())
        connect(imageLoader, &ImageLoader::iconLoaded, this, &MainWindow::iconLoaded);
}

void MainWindow::iconLoaded(QString path, QPixmap pixmap)
{
    thumbnails->iconLoaded(path, pixmap);
}

void MainWindow::itemClicked(QListWidgetItem *)
{
    // The placeholder row is no photo: nothing opens it, however the list came to be empty.
    if (photos->isEmpty())
        return;
    QTimer::singleShot(0, this, &MainWindow::loadImage);
}

void MainWindow::openCurrentItem()
{
    if (QListWidgetItem *item = listWidget->currentItem())
        itemClicked(item);
}

void MainWindow::loadImage()
{
    QListWidgetItem *item = listWidget->currentItem();
    if (!item || !photos->isPhotoRow(listWidget->row(item)))
        return;
    item->setSelected(false);
    showImageWindow(listWidget->row(item));
}

void MainWindow::showImageWindow(int row)
{
    // Checked before anything is made: a refused window costs nothing.
    const QWidgetList widgets = QApplication::allWidgets();
    const auto stacked = std::count_if(widgets.cbegin(), widgets.cend(), [](const QWidget *w) {
        return w->testAttribute(Platform::StackedWindowAttribute);
    });
    if (stacked > 1)
        return;

    const PhotoWindow made = makePhotoWindow(this);
    QMainWindow *window = made.window;
    ImageWidget *view = made.view;
    auto *navigator = new PhotoNavigator(listWidget, window, view);
    navigator->setThumbnails(imageLoader->pixmapCache());
    navigator->showRow(row, (QSizeF(view->size()) * devicePixelRatioF()).toSize());

    // Delete where the photo is, asked as the list asks; the navigator moves on from a row that
    // goes, or closes the window when none is left.
    auto *remove = new QAction(window);
    remove->setShortcuts(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WindowShortcut);
    connect(remove, &QAction::triggered, this,
            [this, navigator, window] { askToDelete(navigator->shownRow(), window); });
    window->addAction(remove);

    showPhotoWindow(made);
}

void MainWindow::showPhoto(const QString &path)
{
    // On its row once the start-up's photos are in.
    if (!photos->isListed()) {
        connect(
                photos, &PhotoList::listed, this, [this, path] { showPhoto(path); },
                Qt::SingleShotConnection);
        return;
    }
    // Closing the photo window now would take a question asked over it along.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        connect(modal, &QObject::destroyed, this,
                [this, path] { QTimer::singleShot(0, this, [this, path] { showPhoto(path); }); });
        return;
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (!folderPhotos)
        folderPhotos = new FolderPhotoWindow(this);
    folderPhotos->cancel();
    // One photo window at a time: the photo asked for takes the place of the one shown.
    const QList<QMainWindow *> windows = findChildren<QMainWindow *>(Qt::FindDirectChildrenOnly);
    for (QMainWindow *window : windows) {
        if (window->testAttribute(Platform::StackedWindowAttribute))
            delete window;
    }

    const QString listed = pathUnderRoots(path, imageLoader->scannedRoots());
    const int row = listed.isEmpty() ? -1 : photos->rowOf(listed);
    if (row >= 0)
        showImageWindow(row);
    else
        folderPhotos->open(path);
}

void MainWindow::showContextMenu(const QPoint &pos)
{
    if (pos.x() == 0 && pos.y() == 0)
        return;
    // The list reports the position in its viewport's coordinates; the menu wants the screen's.
    contextMenu->exec(listWidget->viewport()->mapToGlobal(pos));
}

void MainWindow::deleteCurrentItem()
{
    askToDelete(listWidget->currentIndex(), this);
}

void MainWindow::askToDelete(const QPersistentModelIndex &row, QWidget *questionParent)
{
    if (pendingDialog || !row.isValid() || !photos->isPhotoRow(row.row()))
        return;
    const QString name = row.data(Qt::DisplayRole).toString();
    // The question runs its own event loop; the persistent index follows the row it is about, so
    // the answer acts on that row and on no other.
    const QPersistentModelIndex asked = row;
    // What the name stands for now: Yes removes that file, not one put in its place meanwhile.
    const FileIdentity askedFile = fileIdentity(row.data(PathRole).toString());
    pendingDialog = new QMessageBox(QMessageBox::Question, AppTitle,
                                    QStringLiteral("Delete %1 ?").arg(name),
                                    QMessageBox::Yes | QMessageBox::No, questionParent);
    // Deletion is for good: Return, Enter and Escape answer No, only a deliberate Yes deletes.
    pendingDialog->setDefaultButton(QMessageBox::No);
    pendingDialog->setEscapeButton(QMessageBox::No);
    Platform::fitQuestion(pendingDialog);
    pendingDialog->exec();
    // Gone with questionParent (a photo window closed under it): nothing was answered.
    if (!pendingDialog)
        return;
    const QMessageBox::StandardButton answer
            = pendingDialog->standardButton(pendingDialog->clickedButton());
    delete pendingDialog;

    if (answer != QMessageBox::Yes || !asked.isValid())
        return;

    const QString path = asked.data(PathRole).toString();
    const RemoveResult removal = removeIfUnchanged(path, askedFile);
    if (removal.outcome == RemoveOutcome::Changed) {
        // The row stays: it stands for the file that now has the name.
        QMessageBox::information(
                questionParent, AppTitle,
                QStringLiteral("%1 changed since you were asked; nothing was deleted.").arg(name));
        return;
    }
    if (removal.outcome == RemoveOutcome::Failed) {
        QMessageBox::warning(
                questionParent, AppTitle,
                QStringLiteral("Could not delete %1: %2")
                        .arg(name, QString::fromLocal8Bit(std::strerror(removal.error))));
        return;
    }
    photos->removeRows(asked.row(), 1);
    qCDebug(lcList, "deleted %s", qUtf8Printable(shortenedForMessage(path)));
    forgetCachedThumbnails({path});
}

void MainWindow::keyboardEnabled()
{
    setKeyboardDisabled(false);
}

void MainWindow::keyboardDisabled()
{
    setKeyboardDisabled(true);
}

void MainWindow::setKeyboardDisabled(bool disable)
{
    if (keyboardState == (disable ? 2 : 1))
        return;

    for (QAction *action : keyboardActions) {
        if (action)
            action->setEnabled(!disable);
    }
    if (disable) {
        listWidget->setFocusPolicy(Qt::NoFocus);
        listWidget->clearFocus();
    } else {
        listWidget->setFocusPolicy(Qt::StrongFocus);
        listWidget->setFocus(Qt::OtherFocusReason);
    }
    keyboardState = disable ? 2 : 1;
}

// --- Thumbnails of rows that arrive or whose photos changed.

void MainWindow::resumeIconLoading()
{
    // New rows join the sequence by its rule, also after it had ended; before it began (or when
    // it found nothing to begin with), its start does that.
    if (thumbnails->needsStart())
        startIconLoading();
    else
        thumbnails->resume();
}

void MainWindow::forgetThumbnails(const QStringList &paths)
{
    thumbnails->forget(paths);
    resumeIconLoading();
}
