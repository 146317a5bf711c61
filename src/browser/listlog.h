// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// What happens to the list's rows: filled, photos arriving and leaving, deletions; silent unless
// QT_LOGGING_RULES="snapdeck.list.debug=true" asks, so a report can carry it.
Q_DECLARE_LOGGING_CATEGORY(lcList)
