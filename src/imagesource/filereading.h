#pragma once

#include <QByteArray>
#include <QString>

// The whole file at path, if it is a regular file of at most maxSize bytes when it is opened;
// empty otherwise. A FIFO or device with a photo's name would block the reader forever or never
// end, so neither is read.
QByteArray readRegularFile(const QString &path, qint64 maxSize);
