// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decodinglog.h"

Q_LOGGING_CATEGORY(lcDecoding, "snapdeck.decoding", QtWarningMsg)
