/*
 * Keeps the latest snapshot of a local folder or a WebDAV share as an encoded document and renews
 * it by walking the source on a pool thread. Reads, folder changes and the deferral timer meet in
 * requestRescan(), which lets one background walk run at a time and spaces the starts by
 * m_interval. The worker hands back an Outcome, scanFinished() picks it up on this object's
 * thread, and apply() swaps the document in and adjusts the watched folders. A walk that fails
 * leaves the last good document in place.
 */
#include "FolderSnapshotSource.h"

#include "FolderScanner.h"
#include "FolderSnapshotBuilder.h"
#include "Models/LocalizedError.h"
#include "Models/SnapshotJson.h"
#include "ServerLogging.h"
#include "WebDavScanner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QStorageInfo>
#include <QtConcurrent>

#include <exception>
#include <pwd.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString loginName()
{
    // The effective user may have no passwd entry, as in some containers; the environment is then
    // the fallback.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

VolumeUsage volumeUsage(const QString &root)
{
    const QStorageInfo storage(root);
    // An empty VolumeUsage stands for a volume that cannot be measured. Otherwise reserved space
    // counts as used: of 100 units with 30 free, 5 of them reserved, 25 are available and 75 are
    // reported used.
    if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() <= 0)
        return {};
    // Space reserved for the system is not space this user has left.
    return VolumeUsage { storage.bytesTotal() - storage.bytesAvailable(), storage.bytesTotal() };
}

} // namespace

FolderSnapshotSource::FolderSnapshotSource(QString root, QObject *parent)
    : QObject(parent)
    , m_label(u"the folder %1"_s.arg(root))
    , m_listLimit(FolderScanner::defaultListLimit)
{
    // The lambda owns its copies of root and owner, because it runs on a pool thread and must not
    // read members there.
    m_produce = [root = std::move(root), owner = loginName()](int listLimit, const std::atomic_bool *cancel) {
        return produce(root, owner, listLimit, cancel);
    };
    m_deferred.setSingleShot(true);
    connect(&m_deferred, &QTimer::timeout, this, &FolderSnapshotSource::requestRescan);
    connect(&m_scan, &QFutureWatcher<Outcome>::finished, this, &FolderSnapshotSource::scanFinished);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderSnapshotSource::requestRescan);
}

FolderSnapshotSource::FolderSnapshotSource(WebDavSettings webdav, QObject *parent)
    : FolderSnapshotSource(QString(), parent)
{
    // The delegated constructor has wired the timer and signals for an empty root; only the label
    // and the producer are replaced here.
    m_label = webdav.displayUrl();
    // Must be read before webdav is moved into the lambda.
    const QString owner = webdav.user.isEmpty() ? loginName() : webdav.user;
    m_produce = [webdav = std::move(webdav), owner](int listLimit, const std::atomic_bool *cancel) {
        return produceFromWebDav(webdav, owner, listLimit, cancel);
    };
}

FolderSnapshotSource::~FolderSnapshotSource()
{
    // The worker reads m_cancel through a pointer, so the walk has to end before the members go
    // away.
    m_cancel = true;
    m_scan.waitForFinished();
}

void FolderSnapshotSource::setRescanInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
}

void FolderSnapshotSource::setListLimit(int limit)
{
    m_listLimit = limit;
}

void FolderSnapshotSource::scanNow()
{
    // Counts as a start like any other, so a rescan asked for within the interval after this
    // blocking walk is put off.
    m_sinceScanStart.start();
    const Outcome outcome = m_produce(m_listLimit, &m_cancel);
    if (!outcome.error.isEmpty()) {
        m_lastError = outcome.error;
        throw LocalizedError(outcome.error);
    }
    apply(outcome);
}

QByteArray FolderSnapshotSource::document()
{
    // Checked here as well so that a read within the interval does not arm the deferral timer. The
    // caller gets the present document at once; a walk started here shows only in later reads.
    if (!m_sinceScanStart.isValid() || m_sinceScanStart.elapsed() >= m_interval.count())
        requestRescan();
    return m_document;
}

QString FolderSnapshotSource::unavailableReason()
{
    if (!m_document.isEmpty())
        return {};
    QString reason = m_lastError.isEmpty()
        ? u"No walk of %1 has completed yet."_s.arg(m_label)
        : u"No walk of %1 has completed yet: %2"_s.arg(m_label, m_lastError);
    return reason.replace(u'\n', u' ').replace(u'\r', u' ');
}

bool FolderSnapshotSource::hasDocument() const
{
    return !m_document.isEmpty();
}

void FolderSnapshotSource::requestRescan()
{
    // However many requests arrive during a walk, they lead to one more walk, which scanFinished()
    // asks for.
    if (m_scanning) {
        m_rescanPending = true;
        return;
    }
    if (!m_sinceScanStart.isValid() || m_sinceScanStart.elapsed() >= m_interval.count()) {
        m_deferred.stop();
        startScan();
    } else if (!m_deferred.isActive()) {
        // With an interval of 10 s and a change 4 s after the last start, the walk begins 6 s from
        // now; further changes until then find the timer active and add nothing. The clock moves
        // on between the two elapsed() calls, hence the floor of 0.
        m_deferred.start(int(std::max<qint64>(0, m_interval.count() - m_sinceScanStart.elapsed())));
    }
}

