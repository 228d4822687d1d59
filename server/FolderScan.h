#pragma once

#include "FolderBucket.h"
#include "ScannedFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one walk over a folder found. Counts cover every readable regular file;
// the lists are bounded.
struct FolderScan
{
    // A file changed within a week before the scan's "now" is recent; within its last
    // day, it is also new (unread).
    static constexpr qint64 newWithinMs = 24LL * 60 * 60 * 1000;
    static constexpr qint64 recentWithinMs = 7 * newWithinMs;

    // The top-level folder whose files count as shared, in a folder or WebDAV walk.
    static constexpr char sharedFolderName[] = "Shared";

    // What was walked, which says what "shared" means and where the storage figure lies.
    enum class Source
    {
        folder, // a local folder or a WebDAV collection: shared files lie below Shared
        s3Buckets, // S3 buckets: shared objects lie in buckets anyone may read
    };

    Source source = Source::folder;
    QString rootName; // the folder's own name, as a person would call it
    qint64 fileCount = 0;
    qint64 totalBytes = 0;
    qint64 sharedCount = 0; // files below <folder>/Shared
    qint64 recentCount = 0; // files changed within the week before the scan's "now"
    qint64 skippedCount = 0; // entries that could not be read
    qint64 beyondPathLimit = 0; // folders whose path is too long to open (PATH_MAX), so not walked
    qint64 listedCount = 0; // how many files `newest` held: fewer than fileCount when the bound cut it
    qint64 sharedListedCount = 0; // the same for `newestShared` and sharedCount
    ScannedFiles newest; // newest first
    ScannedFiles newestShared; // newest first, only below <folder>/Shared
    QList<FolderBucket> buckets; // largest first
    QStringList watchableFolders; // absolute paths of the folder and its upper levels
};
