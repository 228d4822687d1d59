#pragma once

#include <QString>
#include <QtGlobal>

// One regular file found under the scanned folder.
struct ScannedFile
{
    QString path; // relative to the folder, '/'-separated
    QString name; // the last component of path
    QString folder; // path of the containing folder, empty for the folder itself
    qint64 size = 0;
    qint64 modifiedMs = 0; // milliseconds since the epoch
};
