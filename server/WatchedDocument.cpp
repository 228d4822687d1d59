#include "WatchedDocument.h"

#include "Models/LocalizedError.h"

#include <QFile>
#include <QFileInfo>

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
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

std::optional<QString> WatchedDocument::load()
{
    QByteArray bytes;
    if (auto reason = readValid(&bytes)) {
        return reason;
    }
    m_document = bytes;
    // The folder is watched too: an editor that saves by renaming a new file over the old
    // one ends the watch on the old file, and the folder tells when the new one arrives.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder)) {
        m_watcher.addPath(folder);
    }
    watchFile();
    return std::nullopt;
}

QByteArray WatchedDocument::document()
{
    return m_document;
}

const QString &WatchedDocument::path() const
{
    return m_path;
}

void WatchedDocument::setSettleDelay(std::chrono::milliseconds delay)
{
    m_settle.setInterval(delay);
}

std::optional<QString> WatchedDocument::readValid(QByteArray *bytes) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return u"cannot read the file: %1"_s.arg(file.errorString());
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return u"cannot read the file: %1"_s.arg(file.errorString());
    }
    try {
        m_validator(*bytes);
    } catch (const LocalizedError &error) {
        return error.localizedDescription();
    }
    return std::nullopt;
}

void WatchedDocument::reload()
{
    watchFile();
    QByteArray bytes;
    if (auto reason = readValid(&bytes)) {
        // Events for other files of the folder must not repeat the same complaint.
        if (*reason != m_rejectedReason || bytes != m_rejectedBytes) {
            m_rejectedReason = *reason;
            m_rejectedBytes = bytes;
            Q_EMIT rejected(*reason);
        }
        return;
    }
    m_rejectedReason.clear();
    m_rejectedBytes.clear();
    if (bytes == m_document) {
        return;
    }
    m_document = bytes;
    Q_EMIT reloaded();
}

void WatchedDocument::watchFile()
{
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path)) {
        m_watcher.addPath(m_path);
    }
}
