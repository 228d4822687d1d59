#pragma once

#include "DisplayText.h"
#include "FolderScan.h"
#include "Models/AppSnapshot.h"
#include "VolumeUsage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// Turns a folder scan into the snapshot a personal storage dashboard shows. The headline and
// the metrics speak the asked-for language; the file rows are the same in every language.
namespace FolderSnapshotBuilder {

AppSnapshot build(const FolderScan &scan, const QString &ownerName, const VolumeUsage &volume,
                  const QDateTime &now, DisplayText::Language language = DisplayText::Language::English);

// For each section whose list the bound cut short, how many items it has in the walk:
// Files and Recent when `newest` was cut before the week's last file, Shared when
// `newestShared` was. Part of build(); the app says under a section's title how many of
// them are listed.
QMap<QString, qint64> sectionTotals(const FolderScan &scan, const QDateTime &now);

// The headline and the metrics of build(), alone.
QString headline(const FolderScan &scan, DisplayText::Language language);
QList<Metric> metrics(const FolderScan &scan, const VolumeUsage &volume, DisplayText::Language language);

} // namespace FolderSnapshotBuilder
