/*
 * Runs the walk of a folder, a WebDAV collection or S3 buckets through one function object,
 * m_produce, and publishes the encoded result for requests to pick up. startScan() runs it on a
 * worker thread, and scanFinished() takes the outcome on the object's own thread; scanNow() does
 * both on the calling thread. Success goes through apply(), which also renews the folder watches,
 * while failure lengthens the wait before the next walk. A request on another thread never starts
 * a walk itself: it posts the wish to the object's thread and answers with what is there.
 */
#include "WalkedSnapshotSource.h"

#include "FolderScanner.h"
#include "FolderSnapshotDocuments.h"
#include "Models/LocalizedError.h"
#include "S3Scanner.h"
#include "ServerLogging.h"
#include "WebDavScanner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QStorageInfo>
#include <QtConcurrent>
#include <QThread>

#include <chrono>
#include <exception>
#include <pwd.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Must equal the initial value of m_scanStartMs, which the header writes out separately.
constexpr qint64 neverScanned = std::numeric_limits<qint64>::min();

QString loginName()
{
    // The effective user is looked up first; USER serves only when that user has no entry in the
    // password database.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// A monotonic clock, so setting the system time neither delays a rescan nor brings one on.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A volume that cannot be queried gives a zero total. With 100 GB in all and 20 GB free, 5 GB of
// them reserved, 85 GB count as used.
VolumeUsage volumeUsage(const QString &root)
{
    const QStorageInfo storage(root);
    if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() <= 0)
        return {};
    // Space reserved for the system is not space this user has left.
    return VolumeUsage { storage.bytesTotal() - storage.bytesAvailable(), storage.bytesTotal() };
}

using Outcome = WalkedSnapshotSource::Outcome;

// Runs one walk, handing it the time it starts at, into an outcome that says how long it
// took and, when it threw, why it failed.
Outcome timed(const std::function<void(Outcome &outcome, const QDateTime &now)> &walk)
{
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    // Failures become part of the outcome here. An exception that got out on the worker thread
    // would surface from m_scan.result() in scanFinished() instead of taking the failure path
    // there.
    try {
        walk(outcome, QDateTime::currentDateTime());
    } catch (const LocalizedError &error) {
        outcome.error = error.localizedDescription();
    } catch (const std::exception &error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    }
    outcome.elapsedMs = elapsed.elapsed();
    return outcome;
}

// A walk's documents in every language, the English one served, and its counts.
void takeDocuments(Outcome &outcome, const FolderScan &scan, const QString &ownerName,
                   const VolumeUsage &volume, const QDateTime &now)
{
    outcome.documents = std::make_shared<const FolderSnapshotDocuments>(scan, ownerName, volume, now);
    // Only English is encoded during the walk. inLanguage() makes the other versions from
    // `documents` when asked, which is why the outcome carries it along.
    outcome.document = ServedDocument::make(outcome.documents->document(DisplayText::Language::English), now);
    outcome.fileCount = scan.fileCount;
    outcome.skippedCount = scan.skippedCount;
}

} // namespace

WalkedSnapshotSource::WalkedSnapshotSource(QString root, QObject *parent)
    : QObject(parent)
    , m_label(u"the folder %1"_s.arg(root))
    , m_listLimit(FolderScanner::defaultListLimit)
{
    // `root` can be moved from because m_label has already been built from it. The lambda owns
    // what it needs, so a worker uses nothing of this object but the cancel flag.
    m_produce = [root = std::move(root), owner = loginName()](int listLimit, const std::atomic_bool *cancel) {
        return produce(root, owner, listLimit, cancel);
    };
    // m_document must never be null: inLanguage() and hasDocument() dereference it without a
    // check.
    m_document = ServedDocument::unavailable(noWalkYet());
    m_deferred.setSingleShot(true);
    connect(&m_deferred, &QTimer::timeout, this, &WalkedSnapshotSource::requestRescan);
    connect(&m_scan, &QFutureWatcher<Outcome>::finished, this, &WalkedSnapshotSource::scanFinished);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WalkedSnapshotSource::requestRescan);
}

// Delegates for the timer and watcher connections, then replaces the label and the producer, so
// the empty root is never walked.
WalkedSnapshotSource::WalkedSnapshotSource(WebDavSettings webdav, QObject *parent)
    : WalkedSnapshotSource(QString(), parent)
{
    m_label = webdav.displayUrl();
    m_document = ServedDocument::unavailable(noWalkYet());
    // Read before `webdav` is moved into the lambda below.
    const QString owner = webdav.user.isEmpty() ? loginName() : webdav.user;
    m_produce = [webdav = std::move(webdav), owner](int listLimit, const std::atomic_bool *cancel) {
        return produceFromWebDav(webdav, owner, listLimit, cancel);
    };
}

WalkedSnapshotSource::WalkedSnapshotSource(S3Settings s3, QObject *parent)
    : WalkedSnapshotSource(QString(), parent)
{
    m_label = s3.displayUrl();
    m_produce = [s3 = std::move(s3), owner = loginName()](int listLimit, const std::atomic_bool *cancel) {
        return produceFromS3(s3, owner, listLimit, cancel);
    };
}

