// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/photowindowlog.h"

Q_LOGGING_CATEGORY(lcPhotoWindow, "snapdeck.photowindow", QtWarningMsg)
