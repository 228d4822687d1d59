#pragma once

#include "DocumentProvider.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// A document served from a file and re-read when the file changes, including when an
// editor replaces it by renaming a new file over it. A changed file is read and validated
// on a worker thread, so requests go on being answered meanwhile; a version the validator
// rejects, or one larger than the size bound, is reported and the last good one keeps
// being served.
class WatchedDocument : public QObject, public DocumentProvider
{
    Q_OBJECT

public:
    // Throws LocalizedError (e.g. a DecodingError) naming what is wrong with the bytes.
    // Called on a worker thread for changes.
    using Validator = std::function<void(QByteArrayView)>;

    // The app refuses a snapshot larger than it downloads (256 MiB), so a larger one
    // would only be held in memory (twice while a change is validated) for nothing.
    static constexpr qint64 defaultMaxBytes = 256LL * 1024 * 1024;

    WatchedDocument(QString path, Validator validator, QObject *parent = nullptr);
    // Waits for a change being read.
    ~WatchedDocument() override;

    // Reads and validates the file once and starts watching it. Returns why the file
    // cannot be served (the validator's message), or nothing when it is served.
    std::optional<QString> load();

    Document document(QStringView language = u"en") override;
    const QString &path() const;

    // How long the file must stay quiet before it is re-read, so that a save in several
    // writes is read once, whole.
    void setSettleDelay(std::chrono::milliseconds delay);
    // A file larger than this is refused, at load() and on change.
    void setMaxBytes(qint64 bytes);

Q_SIGNALS:
    void reloaded();
    // A changed file that is not served; the reason does not name the file.
    void rejected(const QString &reason);

private:
    struct Reading
    {
        QByteArray bytes;
        Document served; // made on the reading thread
        std::optional<QString> refusal;
        bool unchanged = false;
    };

    static Reading read(const QString &path, const Validator &validator, qint64 maxBytes,
                        const QByteArray &current);
    void reload();
    void reloadFinished();
    void watchFile();

    QString m_path;
    Validator m_validator;
    qint64 m_maxBytes = defaultMaxBytes;
    mutable QMutex m_documentLock;
    Document m_document; // replaced, never changed, under m_documentLock
    QFutureWatcher<Reading> m_reading;
    bool m_reloadPending = false;
    QString m_rejectedReason;
    QByteArray m_rejectedBytes;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
