// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

// The photo window's own work on the GUI thread (its paints, the arrivals of its decodes) and when
// its decodes start and end; silent unless QT_LOGGING_RULES="snapdeck.photowindow.debug=true"
// asks, so a stall or a slow sharp photo can be traced to its step.
Q_DECLARE_LOGGING_CATEGORY(lcPhotoWindow)

// Logs what took how long on leaving the scope, when the category is on and it took at least
// thresholdMs; costs one check of the category otherwise.
class PhotoWindowTiming
{
public:
    explicit PhotoWindowTiming(const char *what, double thresholdMs = 0)
        : name(what)
        , threshold(thresholdMs)
    {
        if (lcPhotoWindow().isDebugEnabled())
            clock.start();
    }
    ~PhotoWindowTiming()
    {
        if (!clock.isValid())
            return;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (ms >= threshold)
            qCDebug(lcPhotoWindow, "%s: %.2f ms", name, ms);
    }
    PhotoWindowTiming(const PhotoWindowTiming &) = delete;
    PhotoWindowTiming &operator=(const PhotoWindowTiming &) = delete;

private:
    const char *name;
    double threshold;
    QElapsedTimer clock;
};
