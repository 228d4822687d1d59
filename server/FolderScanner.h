#pragma once

#include "FolderScan.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstddef>

// Walks a folder for the storage dashboard. Symbolic links are never followed (neither
// to files nor to folders), so nothing outside the folder is touched and link loops
// cannot occur; a folder reached twice through a mount is entered once. Entries that
// cannot be read are counted as skipped. Names that are not valid UTF-8 are shown with
// replacement characters.
namespace FolderScanner {

// As many rows as the app lists and searches at ease.
inline constexpr int defaultListLimit = 1'000'000;
// Folders this deep below the root (the root itself is depth 0) are offered for watching.
inline constexpr int watchDepth = 2;
inline constexpr int maxWatchableFolders = 256;
// Top-level folders are walked in parallel, by at most this many threads (and no more than
// the machine has cores).
inline constexpr std::size_t maxWalkThreads = 4;

// Throws LocalizedError when the folder itself cannot be opened. When `cancel` becomes
// true the walk stops early and returns what it has.
FolderScan scan(const QString &root, const QDateTime &now, int listLimit = defaultListLimit,
                const std::atomic_bool *cancel = nullptr);

} // namespace FolderScanner