bool FolderSnapshotSource::isScanning() const
{
    return m_scanning;
}

FolderSnapshotSource::Outcome FolderSnapshotSource::produce(const QString &root, const QString &ownerName,
                                                            int listLimit, const std::atomic_bool *cancel)
{
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        // The scan and the builder share one moment, so ages and time buckets agree.
        const QDateTime now = QDateTime::currentDateTime();
        const FolderScan scan = FolderScanner::scan(root, now, listLimit, cancel);
        const AppSnapshot snapshot = FolderSnapshotBuilder::build(scan, ownerName, volumeUsage(root), now);
        outcome.document = SnapshotJson::encode(snapshot);
        outcome.fileCount = scan.fileCount;
        outcome.skippedCount = scan.skippedCount;
        outcome.beyondPathLimit = scan.beyondPathLimit;
        outcome.watchableFolders = scan.watchableFolders;
    } catch (const LocalizedError &error) {
        // Failures travel as text in the Outcome, with the document left empty; a non-empty error
        // is what callers test.
        outcome.error = error.localizedDescription();
    } catch (const std::exception &error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    }
    outcome.elapsedMs = elapsed.elapsed();
    return outcome;
}

FolderSnapshotSource::Outcome FolderSnapshotSource::produceFromWebDav(const WebDavSettings &webdav,
                                                                      const QString &ownerName, int listLimit,
                                                                      const std::atomic_bool *cancel)
{
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const WebDavScan walk = WebDavScanner::scan(webdav, now, listLimit, cancel);
        const AppSnapshot snapshot = FolderSnapshotBuilder::build(walk.scan, ownerName, walk.quota, now);
        outcome.document = SnapshotJson::encode(snapshot);
        outcome.fileCount = walk.scan.fileCount;
        outcome.skippedCount = walk.scan.skippedCount;
        // No watchable folders are reported for a share, so apply() watches none and changes on it
        // trigger no walk.
        outcome.notes = walk.notes;
    } catch (const LocalizedError &error) {
        outcome.error = error.localizedDescription();
    } catch (const std::exception &error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    }
    outcome.elapsedMs = elapsed.elapsed();
    return outcome;
}

void FolderSnapshotSource::startScan()
{
    m_sinceScanStart.start();
    // This walk will see everything changed so far; only requests made from now on need another.
    m_rescanPending = false;
    m_scanning = true;
    m_scan.setFuture(QtConcurrent::run(m_produce, m_listLimit, &m_cancel));
}

void FolderSnapshotSource::scanFinished()
{
    // Set by the destructor alone: the result is no longer wanted.
    if (m_cancel)
        return;
    m_scanning = false;
    const Outcome outcome = m_scan.result();
    qCDebug(lcServer) << "scan of" << m_label << "took" << outcome.elapsedMs << "ms:" << outcome.fileCount
                      << "files," << outcome.skippedCount << "skipped";
    if (outcome.error.isEmpty()) {
        apply(outcome);
    } else {
        m_lastError = outcome.error;
        Q_EMIT scanFailed(outcome.error);
    }
    // The interval runs from the start of a walk. At 10 s, a walk that took 12 s is followed by
    // the next at once, one that took 3 s by a wait of 7 s.
    if (m_rescanPending)
        requestRescan();
}

void FolderSnapshotSource::apply(const Outcome &outcome)
{
    m_document = outcome.document;
    m_lastError.clear();
    // Only notes the previous walk did not have are announced, so this comparison must come before
    // m_notes is replaced.
    for (const QString &note : outcome.notes)
        if (!m_notes.contains(note))
            Q_EMIT noticed(note);
    m_notes = outcome.notes;
    // Only the difference is applied: with A and B watched and B and C wanted, A is removed, C is
    // added and B keeps its watch.
    const QStringList watched = m_watcher.directories();
    const QSet<QString> wanted(outcome.watchableFolders.begin(), outcome.watchableFolders.end());
    QStringList gone;
    for (const QString &folder : watched)
        if (!wanted.contains(folder))
            gone.append(folder);
    // Qt prints a warning when given an empty list.
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    const QSet<QString> have(watched.begin(), watched.end());
    QStringList added;
    for (const QString &folder : outcome.watchableFolders)
        if (!have.contains(folder))
            added.append(folder);
    if (!added.isEmpty())
        m_watcher.addPaths(added);
    if (outcome.beyondPathLimit != m_beyondPathLimit) {
        m_beyondPathLimit = outcome.beyondPathLimit;
        Q_EMIT beyondPathLimit(m_beyondPathLimit);
    }
    Q_EMIT scanned(outcome.fileCount, outcome.skippedCount, outcome.elapsedMs);
}
