// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Thumbnail work: what is made, read from the cache, dropped; silent unless
// QT_LOGGING_RULES="snapdeck.thumbnails.debug=true" asks, so a report can carry it.
Q_DECLARE_LOGGING_CATEGORY(lcThumbnails)
