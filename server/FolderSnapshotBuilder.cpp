/*
 * Turns a finished scan into the dashboard's snapshot: a headline, four metrics, the totals of
 * lists that were cut, and one row per listed file and per bucket. build() puts these together
 * from the other functions, which can also be called alone. Much rests on `newest` being ordered
 * newest first and on a list possibly being shorter than the count beside it. RowWriter in
 * FolderSnapshotDocuments.cpp writes the same file rows directly as JSON, so a change to a row has
 * to be made in both places.
 */
#include "FolderSnapshotBuilder.h"

#include "DisplayText.h"
#include "Models/AppSection.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The subtitle's "·" is U+00B7, as in "2.1 MB · Documents/Reports".
const QString separator = u" \u00B7 "_s;

FeedItem fileItem(const ScannedFile &file, const QString &section, const QString &rootName,
                  const QDateTime &now)
{
    FeedItem item;
    // One file can have a row in several sections, such as Files and Recent; the section in front
    // keeps their ids apart.
    item.id = section.toLower() + u'/' + file.path;
    item.section = section;
    item.title = file.name;
    item.subtitle
        = DisplayText::fileSize(file.size) + separator + (file.folder.isEmpty() ? rootName : file.folder);
    item.meta = DisplayText::relativeDay(QDateTime::fromMSecsSinceEpoch(file.modifiedMs), now);
    return item;
}

} // namespace

