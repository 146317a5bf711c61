// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <Qt>

// Item data role that holds a row's full image path.
constexpr int PathRole = Qt::UserRole + 1;
// Item data role set on a row whose image could not be decoded: the list marks it as broken. It
// is not a thumbnail, so the row still counts as one without.
constexpr int BrokenRole = Qt::UserRole + 2;
