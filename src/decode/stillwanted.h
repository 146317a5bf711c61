// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// Asked by a decode between its steps (scans, bands): false once nobody waits for it any more (a
// newer request replaced it, or it was cancelled), and the decode gives up.
using StillWanted = std::function<bool()>;
