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
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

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
    if (canonical.isEmpty())
        canonical = info.absoluteFilePath();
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
    FolderScanTally tally(now, listLimit);
    std::set<std::pair<dev_t, ino_t>> visited;

    std::vector<PendingFolder> pending { PendingFolder {} };
    while (!pending.empty()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();

        const int fd = folder.path.isEmpty()
            ? ::dup(rootFd)
            : ::openat(rootFd, folder.path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Folders are opened by their path from the root, which the system bounds.
            if (errno == ENAMETOOLONG)
                tally.addBeyondPathLimit();
            else
                tally.addSkipped();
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
            tally.addSkipped();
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
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                tally.addSkipped();
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                PendingFolder child;
                child.path = folder.path.isEmpty() ? QByteArray(name) : folder.path + '/' + name;
                child.depth = folder.depth + 1;
                child.bucket = folder.bucket;
                child.shared = folder.shared;
                if (folder.path.isEmpty()) {
                    child.bucket = tally.addBucket(QByteArray(name));
                    child.shared = std::strcmp(name, "Shared") == 0;
                }
                pending.push_back(std::move(child));
            } else if (S_ISREG(st.st_mode)) {
                if (::faccessat(dirFd, name, R_OK, AT_EACCESS) != 0) {
                    tally.addSkipped();
                    continue;
                }
                tally.addFile(folder.path, QByteArray(name), st.st_size, modifiedMs(st), folder.bucket,
                              folder.shared);
            }
            // Symbolic links, sockets, pipes and devices are not files a person stores.
        }
        ::closedir(dir);
    }
    ::close(rootFd);

    FolderScan scanned = tally.take();
    scanned.rootName = result.rootName;
    scanned.watchableFolders = std::move(result.watchableFolders);
    return scanned;
}

} // namespace FolderScanner
