// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/listedits.h"

#include <algorithm>

namespace {

// Puts paths in the order a folder scan lists them and binary-searches rows already in that order.
// scanOrderBound() halves its range by asking compareScanOrder() about one row at a time. That
// cuts both paths at their slashes, and compareNames() decides at the first pair of names that
// differ.
bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char lowerAscii(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
}

// One folder's order of two of its entries' names.
int compareNames(QStringView a, QStringView b)
{
    if (isAscii(a) && isAscii(b)) {
        const qsizetype common = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < common; ++i) {
            const char x = lowerAscii(a.at(i).unicode());
            const char y = lowerAscii(b.at(i).unicode());
            if (x != y)
                return x < y ? -1 : 1;
        }
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
    } else {
        const int byKey = a.toString().toLower().compare(b.toString().toLower());
        if (byKey != 0)
            return byKey;
    }
    // Only names equal but for case get this far: "A.jpg" goes before "a.jpg", and 0 means
    // identical text.
    return a.compare(b);
}

} // namespace

int compareScanOrder(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        qsizetype endA = a.indexOf(QLatin1Char('/'), i);
        qsizetype endB = b.indexOf(QLatin1Char('/'), j);
        if (endA < 0)
            endA = a.size();
        if (endB < 0)
            endB = b.size();
        // Going name by name puts "a/x" before "a-b", as "a" is the shorter name; compared as
        // whole text, "-" would sort before "/" and reverse them.
        const int byName = compareNames(a.mid(i, endA - i), b.mid(j, endB - j));
        if (byName != 0)
            return byName;
        i = endA + 1;
        j = endB + 1;
    }
    // One path is a folder on the other's way: it cannot name a photo too, but order it first.
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    return aLeft == bLeft ? 0 : aLeft ? 1 : -1;
}

int scanOrderBound(int first, int last, const QString &path, qsizetype prefixLength,
                   const std::function<QString(int)> &pathAt)
{
    const QStringView key = QStringView(path).mid(prefixLength);
    // Rows before first sort before key, and rows from last on do not. With rows a, c, e and key
    // c, last drops to 1, first rises to 1, and 1 is returned.
    while (first < last) {
        const int middle = first + (last - first) / 2;
        const QString other = pathAt(middle);
        if (compareScanOrder(QStringView(other).mid(prefixLength), key) < 0)
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}
