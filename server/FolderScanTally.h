#pragma once

#include "FolderScan.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

// Adds up the files one walk finds, whatever it walks (a local folder or a WebDAV
// collection), so that both give the same counts, lists and order. Names stay raw bytes
// in one buffer until the lists are read; they are shown as UTF-8 with replacement
// characters. Tallies of parts of one walk (its top-level folders, walked in parallel)
// are merged into one.
class FolderScanTally
{
public:
    FolderScanTally(const QDateTime &now, int listLimit);
    ~FolderScanTally();
    FolderScanTally(const FolderScanTally &) = delete;
    FolderScanTally &operator=(const FolderScanTally &) = delete;

    // A top-level folder; gives the bucket number its files are added to.
    int addBucket(const QByteArray &name);
    // `folder` is the '/'-separated path of the containing folder, empty at the top;
    // `bucket` is -1 for files at the top.
    void addFile(const QByteArray &folder, const QByteArray &name, qint64 size, qint64 modifiedMs, int bucket,
                 bool shared);
    // The same in two steps, for a walker that knows when it enters a folder: the folder's
    // number, then each file in it.
    int addFolder(const QByteArray &path, int bucket, bool shared);
    void addFile(int folder, const char *name, qsizetype nameLength, qint64 size, qint64 modifiedMs);
    void addSkipped(qint64 count = 1);
    // A folder whose path is too long to open: not walked, counted apart.
    void addBeyondPathLimit();

    // Adds another tally of the same walk (same now, same bound) to this one; `other` is
    // left empty.
    void merge(FolderScanTally &other);

    // The scan so far; `rootName` and `watchableFolders` are the walker's to fill in.
    FolderScan take();

private:
    struct Lists;
    FolderScan m_scan;
    std::unique_ptr<Lists> m_lists;
    qint64 m_recentSinceMs = 0;
    int m_listLimit = 0;
};
