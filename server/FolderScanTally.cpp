#include "FolderScanTally.h"

#include "DisplayText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr qint64 weekMs = 7LL * 24 * 60 * 60 * 1000;

// A file kept for the lists.
struct Candidate
{
    QByteArray folder;
    QByteArray name;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

bool newerThan(const Candidate &a, const Candidate &b)
{
    if (a.modifiedMs != b.modifiedMs)
        return a.modifiedMs > b.modifiedMs;
    if (a.folder != b.folder)
        return a.folder < b.folder;
    return a.name < b.name;
}

// The newest `limit` files seen so far; the oldest of them sits at the front of the heap.
class NewestFiles
{
public:
    explicit NewestFiles(int limit)
        : m_limit(std::max(0, limit))
    { }

    void offer(const QByteArray &folder, const QByteArray &name, qint64 size, qint64 modifiedMs)
    {
        if (m_limit == 0)
            return;
        if (std::ssize(m_heap) == m_limit) {
            const Candidate &oldest = m_heap.front();
            if (modifiedMs < oldest.modifiedMs)
                return;
            Candidate candidate { folder, name, size, modifiedMs };
            if (!newerThan(candidate, oldest))
                return;
            std::pop_heap(m_heap.begin(), m_heap.end(), newerThan);
            m_heap.back() = std::move(candidate);
        } else {
            m_heap.push_back(Candidate { folder, name, size, modifiedMs });
        }
        std::push_heap(m_heap.begin(), m_heap.end(), newerThan);
    }

    QList<ScannedFile> takeSorted()
    {
        std::sort(m_heap.begin(), m_heap.end(), newerThan);
        QList<ScannedFile> files;
        files.reserve(std::ssize(m_heap));
        for (const Candidate &candidate : m_heap) {
            ScannedFile file;
            file.folder = DisplayText::fileName(candidate.folder);
            file.name = DisplayText::fileName(candidate.name);
            file.path = file.folder.isEmpty() ? file.name : file.folder + u'/' + file.name;
            file.size = candidate.size;
            file.modifiedMs = candidate.modifiedMs;
            files.append(file);
        }
        m_heap.clear();
        return files;
    }

private:
    std::vector<Candidate> m_heap;
    qsizetype m_limit;
};

} // namespace

struct FolderScanTally::Lists
{
    NewestFiles newest;
    NewestFiles newestShared;
    std::vector<FolderBucket> buckets;
};

FolderScanTally::FolderScanTally(const QDateTime &now, int listLimit)
    : m_lists(new Lists { NewestFiles(listLimit), NewestFiles(listLimit), {} })
    , m_recentSinceMs(now.toMSecsSinceEpoch() - weekMs)
    , m_listLimit(listLimit)
{ }

FolderScanTally::~FolderScanTally() = default;

int FolderScanTally::addBucket(const QByteArray &name)
{
    m_lists->buckets.push_back(FolderBucket { DisplayText::fileName(name), 0, 0 });
    return int(m_lists->buckets.size()) - 1;
}

void FolderScanTally::addFile(const QByteArray &folder, const QByteArray &name, qint64 size,
                              qint64 modifiedMs, int bucket, bool shared)
{
    ++m_scan.fileCount;
    m_scan.totalBytes += size;
    if (modifiedMs >= m_recentSinceMs)
        ++m_scan.recentCount;
    if (bucket >= 0 && bucket < std::ssize(m_lists->buckets)) {
        m_lists->buckets[bucket].bytes += size;
        ++m_lists->buckets[bucket].fileCount;
    }
    m_lists->newest.offer(folder, name, size, modifiedMs);
    if (shared) {
        ++m_scan.sharedCount;
        m_lists->newestShared.offer(folder, name, size, modifiedMs);
    }
}

void FolderScanTally::addSkipped(qint64 count)
{
    m_scan.skippedCount += count;
}

void FolderScanTally::addBeyondPathLimit()
{
    ++m_scan.beyondPathLimit;
}

FolderScan FolderScanTally::take()
{
    FolderScan result = std::move(m_scan);
    m_scan = FolderScan();
    result.newest = m_lists->newest.takeSorted();
    result.newestShared = m_lists->newestShared.takeSorted();
    std::vector<FolderBucket> &buckets = m_lists->buckets;
    std::sort(buckets.begin(), buckets.end(), [](const FolderBucket &a, const FolderBucket &b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
    });
    if (m_listLimit >= 0 && std::ssize(buckets) > m_listLimit)
        buckets.resize(m_listLimit);
    result.buckets = QList<FolderBucket>(buckets.begin(), buckets.end());
    buckets.clear();
    return result;
}
