// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class ImageWidget;
class QMainWindow;

// A photo window as both a tapped row and a photo from outside open it: stacked over browser,
// deleted on close, the photo's widget as its centre, "Exit" in its menu bar and a "Back" soft key
// that closes it, at the browser's size and laid out, so a photo is decoded for the area it is
// shown in. Not shown yet: the caller puts a photo in it first.
struct PhotoWindow
{
    QMainWindow *window = nullptr;
    ImageWidget *view = nullptr;
};

PhotoWindow makePhotoWindow(QMainWindow *browser);

// Shows a photo window made by makePhotoWindow(), maximized, with its photo's widget focused.
void showPhotoWindow(const PhotoWindow &made);

// Adds "Exit", which quits the program, to window's menu bar.
void addExitAction(QMainWindow *window);
