// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessibleWidget>
#include <QString>

class ImageWidget;

// What a screen reader says after the photo's name: where it stands in the list, as the window
// sets it ("3 of 40"), and how far it is zoomed in, relative to the fit, when it is.
QString photoDescription(const QString &place, bool fitted, double zoom);

// The photo window's photo as assistive technologies see it: an image named for its file (the
// widget's accessible name, else its window's title), described by photoDescription. Tells them
// when the zoom changes; the name and place tell them themselves as they are set.
class PhotoAccessible : public QAccessibleWidget
{
public:
    explicit PhotoAccessible(ImageWidget *widget);

    QString text(QAccessible::Text t) const override;

private:
    ImageWidget *photo() const;
};

// Gives every ImageWidget a PhotoAccessible from now on; once is enough, more do no harm.
void installPhotoAccessible();
