#pragma once

#include "FolderScan.h"
#include "VolumeUsage.h"

#include <QStringList>

// What one complete walk over a WebDAV collection found.
struct WebDavScan
{
    FolderScan scan;
    VolumeUsage quota; // zero total when the server gives no quota
    QStringList notes; // bounds that were hit, one line each
};
