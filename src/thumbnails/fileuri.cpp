// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/fileuri.h"

namespace {

constexpr char Scheme[] = "file://";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

QString fileUri(const QByteArray &absolutePath)
{
    if (!absolutePath.startsWith('/'))
        return QString();
    // Unreserved characters (letters, digits, -._~) stay anyway.
    return QString::fromLatin1(Scheme + absolutePath.toPercentEncoding("!$&'()*+,/:=@"));
}

QByteArray filePathFromUri(const QString &uri)
{
    if (!uri.startsWith(QLatin1String(Scheme) + QLatin1Char('/')))
        return QByteArray();
    // sizeof counts the terminating NUL, so 8 - 1 = 7 characters go and the path's leading slash
    // stays.
    const QString escaped = uri.mid(int(sizeof(Scheme)) - 1);
    QByteArray path;
    path.reserve(escaped.size());
    for (int i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c.unicode() > 0x7f)
            return QByteArray();
        if (c != QLatin1Char('%')) {
            path += char(c.unicode());
            continue;
        }
        // Two digits must follow: in "/a%4", i is 2 and the size 4, so it is rejected.
        if (i + 2 >= escaped.size())
            return QByteArray();
        const int high = hexValue(char(escaped.at(i + 1).unicode()));
        const int low = hexValue(char(escaped.at(i + 2).unicode()));
        // The range checks matter because char() keeps only the low byte: U+0141 would pass as
        // 'A'.
        if (escaped.at(i + 1).unicode() > 0x7f || escaped.at(i + 2).unicode() > 0x7f || high < 0
            || low < 0 || (high == 0 && low == 0))
            return QByteArray();
        path += char(high * 16 + low);
        i += 2;
    }
    return path;
}
