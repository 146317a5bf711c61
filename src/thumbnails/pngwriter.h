// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

// PNG data of image with Latin-1 text chunks, each row filtered by its left neighbour and Huffman-
// coded without string matching: about as small as zlib's fastest level with adaptive filters, in
// about half the time to write and to read. Empty when image is null or the encoder fails.
QByteArray encodeFastPng(const QImage &image, const QList<QPair<QByteArray, QByteArray>> &text);
