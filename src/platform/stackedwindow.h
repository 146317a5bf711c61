// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <Qt>

namespace Platform {

// Handheld shells stack every top-level window that carries this attribute over the previous one.
// Qt 6 leaves the value unused, so setting it has no effect of its own here; the browser still sets
// and counts it to know how many stacked windows are open.
constexpr Qt::WidgetAttribute StackedWindowAttribute = static_cast<Qt::WidgetAttribute>(127);

} // namespace Platform
