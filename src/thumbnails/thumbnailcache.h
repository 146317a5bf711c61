// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>

// The desktop's shared thumbnail cache: one PNG per photo in a folder per flavour, named by the MD5
// of the photo's file URI and carrying its URI, mtime and size. Every program writes there, so
// whatever is found there is untrusted input.

// What a cache PNG must say about the photo it stands for.
struct ThumbnailKeys
{
    QString uri;
    qint64 mtime = 0;
    qint64 size = -1;
};

// The keys of the photo at path as it is now on disk (canonical path -> URI, st_mtime seconds,
// st_size); uri empty when the file cannot be stat'ed or is not a regular file.
ThumbnailKeys thumbnailKeys(const QString &path);

// Whether keys can name a cache entry: a file URI exactly as fileUri() writes it, and a size.
bool isValid(const ThumbnailKeys &keys);

// Decodes PNG data as a cache thumbnail standing for keys: null when it is not a PNG, is empty or
// beyond 1024 px a side (checked before decoding), or its Thumb::URI, Thumb::MTime or a
// Thumb::Size differs from keys. Bytes only, no file system, so it is what the fuzzer covers.
QImage readCachedThumbnail(const QByteArray &png, const ThumbnailKeys &keys);

// The image of a cache entry's PNG data, text included, whatever its keys: null when it is not a
// whole PNG or is empty or larger than maxSide a side (checked before any decoding).
QImage decodeCacheEntry(const QByteArray &png, int maxSide);

// The PNG for a cache entry: thumbnail with the keys' text, made to encode and decode cheaply,
// since a list that fills waits for it. Empty when keys are invalid or
// the image is null.
QByteArray encodeCachedThumbnail(const QImage &thumbnail, const ThumbnailKeys &keys);

// Reads and writes files, so none of it runs on the GUI thread (see guithread.h); safe to use from
// several threads at once.
class ThumbnailCache
{
public:
    // Largest flavour's side, in pixels.
    static constexpr int MaxSize = 1024;
    // Cache files larger than this are not read: a 1024 px thumbnail is far below it.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
    // A temporary file of ours this long untouched was left by a writer that was killed.
    static constexpr int StaleTemporarySeconds = 5 * 60;
    // The folder of the failure entries, beside the flavours' folders.
    static constexpr char FailureFolder[] = "fail";

    // root: the folder holding normal/, large/, x-large/, xx-large/, fail/; empty means
    // $XDG_CACHE_HOME/thumbnails (or ~/.cache/thumbnails when XDG_CACHE_HOME is unset/relative).
    explicit ThumbnailCache(const QString &root = QString());
    QString root() const;

    // The flavour's pixel size for a need of devicePixels on the long side: normal 128, large
    // 256, x-large 512, xx-large 1024 (the smallest that is >= devicePixels; xx-large for needs
    // beyond it).
    static int flavourSize(int devicePixels);
    // The flavour's folder name for the same need.
    static QString flavourName(int devicePixels);
    // Every flavour's folder name, smallest first.
    static QByteArrayList flavourNames();

    // Where the entry for keys in the flavour devicePixels needs is, or its failure entry.
    QString entryPath(const ThumbnailKeys &keys, int devicePixels) const;
    QString failureEntryPath(const ThumbnailKeys &keys) const;

    // The cached thumbnail of the photo whose keys are given, from the flavour devicePixels needs
    // or a larger one; null when none is there or it no longer matches the photo. An entry that is
    // not a regular file, a link included, is no entry: a planted link shows no other picture.
    QImage find(const ThumbnailKeys &keys, int devicePixels) const;
    // Writes thumbnail (fitted into the flavour's size; larger is refused) for the photo into the
    // flavour devicePixels needs; false when it could not: an unwritable or full cache, a flavour
    // folder that is a link or not ours, a photo inside the cache, invalid keys. The first write
    // into a folder in a process also sweeps its stale temporaries.
    bool store(const ThumbnailKeys &keys, const QImage &thumbnail, int devicePixels);

    // fail/snapdeck-<version>/ entries for photos that cannot be thumbnailed; like thumbnails,
    // they stand only for the photo as it was when they were written.
    bool hasFailure(const ThumbnailKeys &keys) const;
    bool storeFailure(const ThumbnailKeys &keys);

    // Whether path lies inside the cache folder (such files are never thumbnailed into it), by
    // its own name and by where its links lead.
    bool contains(const QString &path) const;

private:
    bool write(const QByteArrayList &folders, const ThumbnailKeys &keys, const QByteArray &png);

    QString m_root;
};
