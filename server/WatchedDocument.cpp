/*
 * Serves one file from memory and replaces it once a changed version has passed the validator.
 * load() reads on the calling thread and sets the watches; from then on file events start a settle
 * timer, its timeout starts a read on a worker thread, and reloadFinished() takes the result. A
 * refused reading leaves the served document in place. m_documentLock covers the swap of the
 * document and the copy handed to a request.
 */
#include "WatchedDocument.h"

#include "Models/LocalizedError.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using namespace Qt::StringLiterals;

WatchedDocument::WatchedDocument(QString path, Validator validator, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_validator(std::move(validator))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, &WatchedDocument::reload);
    // Starting a running timer begins its wait again: with 200 ms, events at 0, 50 and 120 ms lead
    // to one reload at 320 ms.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_reading, &QFutureWatcher<Reading>::finished, this, &WatchedDocument::reloadFinished);
}

WatchedDocument::~WatchedDocument()
{
    m_reading.waitForFinished();
}

std::optional<QString> WatchedDocument::load()
{
    Reading reading = read(m_path, m_validator, m_maxBytes, {});
    // A refused first load sets no watches, so no file event retries it; load() has to be called
    // again.
    if (reading.refusal)
        return reading.refusal;
    {
        const QMutexLocker lock(&m_documentLock);
        m_document = reading.served;
    }
    // The folder is watched too: an editor that saves by renaming a new file over the old
    // one ends the watch on the old file, and the folder tells when the new one arrives.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    watchFile();
    return std::nullopt;
}

DocumentProvider::Document WatchedDocument::document(QStringView)
{
    const QMutexLocker lock(&m_documentLock);
    return m_document ? m_document : ServedDocument::unavailable(u"%1 has not been read yet."_s.arg(m_path));
}

const QString &WatchedDocument::path() const
{
    return m_path;
}

void WatchedDocument::setSettleDelay(std::chrono::milliseconds delay)
{
    m_settle.setInterval(delay);
}

void WatchedDocument::setMaxBytes(qint64 bytes)
{
    m_maxBytes = bytes;
}

WatchedDocument::Reading WatchedDocument::read(const QString &path, const Validator &validator,
                                               qint64 maxBytes, const QByteArray &current)
{
    Reading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.refusal = u"cannot read the file: %1"_s.arg(file.errorString());
        return reading;
    }
    const auto tooLarge
        = [&] { return u"the file is larger than %1 bytes, the most that is served"_s.arg(maxBytes); };
    if (file.size() > maxBytes) {
        reading.refusal = tooLarge();
        return reading;
    }
    // Read one byte past the bound: the file may have grown since its size was taken.
    reading.bytes = file.read(maxBytes + 1);
    // A failed read can also return few or no bytes, so only error() tells it from a short or
    // empty file.
    if (file.error() != QFileDevice::NoError) {
        reading.refusal = u"cannot read the file: %1"_s.arg(file.errorString());
        return reading;
    }
    // With a bound of 100, up to 101 bytes are asked for: 100 pass, 101 are refused.
    if (reading.bytes.size() > maxBytes) {
        // Without bytes this refusal equals the one from the size check, so reloadFinished() does
        // not report a growing file twice.
        reading.bytes.clear();
        reading.refusal = tooLarge();
        return reading;
    }
    // An empty document is none at all; the first one is always validated.
    if (!current.isEmpty() && reading.bytes == current) {
        reading.unchanged = true;
        return reading;
    }
    try {
        validator(reading.bytes);
    } catch (const LocalizedError &error) {
        reading.refusal = error.localizedDescription();
        return reading;
    }
    reading.served = ServedDocument::make(reading.bytes, QFileInfo(file).lastModified());
    return reading;
}

void WatchedDocument::reload()
{
    // Renewed before the read, so that a change made during it brings another event.
    watchFile();
    // Requests that come during a read are merged into one more, started by reloadFinished().
    if (m_reading.isRunning()) {
        m_reloadPending = true;
        return;
    }
    // m_document is read without the lock, which holds only while it is replaced on this same
    // thread, as reloadFinished() does.
    m_reading.setFuture(QtConcurrent::run(&WatchedDocument::read, m_path, m_validator, m_maxBytes,
                                          m_document ? m_document->bytes : QByteArray()));
}

void WatchedDocument::reloadFinished()
{
    const Reading reading = m_reading.result();
    if (reading.refusal) {
        // Events for other files of the folder must not repeat the same complaint.
        if (*reading.refusal != m_rejectedReason || reading.bytes != m_rejectedBytes) {
            // The same reason for different bytes is reported again: the file was changed and
            // still fails.
            m_rejectedReason = *reading.refusal;
            m_rejectedBytes = reading.bytes;
            Q_EMIT rejected(*reading.refusal);
        }
    } else {
        // Forgotten even when the content is unchanged, so the same bad version is reported again
        // if it returns after a good one.
        m_rejectedReason.clear();
        m_rejectedBytes.clear();
        if (!reading.unchanged) {
            {
                const QMutexLocker lock(&m_documentLock);
                m_document = reading.served;
            }
            Q_EMIT reloaded();
        }
    }
    if (m_reloadPending) {
        m_reloadPending = false;
        reload();
    }
}

void WatchedDocument::watchFile()
{
    // Between a delete and the arrival of its replacement there is no file to watch; the folder's
    // event leads back here.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}
