#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// What the server benchmarks share: the tree they serve and how they time requests.
namespace ServerBench {

// `folderCount` folders of 10 subfolders of 100 small files each below `root`, with
// modification times a minute apart, newest first; false when any of it fails.
bool makeTree(const QString &root, int folderCount);

// The value at `fraction` (0 to 1) of the sorted values; `values` must not be empty.
double percentile(std::vector<double> values, double fraction);

// One GET of the snapshot over a fresh connection, read until the server closes; false
// on any failure or a status other than 200. The body's size goes to `bodyBytes` if given.
bool fetchSnapshot(quint16 port, qint64 *bodyBytes = nullptr);

} // namespace ServerBench
