#pragma once

#include <QtGlobal>

// How full the volume holding the scanned folder is; zero total when unknown.
struct VolumeUsage
{
    qint64 usedBytes = 0;
    qint64 totalBytes = 0;
};
