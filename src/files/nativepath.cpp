// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/nativepath.h"

namespace {

// Converts file names between bytes and QString without losing the bytes that are not UTF-8.
// pathFromNative turns valid sequences into text and each other byte into one escape unit, and
// nativePath reverses both. displayName replaces the escapes with letters, so its result is for
// showing and no longer leads back to the file. The round trip depends on utf8SequenceLength
// refusing encoded surrogates: if the bytes ED B2 80 were decoded to U+DC80, they would come back
// as the single byte 0x80.
constexpr char16_t EscapeBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at data[0] (of at most available bytes), 0 when the
// bytes there are not one: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF, or a sequence cut short.
int utf8SequenceLength(const unsigned char *data, qsizetype available, char32_t *codePoint)
{
    const unsigned char lead = data[0];
    int length;
    char32_t value;
    char32_t smallest;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could begin only overlong forms, and
        // 0xF5 upwards would pass U+10FFFF.
        return 0;
    }
    if (available < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(data[i]))
            return 0;
        value = (value << 6) | (data[i] & 0x3F);
    }
    // The lead byte alone does not rule out these cases: E0 80 AF decodes to 0x2F, which is below
    // 0x800 and so overlong.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

bool isEscapedByte(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

} // namespace

QString pathFromNative(const QByteArray &native)
{
    const auto *data = reinterpret_cast<const unsigned char *>(native.constData());
    const qsizetype size = native.size();
    QString path;
    // Enough for the worst case: a byte never yields more than one UTF-16 unit, and four-byte
    // sequences yield two.
    path.reserve(size);
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint;
        const int length = utf8SequenceLength(data + i, size - i, &codePoint);
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9. Only this byte is consumed, since the next one may begin a
            // valid sequence.
            path.append(QChar(char16_t(EscapeBase + data[i])));
            ++i;
            continue;
        }
        if (codePoint < 0x10000) {
            path.append(QChar(char16_t(codePoint)));
        } else {
            path.append(QChar(QChar::highSurrogate(codePoint)));
            path.append(QChar(QChar::lowSurrogate(codePoint)));
        }
        i += length;
    }
    return path;
}

QByteArray nativePath(const QString &path)
{
    QByteArray native;
    native.reserve(path.size());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = path.at(i).unicode();
        char32_t codePoint = unit;
        if (unit < 0x80) {
            native.append(char(unit));
            continue;
        }
        // Both halves are taken together, or a low half in the escapes' range would be written as
        // a raw byte: U+1F480 is the pair D83D DC80.
        if (QChar::isHighSurrogate(unit) && i + 1 < size
            && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, path.at(i + 1).unicode());
            ++i;
        } else if (isEscapedByte(unit)) {
            native.append(char(unit - EscapeBase));
            continue;
        } else if (QChar::isSurrogate(unit)) {
            codePoint = QChar::ReplacementCharacter;
        }
        // The branches write all but the last byte, which is the same for each length and follows
        // below. U+00E9 gives 0xC3 here and 0xA9 there.
        if (codePoint < 0x800) {
            native.append(char(0xC0 | (codePoint >> 6)));
        } else if (codePoint < 0x10000) {
            native.append(char(0xE0 | (codePoint >> 12)));
            native.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        } else {
            native.append(char(0xF0 | (codePoint >> 18)));
            native.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
            native.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        }
        native.append(char(0x80 | (codePoint & 0x3F)));
    }
    return native;
}

QString displayName(const QString &path)
{
    // Each escape is replaced by exactly one unit, so length and indexes hold during the loop.
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown.at(i).unicode();
        // The low half of a pair may lie in the escapes' range too; it is not an escape.
        if (QChar::isHighSurrogate(unit) && i + 1 < shown.size()
            && QChar::isLowSurrogate(shown.at(i + 1).unicode()))
            ++i;
        else if (isEscapedByte(unit))
            shown[i] = QChar(char16_t(unit - EscapeBase));
    }
    return shown;
}
