#include "FolderSnapshotBuilder.h"

#include "DisplayText.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

// The subtitle's "·" is U+00B7, as in "2.1 MB · Documents/Reports".
const QString separator = u" \u00B7 "_s;

FeedItem fileItem(const ScannedFile &file, const QString &section, const QString &rootName,
                  const QDateTime &now)
{
    FeedItem item;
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

AppSnapshot build(const FolderScan &scan, const QString &ownerName, const VolumeUsage &volume,
                  const QDateTime &now)
{
    AppSnapshot snapshot;
    snapshot.ownerName = ownerName;
    snapshot.headline = u"%1 in %2"_s.arg(DisplayText::files(scan.fileCount), scan.rootName);

    Metric storage { u"storage"_s, u"Storage"_s, {}, {} };
    if (volume.totalBytes > 0) {
        storage.value = DisplayText::fileSize(volume.usedBytes);
        storage.detail = u"of %1"_s.arg(DisplayText::fileSize(volume.totalBytes));
    } else {
        storage.value = DisplayText::fileSize(scan.totalBytes);
        storage.detail = u"in %1"_s.arg(scan.rootName);
    }
    snapshot.metrics = {
        Metric { u"files"_s, u"Files"_s, DisplayText::count(scan.fileCount), u"total"_s },
        Metric { u"shared"_s, u"Shared"_s, DisplayText::count(scan.sharedCount), u"with others"_s },
        storage,
        Metric { u"recent"_s, u"Recent"_s, DisplayText::count(scan.recentCount), u"this week"_s },
    };

    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const ScannedFile &file : scan.newest)
        snapshot.items.append(fileItem(file, u"Files"_s, scan.rootName, now));
    for (const ScannedFile &file : scan.newestShared)
        snapshot.items.append(fileItem(file, u"Shared"_s, scan.rootName, now));
    // The newest files are also the newest changed this week, so Recent is a prefix of them.
    for (const ScannedFile &file : scan.newest) {
        if (file.modifiedMs < nowMs - 7 * dayMs)
            break;
        FeedItem item = fileItem(file, u"Recent"_s, scan.rootName, now);
        if (file.modifiedMs > nowMs - dayMs)
            item.unread = true;
        snapshot.items.append(item);
    }
    for (const FolderBucket &bucket : scan.buckets) {
        FeedItem item;
        item.id = u"storage/"_s + bucket.name;
        item.section = u"Storage"_s;
        item.title = bucket.name;
        item.subtitle
            = DisplayText::fileSize(bucket.bytes) + separator + DisplayText::files(bucket.fileCount);
        item.meta = QString();
        snapshot.items.append(item);
    }
    return snapshot;
}

} // namespace FolderSnapshotBuilder
