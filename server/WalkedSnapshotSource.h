#pragma once

#include "DocumentProvider.h"
#include "FolderSnapshotDocuments.h"
#include "S3Settings.h"
#include "WebDavSettings.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>

// Serves the snapshot of a folder, or of a WebDAV collection or S3 buckets walked like one. The walk runs
// on a worker thread; requests always get the last complete snapshot at once. A rescan is
// asked for by a request that finds the snapshot older than the rescan interval, or by a
// change in a local folder's upper levels, and starts at most once per interval. Nothing
// runs while nobody asks. A walk that fails never replaces the last complete snapshot.
class WalkedSnapshotSource : public QObject, public DocumentProvider
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRescanInterval { 5000 };
    // Failed walks in a row double the wait before the next, up to this: a server that keeps
    // failing, or sends an endless answer, is not asked again every few seconds.
    static constexpr std::chrono::milliseconds maxFailureBackoff { 300'000 };

    explicit WalkedSnapshotSource(QString root, QObject *parent = nullptr);
    explicit WalkedSnapshotSource(WebDavSettings webdav, QObject *parent = nullptr);
    explicit WalkedSnapshotSource(S3Settings s3, QObject *parent = nullptr);
    // Stops a running scan early and waits for it.
    ~WalkedSnapshotSource() override;

    void setRescanInterval(std::chrono::milliseconds interval);
    // How many files each list holds at most, from the next walk on.
    void setListLimit(int limit);
    // The interval in force now, longer after failed walks; a completed walk resets it.
    std::chrono::milliseconds rescanInterval() const;

    // The first scan, on the calling thread. Throws LocalizedError when the folder cannot
    // be read.
    void scanNow();

    // From any thread; a request that finds the snapshot older than the rescan interval
    // asks for a rescan on this object's thread.
    Document document(QStringView language = u"en") override;
    // Why there is no snapshot yet, in one line.
    QString unavailableReason() const;
    bool hasDocument() const;

    // Rescans now, or once the interval since the last scan has passed.
    void requestRescan();
    // From the start of a walk until its outcome has been taken on this thread, which
    // can be a while after the worker is done. A rescan asked for in that time waits
    // for the outcome instead of replacing the walk it comes from.
    bool isScanning() const;

    // What one scan produced: the encoded snapshot, or why there is none.
    struct Outcome
    {
        Document document; // made on the worker thread
        std::shared_ptr<const FolderSnapshotDocuments> documents; // the same in every language
        QString error;
        qint64 fileCount = 0;
        qint64 skippedCount = 0;
        qint64 beyondPathLimit = 0;
        qint64 elapsedMs = 0;
        QStringList watchableFolders;
        QStringList notes; // bounds the walk hit
    };

Q_SIGNALS:
    void scanned(qint64 fileCount, qint64 skippedCount, qint64 elapsedMs);
    void scanFailed(const QString &reason);
    // A bound the walk hit, once until the walks stop hitting it.
    void noticed(const QString &note);
    // Folders the scan could not enter because their path is too long; emitted when the
    // count differs from the last scan's, so a log says it once.
    void beyondPathLimit(qint64 folderCount);

private:
    using Producer = std::function<Outcome(int listLimit, const std::atomic_bool *cancel)>;

    static Outcome produce(const QString &root, const QString &ownerName, int listLimit,
                           const std::atomic_bool *cancel);
    static Outcome produceFromWebDav(const WebDavSettings &webdav, const QString &ownerName, int listLimit,
                                     const std::atomic_bool *cancel);
    static Outcome produceFromS3(const S3Settings &s3, const QString &ownerName, int listLimit,
                                 const std::atomic_bool *cancel);
    void startScan();
    void scanFinished();
    void apply(const Outcome &outcome);
    void publish(Document document);
    Document current() const;
    // `served` (the English version) in another language, when the walk can make one.
    Document inLanguage(const Document &served, DisplayText::Language language);
    QString noWalkYet() const;
    bool rescanDue() const;
    void markScanStart();

    QString m_label; // what is walked, as the log and the 503 answer name it
    Producer m_produce;
    mutable QMutex m_documentLock;
    Document m_document; // replaced, never changed, under m_documentLock
    // The walk behind m_document, and its versions in other languages as far as asked for;
    // under m_documentLock.
    std::shared_ptr<const FolderSnapshotDocuments> m_documents;
    std::array<Document, 3> m_localized;
    QString m_lastError;
    QStringList m_notes;
    std::chrono::milliseconds m_interval = defaultRescanInterval;
    int m_listLimit;
    // steady_clock milliseconds at the start of the latest walk; read by request threads
    std::atomic<qint64> m_scanStartMs = std::numeric_limits<qint64>::min(); // min: never
    std::atomic_bool m_rescanPosted = false;
    QTimer m_deferred;
    QFileSystemWatcher m_watcher;
    QFutureWatcher<Outcome> m_scan;
    bool m_scanning = false;
    bool m_rescanPending = false;
    qint64 m_beyondPathLimit = 0;
    std::atomic_int m_failedWalks = 0; // in a row; read by document() on any thread
    std::atomic_bool m_cancel = false;
};
