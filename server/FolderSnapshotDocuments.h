#pragma once

#include "DisplayText.h"
#include "FolderScan.h"
#include "Models/AppSnapshot.h"
#include "VolumeUsage.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <mutex>

// One walk's snapshot as the server sends it, in each language it speaks: the file rows are
// encoded once, straight from the scan's raw names (no strings per file), and only the texts
// around them (headline, metrics) differ by language. Each language's document is put
// together when first asked for and then kept. The bytes are those SnapshotJson::encode()
// gives for FolderSnapshotBuilder::build().
class FolderSnapshotDocuments
{
public:
    FolderSnapshotDocuments(const FolderScan &scan, QString ownerName, VolumeUsage volume,
                            const QDateTime &now);

    // Safe from any thread.
    QByteArray document(DisplayText::Language language) const;
    // `language` as a tag: "de", "fr"; anything else is English.
    QByteArray document(QStringView language) const;

private:
    // The snapshot of the summary in `language`: everything but the file rows.
    AppSnapshot withoutRows(DisplayText::Language language) const;

    FolderScan m_summary; // the counts and buckets, without the file lists
    QMap<QString, qint64> m_sectionTotals;
    QString m_ownerName;
    VolumeUsage m_volume;
    QDateTime m_now;
    // Where the rows of Files, Shared and Recent lie in the English document.
    qsizetype m_rowsStart = 0;
    qsizetype m_rowsLength = 0;
    mutable std::mutex m_lock;
    mutable std::array<QByteArray, 3> m_documents; // English from the start, the others once asked for
};
