// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailslog.h"

Q_LOGGING_CATEGORY(lcThumbnails, "snapdeck.thumbnails", QtWarningMsg)
