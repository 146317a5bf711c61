// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Decodes: refusals and failures, and what each decode costs; silent unless
// QT_LOGGING_RULES="snapdeck.decoding.debug=true" asks, so a report can carry it.
Q_DECLARE_LOGGING_CATEGORY(lcDecoding)
