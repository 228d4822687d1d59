#include "FolderScanner.h"

#include "DisplayText.h"
#include "Models/LocalizedError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 weekMs = 7LL * 24 * 60 * 60 * 1000;

// A file kept for the lists; names stay raw bytes until the file is known to be kept.
struct Candidate
{
    QByteArray folder; // relative, raw bytes
    QByteArray name;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

bool newerThan(const Candidate &a, const Candidate &b)
{
    if (a.modifiedMs != b.modifiedMs) {
        return a.modifiedMs > b.modifiedMs;
    }
    if (a.folder != b.folder) {
        return a.folder < b.folder;
    }
    return a.name < b.name;
}

// The newest `limit` files seen so far; the oldest of them sits at the front of the heap.
class NewestFiles
{
public:
    explicit NewestFiles(int limit)
        : m_limit(std::max(0, limit))
    { }

    void offer(const QByteArray &folder, const char *name, qint64 size, qint64 modifiedMs)
    {
        if (m_limit == 0) {
            return;
        }
        if (std::ssize(m_heap) == m_limit) {
            const Candidate &oldest = m_heap.front();
            if (modifiedMs < oldest.modifiedMs) {
                return;
            }
            Candidate candidate { folder, QByteArray(name), size, modifiedMs };
            if (!newerThan(candidate, oldest)) {
                return;
            }
            std::pop_heap(m_heap.begin(), m_heap.end(), newerThan);
            m_heap.back() = std::move(candidate);
        } else {
            m_heap.push_back(Candidate { folder, QByteArray(name), size, modifiedMs });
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

struct PendingFolder
{
    QByteArray path; // relative to the root, raw bytes; empty for the root
    int depth = 0;
    int bucket = -1;
    bool shared = false;
};

qint64 modifiedMs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QString rootDisplayName(const QString &root)
{
    const QFileInfo info(root);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = info.absoluteFilePath();
    }
    const QString name = QFileInfo(canonical).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(canonical) : name;
}

bool isValidUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

namespace FolderScanner {

FolderScan scan(const QString &root, const QDateTime &now, int listLimit, const std::atomic_bool *cancel)
{
    const QByteArray encodedRoot = QFile::encodeName(root);
    const int rootFd = ::open(encodedRoot.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        throw LocalizedError(
            u"Cannot read the folder %1: %2"_s.arg(root, QString::fromLocal8Bit(std::strerror(errno))));
    }

    FolderScan result;
    result.rootName = rootDisplayName(root);
    const QString absoluteRoot = QFileInfo(root).absoluteFilePath();
    const qint64 recentSinceMs = now.toMSecsSinceEpoch() - weekMs;

    NewestFiles newest(listLimit);
    NewestFiles newestShared(listLimit);
    std::vector<FolderBucket> buckets;
    std::set<std::pair<dev_t, ino_t>> visited;

    std::vector<PendingFolder> pending { PendingFolder {} };
    while (!pending.empty()) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            break;
        }
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();

        const int fd = folder.path.isEmpty()
            ? ::dup(rootFd)
            : ::openat(rootFd, folder.path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Folders are opened by their path from the root, which the system bounds.
            ++(errno == ENAMETOOLONG ? result.beyondPathLimit : result.skippedCount);
            continue;
        }
        struct stat folderStat;
        if (::fstat(fd, &folderStat) != 0 || !visited.emplace(folderStat.st_dev, folderStat.st_ino).second) {
            ::close(fd);
            continue;
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            ++result.skippedCount;
            continue;
        }
        if (folder.depth <= watchDepth && result.watchableFolders.size() < maxWatchableFolders
            && isValidUtf8(folder.path)) {
            result.watchableFolders.append(
                folder.path.isEmpty() ? absoluteRoot : absoluteRoot + u'/' + QString::fromUtf8(folder.path));
        }

        const int dirFd = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            struct stat st;
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++result.skippedCount;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                PendingFolder child;
                child.path = folder.path.isEmpty() ? QByteArray(name) : folder.path + '/' + name;
                child.depth = folder.depth + 1;
                child.bucket = folder.bucket;
                child.shared = folder.shared;
                if (folder.path.isEmpty()) {
                    child.bucket = int(buckets.size());
                    buckets.push_back(FolderBucket { DisplayText::fileName(name), 0, 0 });
                    child.shared = std::strcmp(name, "Shared") == 0;
                }
                pending.push_back(std::move(child));
            } else if (S_ISREG(st.st_mode)) {
                if (::faccessat(dirFd, name, R_OK, AT_EACCESS) != 0) {
                    ++result.skippedCount;
                    continue;
                }
                const qint64 modified = modifiedMs(st);
                ++result.fileCount;
                result.totalBytes += st.st_size;
                if (modified >= recentSinceMs) {
                    ++result.recentCount;
                }
                if (folder.bucket >= 0) {
                    buckets[folder.bucket].bytes += st.st_size;
                    ++buckets[folder.bucket].fileCount;
                }
                newest.offer(folder.path, name, st.st_size, modified);
                if (folder.shared) {
                    ++result.sharedCount;
                    newestShared.offer(folder.path, name, st.st_size, modified);
                }
            }
            // Symbolic links, sockets, pipes and devices are not files a person stores.
        }
        ::closedir(dir);
    }
    ::close(rootFd);

    result.newest = newest.takeSorted();
    result.newestShared = newestShared.takeSorted();
    std::sort(buckets.begin(), buckets.end(), [](const FolderBucket &a, const FolderBucket &b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
    });
    if (listLimit >= 0 && std::ssize(buckets) > listLimit) {
        buckets.resize(listLimit);
    }
    result.buckets = QList<FolderBucket>(buckets.begin(), buckets.end());
    return result;
}

} // namespace FolderScanner
