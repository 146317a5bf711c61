// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/shortenedtext.h"

QString shortenedForMessage(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const QChar ellipsis(0x2026);
    if (maxLength < 3)
        return QString(ellipsis);
    // The end gets the larger part: it holds the file's own name.
    const int kept = maxLength - 1;
    qsizetype head = kept * 2 / 5;
    qsizetype tail = kept - head;
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate()
        && text.at(text.size() - tail - 1).isHighSurrogate())
        --tail;
    return text.left(head) + ellipsis + text.right(tail);
}
