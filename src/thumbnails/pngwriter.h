// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

// PNG data of image with the given Latin-1 text chunks, made to be cheap on both sides: every row
// filtered by its left neighbour and the result Huffman-coded without string matching. Photos'
// thumbnails come out about as small as with zlib's fastest level and Qt's adaptive filters, while
// encoding and decoding take about half as long (the Paeth filter those choose for most rows is
// what costs a reader most). Empty when image is null or the encoder fails.
QByteArray encodeFastPng(const QImage &image, const QList<QPair<QByteArray, QByteArray>> &text);