namespace FolderSnapshotBuilder {

QString headline(const FolderScan &scan, DisplayText::Language language)
{
    using DisplayText::Language;
    const QString files = DisplayText::files(scan.fileCount, language);
    // A list cut by the bound must not pass for the whole folder.
    const qint64 listedCount = std::max<qint64>(scan.listedCount, scan.newest.size());
    // The larger figure was taken because a summary without rows has an empty `newest` but still
    // carries listedCount: 0 rows, a listedCount of 1000 and 5000 files still read as 1000 listed.
    const bool cut = listedCount < scan.fileCount;
    const QString listed = DisplayText::count(listedCount, language);
    switch (language) {
    case Language::German:
        return cut ? u"%1 in %2; nur die neuesten %3 aufgeführt"_s.arg(files, scan.rootName, listed)
                   : u"%1 in %2"_s.arg(files, scan.rootName);
    case Language::French:
        return cut ? u"%1 dans %2 ; seuls les %3 plus récents sont listés"_s.arg(files, scan.rootName, listed)
                   : u"%1 dans %2"_s.arg(files, scan.rootName);
    // Leaves the switch for the return below, which thus also serves a value that has no case of
    // its own.
    case Language::English:
        break;
    }
    return cut ? u"%1 in %2; the newest %3 listed"_s.arg(files, scan.rootName, listed)
               : u"%1 in %2"_s.arg(files, scan.rootName);
}

QMap<QString, qint64> sectionTotals(const FolderScan &scan, const QDateTime &now)
{
    // A section that is missing from the map is listed in full.
    QMap<QString, qint64> totals;
    const qint64 listed = std::max<qint64>(scan.listedCount, scan.newest.size());
    if (listed < scan.fileCount)
        totals.insert(AppSection(AppSection::files).rawValue(), scan.fileCount);
    if (std::max<qint64>(scan.sharedListedCount, scan.newestShared.size()) < scan.sharedCount)
        totals.insert(AppSection(AppSection::shared).rawValue(), scan.sharedCount);
    // Recent lists the newest files of the week, as far as `newest` reaches.
    const qint64 weekStartMs = now.toMSecsSinceEpoch() - FolderScan::recentWithinMs;
    qint64 recentListed = 0;
    // Counts the leading rows that fall within the week. If `newest` holds 1000 rows, all of this
    // week, and recentCount is 1200, Recent gets the total 1200. If the loop stops after 300 and
    // recentCount is 300, Recent is complete even though Files may be cut. This needs the rows
    // themselves: for a scan without them it counts 0, whatever listedCount says.
    for (qsizetype i = 0; i < scan.newest.size() && scan.newest.record(i).modifiedMs >= weekStartMs; ++i)
        ++recentListed;
    if (recentListed < scan.recentCount)
        totals.insert(AppSection(AppSection::recent).rawValue(), scan.recentCount);
    return totals;
}

QList<Metric> metrics(const FolderScan &scan, const VolumeUsage &volume, DisplayText::Language language)
{
    // The three tables below fill these fields by position, so a new field must go to the same
    // place in each. `free` and `in` must keep their %1, which arg() replaces.
    struct Words
    {
        QString files, total, shared, inShared, inPublicBuckets, storage, free, in, noQuotaKnown, recent,
            thisWeek;
    };
    // In English each figure is labelled with the title of its section.
    static const Words english { AppSection(AppSection::files).title(),
                                 u"total"_s,
                                 AppSection(AppSection::shared).title(),
                                 u"in Shared"_s,
                                 u"in public buckets"_s,
                                 AppSection(AppSection::storage).title(),
                                 u"%1 free"_s,
                                 u"in %1"_s,
                                 u"no quota known"_s,
                                 AppSection(AppSection::recent).title(),
                                 u"this week"_s };
    static const Words german { u"Dateien"_s,
                                u"insgesamt"_s,
                                u"Geteilt"_s,
                                u"in Shared"_s,
                                u"in öffentlichen Buckets"_s,
                                u"Speicher"_s,
                                u"%1 frei"_s,
                                u"in %1"_s,
                                u"kein Kontingent bekannt"_s,
                                u"Zuletzt"_s,
                                u"diese Woche"_s };
    static const Words french { u"Fichiers"_s,
                                u"au total"_s,
                                u"Partagés"_s,
                                u"dans Shared"_s,
                                u"dans des buckets publics"_s,
                                u"Stockage"_s,
                                u"%1 libres"_s,
                                u"dans %1"_s,
                                u"aucun quota connu"_s,
                                u"Récents"_s,
                                u"cette semaine"_s };
    const Words &words = language == DisplayText::Language::German ? german
        : language == DisplayText::Language::French                ? french
                                                                   : english;

    const bool buckets = scan.source == FolderScan::Source::s3Buckets;
    // The folder's own bytes: the disk's usage would rise and fall with other programs' files.
    Metric storage { u"storage"_s, words.storage, DisplayText::fileSize(scan.totalBytes, language), {} };
    // A total of 0 stands for a size that is not known; the detail then names the folder or says
    // that there is no known quota.
    if (volume.totalBytes > 0) {
        // Usage can exceed the total: 103 GB used of 100 GB shows 0 B free, not a negative size.
        const qint64 left = std::max<qint64>(0, volume.totalBytes - volume.usedBytes);
        storage.detail = words.free.arg(DisplayText::fileSize(left, language));
    } else {
        // A gateway keeps its quota to itself unless the key may read its user's figures.
        storage.detail = buckets ? words.noQuotaKnown : words.in.arg(scan.rootName);
    }
    // The ids are the same in every language; only labels, figures and details change.
    return {
        Metric { u"files"_s, words.files, DisplayText::count(scan.fileCount, language), words.total },
        // Where the files lie is known, not with whom they are shared: below Shared, or in a
        // bucket anyone may read.
        Metric { u"shared"_s, words.shared, DisplayText::count(scan.sharedCount, language),
                 buckets ? words.inPublicBuckets : words.inShared },
        storage,
        Metric { u"recent"_s, words.recent, DisplayText::count(scan.recentCount, language), words.thisWeek },
    };
}

AppSnapshot build(const FolderScan &scan, const QString &ownerName, const VolumeUsage &volume,
                  const QDateTime &now, DisplayText::Language language)
{
    AppSnapshot snapshot;
    snapshot.ownerName = ownerName;
    snapshot.headline = headline(scan, language);
    snapshot.metrics = metrics(scan, volume, language);
    snapshot.sectionTotals = sectionTotals(scan, now);

    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QString files = AppSection(AppSection::files).rawValue();
    // The order of the lists matters: FolderSnapshotDocuments writes its rows as files, shared,
    // recent, and then the buckets.
    for (const ScannedFile &file : scan.newest)
        snapshot.items.append(fileItem(file, files, scan.rootName, now));
    const QString shared = AppSection(AppSection::shared).rawValue();
    for (const ScannedFile &file : scan.newestShared)
        snapshot.items.append(fileItem(file, shared, scan.rootName, now));
    const QString recent = AppSection(AppSection::recent).rawValue();
    // The newest files are also the newest changed this week, so Recent is a prefix of them.
    for (const ScannedFile &file : scan.newest) {
        // A file exactly recentWithinMs old still belongs, as in the loop of sectionTotals(), so
        // the rows and the total agree on the limit.
        if (file.modifiedMs < nowMs - FolderScan::recentWithinMs)
            break;
        FeedItem item = fileItem(file, recent, scan.rootName, now);
        // Strictly newer: a file exactly newWithinMs old is no longer unread, while one dated in
        // the future is.
        if (file.modifiedMs > nowMs - FolderScan::newWithinMs)
            item.unread = true;
        snapshot.items.append(item);
    }
    const QString storage = AppSection(AppSection::storage).rawValue();
    // Buckets have to stay behind the file rows. A build from a scan without rows leaves them as
    // the first items, and FolderSnapshotDocuments inserts its file rows in front of them.
    for (const FolderBucket &bucket : scan.buckets) {
        FeedItem item;
        item.id = storage.toLower() + u'/' + bucket.name;
        item.section = storage;
        item.title = bucket.name;
        // `language` is not passed on here, nor in fileItem(), so that rows can be shared between
        // the documents of all languages.
        item.subtitle
            = DisplayText::fileSize(bucket.bytes) + separator + DisplayText::files(bucket.fileCount);
        item.meta = QString();
        snapshot.items.append(item);
    }
    return snapshot;
}

} // namespace FolderSnapshotBuilder
