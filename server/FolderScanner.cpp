/*
 * Walks a folder tree through POSIX descriptors and turns it into one FolderScan. scan() opens the
 * root and lists its top level on the calling thread; workers then draw the top-level folders one
 * by one from a shared counter. Each worker fills a tally and a watch list of its own, so the set
 * of visited folders is the one thing behind a lock. Once the threads are joined, the tallies are
 * merged and the watch list is sorted, so its order does not depend on which thread found a
 * folder.
 */
#include "FolderScanner.h"

#include "FolderScanTally.h"
#include "Models/LocalizedError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct PendingFolder
{
    QByteArray path; // relative to the root, raw bytes; empty for the root
    int depth = 0;
    // Stays -1 for the root, so files directly in it belong to no bucket.
    int bucket = -1;
    bool shared = false;
};

// Cuts to whole milliseconds: 5 s and 1,999,999 ns give 5001. Widening before the multiplication
// keeps a 32-bit time_t from overflowing.
qint64 modifiedMs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QString rootDisplayName(const QString &root)
{
    const QFileInfo info(root);
    QString canonical = info.canonicalFilePath();
    // The canonical path is empty when it cannot be resolved, for instance because the folder has
    // just gone.
    if (canonical.isEmpty())
        canonical = info.absoluteFilePath();
    const QString name = QFileInfo(canonical).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(canonical) : name;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // An invalid byte decodes to U+FFFD and comes back as other bytes (FF becomes EF BF BD), so
    // only valid UTF-8 survives the round trip.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Who the walk runs as, to tell from a file's mode whether it may be read without asking
// the kernel once more per file.
class Reader
{
public:
    Reader()
        : m_uid(::geteuid())
        , m_gid(::getegid())
    {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            // The first call only counts. Should the second fail with -1, the list ends up empty
            // and mayRead() leaves group matches to the kernel.
            m_groups.resize(std::size_t(count));
            m_groups.resize(std::size_t(std::max(0, ::getgroups(count, m_groups.data()))));
        }
    }

    bool mayRead(int dirFd, const char *name, const struct stat &st) const
    {
        if (m_uid == 0)
            return true;
        // The first class that matches decides, as in the kernel: with mode 0044 the owner does
        // not profit from the bit for others, and the question goes on to faccessat().
        mode_t bit = S_IROTH;
        if (st.st_uid == m_uid)
            bit = S_IRUSR;
        else if (st.st_gid == m_gid
                 || std::find(m_groups.begin(), m_groups.end(), st.st_gid) != m_groups.end())
            bit = S_IRGRP;
        if (st.st_mode & bit)
            return true;
        // An access control list may still grant it: the kernel knows.
        return ::faccessat(dirFd, name, R_OK, AT_EACCESS) == 0;
    }

private:
    uid_t m_uid;
    gid_t m_gid;
    std::vector<gid_t> m_groups;
};

// What the walkers of one scan share.
struct Shared
{
    int rootFd = -1;
    const Reader *reader = nullptr;
    const std::atomic_bool *cancel = nullptr;
    std::mutex lock; // guards visited
    std::set<std::pair<dev_t, ino_t>> visited;

    bool firstVisit(const struct stat &st)
    {
        // Test and insertion are one step under the lock, so two threads that reach the same
        // folder cannot both enter it.
        const std::lock_guard guard(lock);
        return visited.emplace(st.st_dev, st.st_ino).second;
    }
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

struct Watchable
{
    int depth;
    QByteArray path;
    friend bool operator<(const Watchable &a, const Watchable &b)
    {
        // Shallow folders sort first, so the cut at maxWatchableFolders drops the deepest ones.
        return a.depth != b.depth ? a.depth < b.depth : a.path < b.path;
    }
};

// Walks the folders below `start` (depth first), adding what it finds to `tally`. Folders
// are opened by their path from the root, which the system bounds; entries are read
// relative to their folder's descriptor. The root itself is walked without descending:
// its folders become `topLevel`.
void walk(PendingFolder start, Shared &shared, FolderScanTally &tally, std::vector<Watchable> &watch,
          std::vector<PendingFolder> *topLevel)
{
    // A stack on the heap instead of recursion: deep trees do not use up the thread's stack, and
    // no parent's descriptor stays open while its children are read.
    std::vector<PendingFolder> pending { std::move(start) };
    while (!pending.empty()) {
        if (shared.cancelled())
            break;
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();

        const bool isRoot = folder.path.isEmpty();
        // The root is duplicated because closedir() closes what it is given, and the other walkers
        // still need rootFd. O_NOFOLLOW makes the open fail if the folder itself has become a link
        // since its parent was read.
        const int fd = isRoot ? ::dup(shared.rootFd)
                              : ::openat(shared.rootFd, folder.path.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENAMETOOLONG)
                tally.addBeyondPathLimit();
            else
                tally.addSkipped();
            continue;
        }
        struct stat folderStat;
        if (::fstat(fd, &folderStat) != 0 || !shared.firstVisit(folderStat)) {
            ::close(fd);
            continue;
        }
        // On success the stream owns fd, and closedir() below releases both.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            tally.addSkipped();
            continue;
        }
        if (folder.depth <= FolderScanner::watchDepth)
            watch.push_back(Watchable { folder.depth, folder.path });

