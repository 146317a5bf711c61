// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

// The decoder's working memory is what makes a big photo costly: a JPEG of more than one scan
// (every progressive one) is held whole as coefficients while it decodes, about 3 bytes a pixel,
// whatever size it is decoded at. Two such decodes at once (the photo shown and the one ahead)
// would double the peak, so those above BigDecodeBytes take turns.

// Above this much working memory a decode waits for its turn: a 20-megapixel progressive photo.
constexpr qint64 BigDecodeBytes = 64LL * 1024 * 1024;

// The bytes of the whole-image coefficient buffer libjpeg allocates for JPEG data of more than one
// scan, from its frame header; 0 for one scan (decoded row by row), for data that is no JPEG and
// for a header that cannot be read.
qint64 decoderWorkingBytes(const QByteArray &data);

// Held over one decode on a worker: when workingBytes is over BigDecodeBytes, made only once no
// other such decode holds one, so at most one big decode runs at a time. Only the wait is under
// the lock; the decode itself holds none. While it waits, a dropped flag that turns true ends the
// wait without a turn.
class BigDecodeTurn
{
public:
    explicit BigDecodeTurn(qint64 workingBytes, const std::atomic<bool> *dropped = nullptr);
    ~BigDecodeTurn();
    BigDecodeTurn(const BigDecodeTurn &) = delete;
    BigDecodeTurn &operator=(const BigDecodeTurn &) = delete;

    // False when the wait ended because the decode was dropped.
    bool isHeld() const { return held || !big; }

    // How many big decodes hold a turn now (0 or 1), for tests and benchmarks.
    static int running();

private:
    bool big = false;
    bool held = false;
};
