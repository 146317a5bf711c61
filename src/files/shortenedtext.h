// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Messages name files, and anything that names them for us (a command line, a bus call) can make
// a name a megabyte long; a line about it stays a line.
constexpr int MessageNameLength = 200;

// text when it has at most maxLength UTF-16 units; otherwise its start and its end (where a file
// name is) with "…" between, maxLength units in all, never splitting a surrogate pair.
QString shortenedForMessage(const QString &text, int maxLength = MessageNameLength);