        const int dirFd = ::dirfd(dir);
        // The tally hears of a folder at its first readable file, so folders without one get no
        // number.
        int folderIndex = -1;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (isDotOrDotDot(name))
                continue;
            // Links, sockets, pipes and devices are not files a person stores: no need to
            // ask the kernel about them when the folder already says what they are.
            if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_DIR && entry->d_type != DT_REG)
                continue;
            struct stat st;
            // Describes a link itself, so one that came through as DT_UNKNOWN is neither directory
            // nor regular file below and drops out uncounted.
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                tally.addSkipped();
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                PendingFolder child;
                // The path must not begin with '/': openat() would then ignore rootFd and start at
                // the system's root.
                child.path = isRoot ? QByteArray(name) : folder.path + '/' + name;
                child.depth = folder.depth + 1;
                child.bucket = folder.bucket;
                child.shared = folder.shared;
                if (isRoot) {
                    // Decided by the exact top-level name and inherited from there; a folder of
                    // that name further down does not turn the flag on.
                    child.shared = std::strcmp(name, FolderScan::sharedFolderName) == 0;
                    if (topLevel) {
                        topLevel->push_back(std::move(child));
                        continue;
                    }
                    child.bucket = tally.addBucket(QByteArray(name));
                }
                pending.push_back(std::move(child));
            } else if (S_ISREG(st.st_mode)) {
                if (!shared.reader->mayRead(dirFd, name, st)) {
                    tally.addSkipped();
                    continue;
                }
                if (folderIndex < 0)
                    folderIndex = tally.addFolder(folder.path, folder.bucket, folder.shared);
                tally.addFile(folderIndex, name, qsizetype(std::strlen(name)), st.st_size, modifiedMs(st));
            }
        }
        ::closedir(dir);
    }
}

// The walk of one top-level folder and everything below it.
void walkTopLevel(PendingFolder folder, Shared &shared, FolderScanTally &tally, std::vector<Watchable> &watch)
{
    // Must come before the walk, since subfolders copy the number, and from the same tally, which
    // gave it.
    folder.bucket = tally.addBucket(folder.path);
    walk(std::move(folder), shared, tally, watch, nullptr);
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

    const Reader reader;
    Shared shared;
    shared.rootFd = rootFd;
    shared.reader = &reader;
    shared.cancel = cancel;

    // The top level first, on this thread; then its folders, each whole on one thread.
    FolderScanTally tally(now, listLimit);
    std::vector<Watchable> watch;
    std::vector<PendingFolder> topLevel;
    walk(PendingFolder {}, shared, tally, watch, &topLevel);

    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores and 3 top-level folders this gives 3, the calling thread included; with no such
    // folder it gives 0 and `watches` is empty.
    const std::size_t threadCount = std::min<std::size_t>({ hardware, topLevel.size(), maxWalkThreads });
    std::atomic_size_t next = 0;
    const auto worker = [&](FolderScanTally &mine, std::vector<Watchable> &mineWatch) {
        // Each index is handed out once, and a thread done with a small folder simply takes the
        // next.
        for (std::size_t i = next++; i < topLevel.size(); i = next++)
            walkTopLevel(std::move(topLevel[i]), shared, mine, mineWatch);
    };
    std::vector<std::unique_ptr<FolderScanTally>> tallies;
    std::vector<std::vector<Watchable>> watches(threadCount);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < threadCount; ++i) {
        // Held by pointer so that a growing vector does not move a tally a running thread refers
        // to.
        tallies.push_back(std::make_unique<FolderScanTally>(now, listLimit));
        threads.emplace_back(worker, std::ref(*tallies.back()), std::ref(watches[i]));
    }
    worker(tally, watches.empty() ? watch : watches[0]);
    for (std::thread &thread : threads)
        thread.join();
    for (const auto &other : tallies)
        tally.merge(*other);
    ::close(rootFd);

    for (auto &more : watches)
        watch.insert(watch.end(), more.begin(), more.end());
    std::sort(watch.begin(), watch.end());
    FolderScan scanned = tally.take();
    scanned.rootName = rootDisplayName(root);
    const QString absoluteRoot = QFileInfo(root).absoluteFilePath();
    for (const Watchable &folder : watch) {
        if (scanned.watchableFolders.size() >= maxWatchableFolders)
            break;
        // Decoded with replacement characters, the path would no longer name the folder on disk.
        // Those passed over do not count towards the bound.
        if (!isValidUtf8(folder.path))
            continue;
        scanned.watchableFolders.append(
            folder.path.isEmpty() ? absoluteRoot : absoluteRoot + u'/' + QString::fromUtf8(folder.path));
    }
    return scanned;
}

} // namespace FolderScanner
