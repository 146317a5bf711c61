// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/followinglog.h"

Q_LOGGING_CATEGORY(lcFollowing, "snapdeck.following", QtWarningMsg)
