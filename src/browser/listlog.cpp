// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/listlog.h"

Q_LOGGING_CATEGORY(lcList, "snapdeck.list", QtWarningMsg)
