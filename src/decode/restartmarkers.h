// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// Where a baseline JPEG's one scan may be cut at its restart markers, so that its bands of MCU
// rows decode apart, each as a JPEG of its own (bandJpeg): at a restart marker the decoder starts
// afresh (its DC predictions reset, the bits begin on a byte), so the entropy-coded bytes between
// two markers need nothing before them. Cameras write a marker every MCU row or so for this.
// libjpeg cannot start a scan at a restart marker, so the markers are found here: a reader of
// outside bytes, held to these bounds: one pass over the data, no more cut points kept than the
// frame has MCU rows, and anything unusual refused (the whole decode serves it then): another
// kind of frame than baseline or extended Huffman-coded 8-bit, other than one or three
// components, more than one scan or one that leaves a component out, no restart interval or one
// that never falls on an MCU row's start twice, a marker out of its turn, too many or too few of
// them, data that ends before the end-of-image marker.
struct RestartLayout
{
    int width = 0, height = 0; // the frame, as stored
    int mcuHeight = 0; // pixel rows of an MCU row
    int mcuRows = 0;
    // MCU rows from one cut to the next (the last group may have fewer): the least number of rows
    // whose MCUs fill whole restart intervals.
    int rowsPerGroup = 0;
    int intervalsPerGroup = 0;
    qsizetype frameHeight = 0; // offset of the frame header's two bytes of height
    qsizetype scanStart = 0; // offset of the first entropy-coded byte
    // Per group, its entropy-coded bytes [begin, end) with the restart markers between its own
    // intervals, without the one after its last.
    std::vector<qsizetype> groupBegin, groupEnd;

    int groups() const { return int(groupBegin.size()); }
    bool isValid() const { return groups() >= 2; }
};

// The layout of data; invalid when data is no JPEG that can be cut so.
RestartLayout readRestartLayout(const QByteArray &data);

// A JPEG of its own of the groups [first, last) of data laid out by layout: data's headers, the
// frame's height cut to the groups' rows, their entropy-coded bytes (the restart markers among them
// numbered from the first again, as a decoder expects) and an end-of-image marker. Empty when
// first and last are no groups of layout.
QByteArray bandJpeg(const QByteArray &data, const RestartLayout &layout, int first, int last);
