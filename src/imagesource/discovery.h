// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

// Bounds of one scan of the image folders. Start-up waits for the scan, so whatever the folders
// hold (a link to "/", links that fan out into astronomically many paths, a slow network mount),
// it ends, and what was found by then is listed. Real photo collections stay far below each bound:
// a camera makes a folder a day at most, and 20 years of that is about 7,300 folders.
struct ScanLimits
{
    int maxFolders = 50'000;
    qsizetype maxPhotos = 500'000;
    qint64 maxMilliseconds = 20'000;
};

// The identity of a folder, whatever the path to it: what a link or a bind mount that leads back
// into a folder being scanned shares with it.
struct FolderId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// One folder's own entries as a scan reads them, without going deeper.
struct FolderListing
{
    FolderId id;
    QStringList photos; // the JPEG files in it, in scan order
    QStringList folders; // the folders in it a scan would go on into, in scan order
};

// Finds the JPEG files under folders, by name, as the image source lists them: depth first, each
// folder's entries in name order ignoring case (QDir's default order) with folders in their place,
// no hidden entries, folders whose name ends in a dot not entered, links followed as what they
// point to. A link leading back into a folder being scanned is not followed (the walk would never
// end); pseudo file systems (/proc, /sys, /dev and the like) are never entered, for no photo lives
// there and their link graphs are endless in effect. The thumbnail cache's folder is never entered,
// whatever path leads to it (it is told by device and inode), so what the browser writes there
// never comes back as something to scan. Paths are as pathFromNative() gives them, so
// names that are not UTF-8 are found and lead back to their own file.
class PhotoScan
{
public:
    explicit PhotoScan(const ScanLimits &limits = {});

    // Called with each folder's path as it is entered, before its entries are read: a watch set
    // up there misses nothing the listing does not see.
    using FolderHook = std::function<void(const QString &path, const QString &parent, FolderId id)>;
    void setFolderHook(FolderHook hook) { folderHook = std::move(hook); }
    // Called as a folder is left, with the photos found in it (not in its subfolders).
    using PhotosHook = std::function<void(const QString &path, const QStringList &photos)>;
    void setPhotosHook(PhotosHook hook) { photosHook = std::move(hook); }
    // Whether photos() collects what was found (the default); a scan whose hooks take every
    // photo need not hold them all a second time.
    void setCollectsPhotos(bool collects) { collectsPhotos = collects; }
    // The folder never to enter (the thumbnail cache's); an empty path enters every folder.
    void setExcludedFolder(const QString &path);

    // Appends the JPEG files under root, a folder path, to photos(). The limits hold for all the
    // roots one PhotoScan is given together.
    void scan(const QString &root);
    // Appends the JPEG files under path, a folder inside parent, which the folders ancestors
    // lead down to: a link back into any of them is not followed.
    void scanBelow(const QString &path, const QString &parent, const QList<FolderId> &ancestors);
    // Reads path's own entries as scan() would, ancestors as for scanBelow(); false when the
    // folder cannot be read, is one of ancestors or is not to be entered at all.
    bool list(const QString &path, const QList<FolderId> &ancestors, FolderListing *listing);

    const QStringList &photos() const { return foundPhotos; }
    // Every folder entered, in the order entered.
    const QStringList &folders() const { return enteredFolders; }
    // Whether a limit ended the scan early, so photos() holds only part of what is there.
    bool limitReached() const { return stopped; }
    // Folders every scan of this process has opened to read, all told: what a start-up costs.
    static qint64 foldersOpenedInProcess();
    // Folders not entered because they lie on a pseudo file system.
    int pseudoFoldersSkipped() const { return skippedPseudo; }

private:
    struct Entry
    {
        QByteArray name; // as the folder listing gave it
        QByteArray asciiKey; // in a folder of ASCII names only: the name in lower case
        QString text; // elsewhere: the name as a path string, and that in lower case
        QString textKey;
        bool isFolder;
    };

    void enter(const QString &path);
    // Opens and reads path's entries, sorted; false for a folder not to enter.
    bool read(const QString &path, FolderId *id, QList<Entry> *entries, bool *plainAscii);
    bool isExcluded(const QString &path, FolderId id);
    bool isPseudoFileSystem(int fd, dev_t device);
    bool outOfTime();

    ScanLimits bounds;
    FolderHook folderHook;
    PhotosHook photosHook;
    bool collectsPhotos = true;
    qsizetype photoCount = 0;
    QString excludedPath;
    FolderId excludedId;
    bool excludedKnown = false;
    QElapsedTimer clock;
    QStringList foundPhotos;
    QStringList enteredFolders;
    // The folders from the root down to the one being scanned.
    QList<FolderId> descent;
    QStringList descentPaths;
    // Devices of devtmpfs mounts, which report themselves as tmpfs; read when first needed.
    QSet<dev_t> deviceFileSystems;
    bool mountsRead = false;
    bool stopped = false;
    int skippedPseudo = 0;
};

// The devices that carry a devtmpfs, from the text of /proc/self/mountinfo.
QSet<dev_t> devtmpfsDevices(const QByteArray &mountInfo);

// Whether path names a JPEG file by the discovery rule: ".jpg" or ".jpeg", in any letter case,
// anywhere after the first character of the whole path.
bool isJpegPath(const QString &path);

// The thumbnail cache's folder, which scans never enter.
QString thumbnailCacheFolder();
