#pragma once

#include "FolderScan.h"
#include "Models/AppSnapshot.h"
#include "VolumeUsage.h"

#include <QDateTime>
#include <QString>

// Turns a folder scan into the snapshot a personal storage dashboard shows.
namespace FolderSnapshotBuilder {

AppSnapshot build(const FolderScan &scan, const QString &ownerName, const VolumeUsage &volume,
                  const QDateTime &now);

} // namespace FolderSnapshotBuilder
