#pragma once

#include "FolderScan.h"
#include "VolumeUsage.h"

#include <QStringList>

// What one complete walk over S3 buckets found.
struct S3Scan
{
    FolderScan scan; // each bucket is one of its buckets
    VolumeUsage quota; // zero total when the gateway gives no quota for the key's user
    QStringList notes; // bounds that were hit, one line each
    qint64 requests = 0;
};
