#pragma once

#include "DisplayText.h"
#include "FolderScan.h"
#include "Models/AppSnapshot.h"
#include "VolumeUsage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Turns a folder scan into the snapshot a personal storage dashboard shows. The headline and
// the metrics speak the asked-for language; the file rows are the same in every language.
namespace FolderSnapshotBuilder {

AppSnapshot build(const FolderScan &scan, const QString &ownerName, const VolumeUsage &volume,
                  const QDateTime &now, DisplayText::Language language = DisplayText::Language::English);

// The headline and the metrics of build(), alone.
QString headline(const FolderScan &scan, DisplayText::Language language);
QList<Metric> metrics(const FolderScan &scan, const VolumeUsage &volume, DisplayText::Language language);

} // namespace FolderSnapshotBuilder