WalkedSnapshotSource::~WalkedSnapshotSource()
{
    // The flag comes first, or the wait could last a whole walk. The wait is needed because the
    // worker holds a pointer to m_cancel.
    m_cancel = true;
    m_scan.waitForFinished();
}

// Request threads read m_interval without a lock through rescanDue(), so set it before requests
// are served.
void WalkedSnapshotSource::setRescanInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
}

void WalkedSnapshotSource::setListLimit(int limit)
{
    m_listLimit = limit;
}

std::chrono::milliseconds WalkedSnapshotSource::rescanInterval() const
{
    // With 5 s, one failure gives 10 s, two give 20 s and five give 160 s; the sixth reaches 320 s
    // and is cut to 300 s. The loop stops at the cap, so a long run of failures cannot overflow.
    std::chrono::milliseconds interval = m_interval;
    for (int i = 0; i < m_failedWalks && interval < maxFailureBackoff; ++i)
        interval *= 2;
    // The outer max keeps an interval set above the cap: 600 s stays 600 s.
    return std::max(m_interval, std::min(interval, maxFailureBackoff));
}

// For the first walk: unlike scanFinished(), a failure here publishes the unavailable document
// whatever was served before.
void WalkedSnapshotSource::scanNow()
{
    markScanStart();
    const Outcome outcome = m_produce(m_listLimit, &m_cancel);
    if (!outcome.error.isEmpty()) {
        // Set before noWalkYet(), which puts it into the published text.
        m_lastError = outcome.error;
        publish(ServedDocument::unavailable(noWalkYet()));
        ++m_failedWalks;
        throw LocalizedError(outcome.error);
    }
    apply(outcome);
}

DocumentProvider::Document WalkedSnapshotSource::document(QStringView language)
{
    if (rescanDue()) {
        if (thread() == QThread::currentThread()) {
            requestRescan();
        } else if (!m_rescanPosted.exchange(true)) {
            // One queued request at a time, however many requests find the snapshot old.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the rescan is requested, so a later request that finds the
                    // snapshot old can post again.
                    m_rescanPosted = false;
                    requestRescan();
                },
                Qt::QueuedConnection);
        }
    }
    return inLanguage(current(), DisplayText::language(language));
}

DocumentProvider::Document WalkedSnapshotSource::inLanguage(const Document &served,
                                                            DisplayText::Language language)
{
    // Empty bytes mark the unavailable document, which has no walk behind it to make another
    // language from.
    if (language == DisplayText::Language::English || served->bytes.isEmpty())
        return served;
    std::shared_ptr<const FolderSnapshotDocuments> documents;
    Document localized;
    {
        // Both are copied under one lock so that the version found belongs to these documents. The
        // encoding below runs without the lock and holds up no other request.
        const QMutexLocker lock(&m_documentLock);
        documents = m_documents;
        localized = m_localized[std::size_t(language)];
    }
    if (!documents)
        return served;
    if (!localized) {
        // Made once per snapshot and language, by the first request that asks for it; a
        // request racing it may make it too, and one of the two is kept.
        localized = ServedDocument::make(documents->document(language), served->lastModified);
        const QMutexLocker lock(&m_documentLock);
        // A newer walk may have been applied during the encoding, and its slot must not receive an
        // older version. This request still gets the one it made.
        if (m_documents == documents)
            m_localized[std::size_t(language)] = localized;
    }
    // A failed walk marks only the published English document, so its error is added to the answer
    // here and not to the cached version.
    return served->sourceError.isEmpty() ? localized : localized->withSourceError(served->sourceError);
}

QString WalkedSnapshotSource::unavailableReason() const
{
    return current()->unavailableReason;
}

QString WalkedSnapshotSource::noWalkYet() const
{
    return ServedDocument::oneLine(m_lastError.isEmpty()
                                       ? u"No walk of %1 has completed yet."_s.arg(m_label)
                                       : u"No walk of %1 has completed yet: %2"_s.arg(m_label, m_lastError));
}

bool WalkedSnapshotSource::hasDocument() const
{
    return !current()->bytes.isEmpty();
}

DocumentProvider::Document WalkedSnapshotSource::current() const
{
    const QMutexLocker lock(&m_documentLock);
    return m_document;
}

void WalkedSnapshotSource::publish(Document document)
{
    const QMutexLocker lock(&m_documentLock);
    m_document = std::move(document);
}

bool WalkedSnapshotSource::rescanDue() const
{
    // Read once, since another thread may look while a new start is stored. The sentinel is tested
    // before the subtraction, which would overflow with it.
    const qint64 start = m_scanStartMs;
    return start == neverScanned || steadyMs() - start >= rescanInterval().count();
}

void WalkedSnapshotSource::markScanStart()
{
    m_scanStartMs = steadyMs();
}

