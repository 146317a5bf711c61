// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Following the folders: scans, watches, changes reported; silent unless
// QT_LOGGING_RULES="snapdeck.following.debug=true" asks, so a report can carry it.
Q_DECLARE_LOGGING_CATEGORY(lcFollowing)
