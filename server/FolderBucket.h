#pragma once

#include <QString>
#include <QtGlobal>

// A top-level folder of the scanned folder, with everything below it.
struct FolderBucket
{
    QString name;
    qint64 bytes = 0;
    qint64 fileCount = 0;
};