void WalkedSnapshotSource::requestRescan()
{
    // A walk that outlasts the interval makes requests find it due again; however many ask, one
    // more walk is remembered.
    if (m_scanning) {
        m_rescanPending = true;
        return;
    }
    if (rescanDue()) {
        // A timer left running would ask for another walk on top of this one.
        m_deferred.stop();
        startScan();
    } else if (!m_deferred.isActive()) {
        // With 5000 ms and a walk begun 1800 ms ago, the timer gets 3200 ms. The max covers an
        // interval that ran out since rescanDue() looked. If the timer fires before a wait that
        // has since grown, requestRescan() sets it again for the rest.
        m_deferred.start(int(std::max<qint64>(0, rescanInterval().count() - (steadyMs() - m_scanStartMs))));
    }
}

bool WalkedSnapshotSource::isScanning() const
{
    return m_scanning;
}

WalkedSnapshotSource::Outcome WalkedSnapshotSource::produce(const QString &root, const QString &ownerName,
                                                            int listLimit, const std::atomic_bool *cancel)
{
    return timed([&](Outcome &outcome, const QDateTime &now) {
        const FolderScan scan = FolderScanner::scan(root, now, listLimit, cancel);
        takeDocuments(outcome, scan, ownerName, volumeUsage(root), now);
        outcome.beyondPathLimit = scan.beyondPathLimit;
        outcome.watchableFolders = scan.watchableFolders;
    });
}

WalkedSnapshotSource::Outcome WalkedSnapshotSource::produceFromWebDav(const WebDavSettings &webdav,
                                                                      const QString &ownerName, int listLimit,
                                                                      const std::atomic_bool *cancel)
{
    return timed([&](Outcome &outcome, const QDateTime &now) {
        const WebDavScan walk = WebDavScanner::scan(webdav, now, listLimit, cancel);
        takeDocuments(outcome, walk.scan, ownerName, walk.quota, now);
        // watchableFolders stays empty for a remote walk, so apply() sets no watches and changes
        // there are found only by rescans.
        outcome.notes = walk.notes;
    });
}

WalkedSnapshotSource::Outcome WalkedSnapshotSource::produceFromS3(const S3Settings &s3,
                                                                  const QString &ownerName, int listLimit,
                                                                  const std::atomic_bool *cancel)
{
    return timed([&](Outcome &outcome, const QDateTime &now) {
        const S3Scan walk = S3Scanner::scan(s3, now, listLimit, cancel);
        takeDocuments(outcome, walk.scan, ownerName, walk.quota, now);
        outcome.notes = walk.notes;
    });
}

void WalkedSnapshotSource::startScan()
{
    markScanStart();
    // Earlier requests are met by this walk; only one that arrives while it runs needs another.
    m_rescanPending = false;
    m_scanning = true;
    m_scan.setFuture(QtConcurrent::run(m_produce, m_listLimit, &m_cancel));
}

void WalkedSnapshotSource::scanFinished()
{
    // The object is being destroyed, and a cancelled walk's outcome must not be published or
    // reported as a failure.
    if (m_cancel)
        return;
    // Must be cleared before the pending request below, which requestRescan() would otherwise only
    // note again.
    m_scanning = false;
    const Outcome outcome = m_scan.result();
    qCDebug(lcServer) << "scan of" << m_label << "took" << outcome.elapsedMs << "ms:" << outcome.fileCount
                      << "files," << outcome.skippedCount << "skipped";
    if (outcome.error.isEmpty()) {
        apply(outcome);
    } else {
        m_lastError = outcome.error;
        // The last complete snapshot stays, saying that it is no longer the latest.
        const Document served = current();
        publish(served->bytes.isEmpty() ? ServedDocument::unavailable(noWalkYet())
                                        : served->withSourceError(outcome.error));
        // Counted before the pending request is handled, so that request already waits the longer
        // interval.
        ++m_failedWalks;
        Q_EMIT scanFailed(outcome.error);
    }
    if (m_rescanPending)
        requestRescan();
}

void WalkedSnapshotSource::apply(const Outcome &outcome)
{
    m_failedWalks = 0;
    m_lastError.clear();
    {
        // The cached languages go together with the documents they were made from, so inLanguage()
        // cannot pair old versions with the new walk.
        const QMutexLocker lock(&m_documentLock);
        m_documents = outcome.documents;
        m_localized = {};
    }
    publish(outcome.document);
    for (const QString &note : outcome.notes)
        if (!m_notes.contains(note))
            Q_EMIT noticed(note);
    // Replaced only after the loop, which compares with the previous walk's notes.
    m_notes = outcome.notes;
    // Only the difference is changed, so a folder wanted before and after keeps its watch without
    // a gap.
    const QStringList watched = m_watcher.directories();
    const QSet<QString> wanted(outcome.watchableFolders.begin(), outcome.watchableFolders.end());
    QStringList gone;
    for (const QString &folder : watched)
        if (!wanted.contains(folder))
            gone.append(folder);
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
