#pragma once

#include <QtGlobal>

// How full the volume (or the quota) holding the scanned folder is; zero total when unknown.
// What is left is total - used: for a local disk, what this user may still write.
struct VolumeUsage
{
    qint64 usedBytes = 0;
    qint64 totalBytes = 0;
};
