/*
 * Collects what a walk finds and turns it into a FolderScan. Folders and buckets are registered
 * first and named by index when files are added; each file goes into the totals at once, and its
 * record into lists that are cut back now and then. Tallies can be joined with merge, and take
 * sorts, cuts and hands over the result, leaving the tally empty. Records hold offsets into one
 * block of names and indexes into the folder list, so whatever moves names or folders must adjust
 * the records too.
 */
#include "FolderScanTally.h"

#include "DisplayText.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using Record = ScannedFiles::Record;

struct Folder
{
    // Raw bytes as given; they are compared bytewise and never decoded here.
    QByteArray path;
    // Index into Lists::buckets, or -1 for a folder in no bucket.
    int bucket = -1;
    bool shared = false;
};

// Orders by unsigned bytes, and a path that is the start of another comes first: "ab" before
// "abc".
int compareBytes(QByteArrayView a, QByteArrayView b)
{
    // An empty path may have no data at all, which memcmp must not be given.
    const qsizetype common = std::min(a.size(), b.size());
    if (common > 0) {
        if (const int order = std::memcmp(a.data(), b.data(), std::size_t(common)))
            return order;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

struct FolderScanTally::Lists
{
    // The names of the files end to end, without separators; a record's offset and length cut its
    // own out.
    QByteArray names;
    std::vector<Folder> folders;
    std::vector<Record> files; // the candidates for the newest, unordered
    std::vector<Record> shared; // the same, only below <folder>/Shared
    std::vector<FolderBucket> buckets;
    int lastFolder = -1; // for files added by path: most come folder by folder

    // The view points into `names` and is good only until that changes.
    QByteArrayView nameOf(const Record &record) const
    {
        return QByteArrayView(names.constData() + record.nameOffset, record.nameLength);
    }

    // Newest first; then by folder, then by name, bytewise.
    auto newerByPath() const
    {
        return [this](const Record &a, const Record &b) {
            if (a.modifiedMs != b.modifiedMs)
                return a.modifiedMs > b.modifiedMs;
            if (a.folder != b.folder) {
                if (const int order = compareBytes(folders[a.folder].path, folders[b.folder].path))
                    return order < 0;
            }
            return compareBytes(nameOf(a), nameOf(b)) < 0;
        };
    }

    // Keeps the newest `limit` of a list that has grown past twice the bound, so that the
    // memory of a walk beyond the bound stays in proportion to the bound.
    void trim(qsizetype limit)
    {
        const auto newer = newerByPath();
        for (std::vector<Record> *list : { &files, &shared }) {
            if (qsizetype(list->size()) <= limit)
                continue;
            // Puts the newest `limit` records in front without sorting them, which is enough here
            // and cheaper.
            std::nth_element(list->begin(), list->begin() + limit, list->end(), newer);
            list->resize(std::size_t(limit));
        }
        // Copies the surviving names so that those of dropped files free their memory. `names`
        // must stay untouched until the loop ends, because nameOf reads from it. Folders are not
        // cut, so indexes from addFolder stay valid.
        QByteArray kept;
        for (std::vector<Record> *list : { &files, &shared }) {
            for (Record &record : *list) {
                const qint64 offset = kept.size();
                kept.append(nameOf(record));
                record.nameOffset = offset;
            }
        }
        names = std::move(kept);
    }
};

FolderScanTally::FolderScanTally(const QDateTime &now, int listLimit)
    : m_lists(new Lists)
    , m_recentSinceMs(now.toMSecsSinceEpoch() - FolderScan::recentWithinMs)
    , m_listLimit(std::max(0, listLimit))
{ }

// Defined here because deleting Lists needs its full definition.
FolderScanTally::~FolderScanTally() = default;

// The index returned is good until take, which sorts the buckets.
int FolderScanTally::addBucket(const QByteArray &name)
{
    m_lists->buckets.push_back(FolderBucket { DisplayText::fileName(name), 0, 0 });
    return int(m_lists->buckets.size()) - 1;
}

int FolderScanTally::addFolder(const QByteArray &path, int bucket, bool shared)
{
    m_lists->folders.push_back(Folder { path, bucket, shared });
    m_lists->lastFolder = int(m_lists->folders.size()) - 1;
    return m_lists->lastFolder;
}

void FolderScanTally::addFile(const QByteArray &folder, const QByteArray &name, qint64 size,
                              qint64 modifiedMs, int bucket, bool shared)
{
    Lists &lists = *m_lists;
    int index = lists.lastFolder;
    // Only the last folder is looked at. A path that comes back later is added again, which take
    // allows for by giving equal paths one rank.
    if (index < 0 || lists.folders[index].path != folder || lists.folders[index].bucket != bucket
        || lists.folders[index].shared != shared)
        index = addFolder(folder, bucket, shared);
    addFile(index, name.constData(), name.size(), size, modifiedMs);
}

void FolderScanTally::addFile(int folder, const char *name, qsizetype nameLength, qint64 size,
                              qint64 modifiedMs)
{
    Lists &lists = *m_lists;
    const Folder &where = lists.folders[std::size_t(folder)];
    // The totals are counted before any bound applies, so they include files that the lists later
    // drop.
    ++m_scan.fileCount;
    m_scan.totalBytes += size;
    if (modifiedMs >= m_recentSinceMs)
        ++m_scan.recentCount;
    if (where.bucket >= 0 && where.bucket < std::ssize(lists.buckets)) {
        lists.buckets[where.bucket].bytes += size;
        ++lists.buckets[where.bucket].fileCount;
    }
    // With no lists to fill, neither name nor record is stored.
    if (m_listLimit == 0) {
        m_scan.sharedCount += where.shared ? 1 : 0;
        return;
    }
    // The offset is the size of `names` before the append, so the record has to be built first.
    const Record record { size, modifiedMs, lists.names.size(), quint32(folder), quint32(nameLength) };
    lists.names.append(name, nameLength);
    lists.files.push_back(record);
    if (where.shared) {
        ++m_scan.sharedCount;
        lists.shared.push_back(record);
    }
    // With a limit of 1,000 this trims at 3,025 files and again after 2,025 more, so the cost is
    // spread out. The shared list is never longer than `files`, so one test bounds both.
    if (std::ssize(lists.files) > 2 * qsizetype(m_listLimit) + 1024)
        lists.trim(m_listLimit);
}

void FolderScanTally::addSkipped(qint64 count)
{
    m_scan.skippedCount += count;
}

void FolderScanTally::addBeyondPathLimit()
{
    ++m_scan.beyondPathLimit;
}

// Appends the other tally's data behind this one's, so indexes given out here stay valid, while
// those from `other` do not. `other` must be a different tally and ends up empty. If its limit was
// smaller, files it has already dropped cannot come back.
void FolderScanTally::merge(FolderScanTally &other)
{
    Lists &lists = *m_lists;
    Lists &theirs = *other.m_lists;
    const qint64 nameOffset = lists.names.size();
    const quint32 folderOffset = quint32(lists.folders.size());
    const int bucketOffset = int(lists.buckets.size());
    lists.names.append(theirs.names);
    for (Folder &folder : theirs.folders) {
        if (folder.bucket >= 0)
            folder.bucket += bucketOffset;
        lists.folders.push_back(std::move(folder));
    }
    for (auto [mine, added] :
         { std::pair { &lists.files, &theirs.files }, std::pair { &lists.shared, &theirs.shared } }) {
        mine->reserve(mine->size() + added->size());
        for (Record record : *added) {
            // With 500 bytes of names and 3 folders here before, a record at offset 20 in folder 1
            // moves to offset 520 in folder 4.
            record.nameOffset += nameOffset;
            record.folder += folderOffset;
            mine->push_back(record);
        }
    }
    lists.buckets.insert(lists.buckets.end(), theirs.buckets.begin(), theirs.buckets.end());
    lists.lastFolder = -1;
    m_scan.fileCount += other.m_scan.fileCount;
    m_scan.totalBytes += other.m_scan.totalBytes;
    m_scan.sharedCount += other.m_scan.sharedCount;
    m_scan.recentCount += other.m_scan.recentCount;
    m_scan.skippedCount += other.m_scan.skippedCount;
    m_scan.beyondPathLimit += other.m_scan.beyondPathLimit;
    other.m_scan = FolderScan();
    other.m_lists = std::make_unique<Lists>();
    if (std::ssize(lists.files) > 2 * qsizetype(m_listLimit) + 1024)
        lists.trim(m_listLimit);
}

FolderScan FolderScanTally::take()
{
    FolderScan result = std::move(m_scan);
    m_scan = FolderScan();
    Lists &lists = *m_lists;

    // Folders ranked by path once, so that ordering the files compares numbers; equal
    // paths (a folder given twice) share a rank.
    std::vector<quint32> byPath(lists.folders.size());
    std::iota(byPath.begin(), byPath.end(), 0u);
    std::sort(byPath.begin(), byPath.end(), [&](quint32 a, quint32 b) {
        return compareBytes(lists.folders[a].path, lists.folders[b].path) < 0;
    });
    std::vector<quint32> rank(lists.folders.size());
    for (std::size_t i = 0; i < byPath.size(); ++i) {
        const bool same = i > 0 && lists.folders[byPath[i]].path == lists.folders[byPath[i - 1]].path;
        rank[byPath[i]] = same ? rank[byPath[i - 1]] : quint32(i);
    }
    const auto newer = [&](const Record &a, const Record &b) {
        if (a.modifiedMs != b.modifiedMs)
            return a.modifiedMs > b.modifiedMs;
        if (rank[a.folder] != rank[b.folder])
            return rank[a.folder] < rank[b.folder];
        return compareBytes(lists.nameOf(a), lists.nameOf(b)) < 0;
    };
    // Has to happen before the names are moved out below, as the comparison reads them.
    for (std::vector<Record> *list : { &lists.files, &lists.shared }) {
        if (std::ssize(*list) > m_listLimit) {
            std::nth_element(list->begin(), list->begin() + m_listLimit, list->end(), newer);
            list->resize(std::size_t(m_listLimit));
        }
        std::sort(list->begin(), list->end(), newer);
    }

    // Both lists share this store, and the records' offsets and folder indexes fit it unchanged.
    auto store = std::make_shared<ScannedFiles::Store>();
    store->names = std::move(lists.names);
    store->folders.reserve(lists.folders.size());
    for (Folder &folder : lists.folders)
        store->folders.push_back(std::move(folder.path));
    // Read before the lists are moved away.
    result.listedCount = qint64(lists.files.size());
    result.sharedListedCount = qint64(lists.shared.size());
    result.newest = ScannedFiles(store, std::move(lists.files));
    result.newestShared = ScannedFiles(store, std::move(lists.shared));

    std::vector<FolderBucket> &buckets = lists.buckets;
    std::sort(buckets.begin(), buckets.end(), [](const FolderBucket &a, const FolderBucket &b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
    });
    // Buckets obey the same limit as the files; the smallest go first.
    if (std::ssize(buckets) > m_listLimit)
        buckets.resize(m_listLimit);
    result.buckets = QList<FolderBucket>(buckets.begin(), buckets.end());
    // The old lists have been moved from. New ones let the tally start again, with folders and
    // buckets to be registered anew.
    m_lists = std::make_unique<Lists>();
    return result;
}
