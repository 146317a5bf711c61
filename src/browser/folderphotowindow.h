// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

class QMainWindow;

// Opens a photo that has no row in the browser's list (it lies outside the photo folders) in a
// photo window of its own, stacked over the browser as a tapped row's is, that steps through the
// photos of that photo's own folder: "Exit" quits, "Back" closes it and so returns to the list.
// The folder is listed on a worker thread; the window opens once the listing is in. The photos
// are rows of a list of the window's own that is never shown, walked by a PhotoNavigator.
class FolderPhotoWindow : public QObject
{
    Q_OBJECT

public:
    // The photo windows open over browser, which owns this.
    explicit FolderPhotoWindow(QMainWindow *browser);

    // Lists path's folder, then shows path among its photos. Drops an earlier open still waiting
    // for its listing. Nothing opens when a photo window is open by then (a tap came first).
    void open(const QString &path);
    // Drops an open still waiting for its listing.
    void cancel();
    // Whether an open waits for its listing (for tests that wait on it).
    bool isListing() const { return listing.isRunning(); }

private:
    void listed();
    void showWindow(const QStringList &photos, int row);

    QMainWindow *browserWindow;
    QString photoPath;
    QFutureWatcher<QStringList> listing;
};
