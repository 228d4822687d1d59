#pragma once

#include "FolderScanner.h"
#include "WebDavScan.h"
#include "WebDavSettings.h"

#include <QDateTime>

#include <atomic>

// Walks a WebDAV collection with PROPFIND, one level (Depth: 1) per request, a few requests
// at once, and adds up what it finds exactly as the folder walk does. Runs its own event
// loop, so it can run on a worker thread. Collections deeper than the settings allow are not
// listed and the walk stops at the entry bound; both are reported in the notes. A
// subcollection that answers 403 or 404 is counted as skipped, as an unreadable folder is.
namespace WebDavScanner {

// Throws LocalizedError when the walk cannot complete: the server cannot be reached, refuses
// the credentials, answers with something other than a listing, or `cancel` becomes true.
WebDavScan scan(const WebDavSettings &settings, const QDateTime &now,
                int listLimit = FolderScanner::defaultListLimit, const std::atomic_bool *cancel = nullptr);

} // namespace WebDavScanner
