// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QImage;
class QListWidget;
class QMainWindow;
class MainWindow;

namespace TestSupport {

// Writes a JPEG of the given size, all in one colour. Returns false when it could not be written.
bool writeJpeg(const QString &path, const QSize &size, const QColor &color = Qt::darkCyan);

// Inserts an EXIF APP1 segment carrying only the orientation tag right after the SOI marker.
QByteArray withOrientation(const QByteArray &jpeg, int orientation);

// Inserts an EXIF APP1 segment right after the SOI marker, as cameras write it: IFD0 with the
// orientation, IFD1 pointing at thumbnailJpeg, stored in the segment; little-endian ("II") unless
// bigEndian.
QByteArray withExifThumbnail(const QByteArray &jpeg, const QByteArray &thumbnailJpeg,
                             int orientation, bool bigEndian = false);

// An image encoded as JPEG (baseline unless progressive).
QByteArray jpegOf(const QImage &image, int quality = 90, bool progressive = false);

// A picture whose stored top strip is red and the rest blue, so a test can tell which way up it
// came out.
QImage markedImage(const QSize &size);
bool isReddish(QRgb c);

// Mean absolute difference per channel, 0..255, of two images; 255 when their sizes differ.
double meanDifference(const QImage &a, const QImage &b);

bool writeFile(const QString &path, const QByteArray &contents);

// The same for a path given as its bytes, which QFile would not keep when they are not UTF-8.
bool writeNativeFile(const QByteArray &path, const QByteArray &contents);
// Removes everything inside the folder at path (given as bytes), whatever its names: QTemporaryDir
// cannot remove names that are not UTF-8.
void removeNativeContents(const QByteArray &path);

// Sets an environment variable (or takes it away, when set is false) for as long as it lives, and
// puts back what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value, bool set = true)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// A JPEG of size with noise and gradients, so the decoder has real work; baseline or progressive.
QByteArray photoLikeJpeg(const QSize &size, bool progressive, int quality = 85);

// photoLikeJpeg's pixels as a baseline JPEG written by libjpeg with a restart marker every
// interval MCUs (as cameras write them, often one MCU row), 4:2:0 or grey.
QByteArray restartMarkedJpeg(const QSize &size, int interval, bool grey = false, int quality = 90);

// The same JPEG data with the frame header claiming another size.
QByteArray withDeclaredSize(const QByteArray &jpeg, const QSize &size);

// The same progressive JPEG data with its first scan repeated until it has scans in all.
QByteArray withRepeatedScan(const QByteArray &jpeg, int scans);

// The folder the shared sample JPEGs live in; empty when it is not there.
QString corpusDir();

// Points the standard Pictures folder at a folder of its own for as long as it lives, through an
// XDG user-dirs file in a private XDG_CONFIG_HOME, and the thumbnail cache at a private
// XDG_CACHE_HOME, so each test starts with an empty cache and never writes the user's.
class PicturesFolder
{
public:
    PicturesFolder();
    ~PicturesFolder();

    bool isValid() const;
    QString path() const { return pictures.path(); }
    QString filePath(const QString &name) const { return pictures.filePath(name); }
    // The XDG_CACHE_HOME in force while the folder lives; thumbnails go to its "thumbnails".
    QString cacheHome() const { return cache.path(); }

private:
    QTemporaryDir config;
    QTemporaryDir pictures;
    QTemporaryDir cache;
    QByteArray savedConfigHome;
    bool hadConfigHome;
    QByteArray savedCacheHome;
};

QListWidget *listOf(MainWindow &window);
QStringList rowTexts(const QListWidget *list);

// Presses and releases the left button on the middle of a row, as a quick tap.
void tapRow(QListWidget *list, int row);

// Runs the application's event loop, calls action from it, and returns the loop's exit code, or
// -1 when nothing ended the loop within timeout ms.
int execAfter(const std::function<void()> &action, int timeout = 5000);

// The image windows the browser has open (not yet destroyed).
QList<QMainWindow *> imageWindows(MainWindow &window);
// The photo window on top of the browser: the one with the stacked attribute; null when none.
QMainWindow *photoWindow(MainWindow &window);

// The colour in the middle of the thumbnail square of a row, as the list shows it now.
QColor squareColour(QListWidget *list, int row);
// Whether each channel of a and b is within tolerance of the other's.
bool sameColour(const QColor &a, const QColor &b, int tolerance = 30);

// A writer waiting on a FIFO, as a program feeding it would: its open returns only once someone
// opens the FIFO for reading, which is how a test sees whether code under test ever did.
class FifoWriter
{
public:
    explicit FifoWriter(const QByteArray &path);
    ~FifoWriter();
    FifoWriter(const FifoWriter &) = delete;
    FifoWriter &operator=(const FifoWriter &) = delete;

    // Whether the writer is asleep in its open (seen in /proc within timeout ms); false when it
    // could not be seen there.
    bool waitUntilWaiting(int timeout = 5000) const;
    // Ends the writer's wait, by a signal, and tells whether a reader had opened the FIFO before:
    // the kernel lets the open succeed then, however late the writer ran, so the answer holds
    // without waiting for it.
    bool readerCame();

private:
    struct State;
    State *state;
};

} // namespace TestSupport

// The image folders walked as QDir lists them, entry by entry, with a cycle guard by canonical
// path: the order and content the scan keeps, and what it replaced.
void qdirReferenceWalk(const QString &path, QStringList *found, QStringList *descent);
